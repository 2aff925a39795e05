// Force layout speed: the per-iteration time of a whole 300-iteration layout of random graphs of
// 2,000 nodes / 10,000 edges and 10,000 nodes / 50,000 edges (the quadtree from 2,000 nodes on),
// then side by side with d3-force doing 300 ticks of many-body (θ 0.8), link and centre forces
// on the same graphs, when bench/d3 has its packages (`npm ci` there) and node is installed.
#include "QBCore/graph/QBForceLayout.hpp"
#include "QBCore/graph/QBGraphRandom.hpp"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

struct Graph {
    std::vector<GraphNode> nodes;
    std::vector<GraphEdge> edges;
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
};

// n nodes and m distinct links between distinct nodes, drawn uniformly; the same every run.
const Graph& randomGraph(std::size_t n, std::size_t m) {
    static std::map<std::pair<std::size_t, std::size_t>, Graph> made;
    auto [it, fresh] = made.try_emplace({n, m});
    if (!fresh) return it->second;
    Graph& g = it->second;
    QBGraphRandom random(n * 7919 + m);
    g.nodes.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        g.nodes[i].id = QBUUID::random();
        g.nodes[i].title = "Note " + std::to_string(i);
    }
    std::set<std::pair<std::size_t, std::size_t>> seen;
    while (g.pairs.size() < m) {
        const std::size_t s = random.next() % n, t = random.next() % n;
        if (s == t || !seen.insert(std::minmax(s, t)).second) continue;
        g.pairs.emplace_back(s, t);
        g.edges.push_back({g.nodes[s].id, g.nodes[t].id});
    }
    return g;
}

QBForceLayoutConfig fullRun() {
    QBForceLayoutConfig config;
    config.energyThreshold = 0;  // all 300 iterations, as d3 does all 300 ticks
    return config;
}

void BM_Layout300(benchmark::State& state) {
    const auto& g = randomGraph(static_cast<std::size_t>(state.range(0)), static_cast<std::size_t>(state.range(1)));
    const QBForceLayout layout(fullRun());
    for (auto _ : state) benchmark::DoNotOptimize(layout.layout(g.nodes, g.edges));
    state.counters["per_iteration"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 300, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Layout300)->Args({2000, 10000})->Args({10000, 50000})->Unit(benchmark::kMillisecond)->UseRealTime();

double oursPerIteration(const Graph& g) {
    const QBForceLayout layout(fullRun());
    double best = 1e300;
    for (int run = 0; run < 3; ++run) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(layout.layout(g.nodes, g.edges));
        best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / 300);
    }
    return best;
}

void compareWithD3() {
    const std::filesystem::path d3 = std::filesystem::path(__FILE__).parent_path() / "d3";
    if (!std::filesystem::exists(d3 / "node_modules/d3-force") || std::system("command -v node >/dev/null 2>&1") != 0) {
        std::printf("\nd3-force comparison skipped: run `npm ci` in %s (needs node)\n", d3.c_str());
        return;
    }
    const auto folder = std::filesystem::temp_directory_path() / ("qb-bench-graph-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::printf("\nPer iteration, best of 3 runs of 300 (ours: quadtree, in float; d3-force: many-body θ 0.8 + link + centre):\n");
    for (auto [n, m] : {std::pair<std::size_t, std::size_t>{2000, 10000}, {10000, 50000}}) {
        const auto& g = randomGraph(n, m);
        const auto file = folder / ("graph-" + std::to_string(n) + ".json");
        {
            std::ofstream out(file);
            out << "{\"nodes\": " << n << ", \"edges\": [";
            for (std::size_t e = 0; e < g.pairs.size(); ++e) out << (e ? "," : "") << "[" << g.pairs[e].first << "," << g.pairs[e].second << "]";
            out << "]}\n";
        }
        const double ours = oursPerIteration(g);
        const std::string command = "cd '" + d3.string() + "' && node layout.mjs '" + file.string() + "'";
        double theirs = 0;
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            char line[512];
            while (std::fgets(line, sizeof line, pipe))
                if (const char* at = std::strstr(line, "ms_per_tick=")) theirs = std::atof(at + 12);
            ::pclose(pipe);
        }
        std::printf("  %5zu nodes / %5zu edges   ours %7.3f ms   d3-force %7.3f ms   ratio %5.1fx\n", n, m, ours, theirs,
                    ours > 0 ? theirs / ours : 0.0);
    }
    std::filesystem::remove_all(folder);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    compareWithD3();
    benchmark::Shutdown();
    return 0;
}

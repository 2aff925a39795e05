// Line diff speed and memory.
//  - Two 20,000-line notes that differ in 5% of their lines (rewritten, inserted and removed
//    lines), timed by Google Benchmark and against `git diff --no-index --minimal` on the same
//    pair (median of several runs, process start included; git is the yardstick a user knows).
//  - Two 100,000-line notes, once with rewritten lines and once with lines drawn from a small
//    vocabulary (every line has equals on the other side, so the search cannot skip any), with
//    the peak resident set size: it must grow with the text, not with its square.
#include "QBCore/index/conflicts/QBLineDiff.hpp"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

struct TextPair {
    std::string mine, theirs;
};

// `lines` lines of prose-like text; `changed` of them are rewritten, inserted or removed in
// theirs. With `vocabulary` > 0 every line is one of that many distinct lines.
TextPair makePair(int lines, double changed, int vocabulary, unsigned seed) {
    std::mt19937 random(seed);
    auto line = [&](int k) {
        if (vocabulary > 0) return "- [ ] item " + std::to_string(random() % vocabulary) + " of the list";
        return "Line " + std::to_string(k) + ": the quick brown fox jumps over the lazy dog #tag " + std::to_string(random() % 1000);
    };
    TextPair pair;
    for (int k = 0; k < lines; ++k) {
        const std::string text = line(k);
        pair.mine += text + "\n";
        const double roll = std::uniform_real_distribution<double>(0, 1)(random);
        if (roll < changed * 0.6) {
            std::string rewritten = text;
            rewritten.replace(rewritten.find("quick") != std::string::npos ? rewritten.find("quick") : 0, 5, "swift");
            pair.theirs += (vocabulary > 0 ? line(k) : rewritten + " (edited)") + "\n";
        } else if (roll < changed * 0.8) {
            pair.theirs += text + "\n" + line(k + lines) + "\n";  // inserted after
        } else if (roll < changed) {
            // removed in theirs
        } else {
            pair.theirs += text + "\n";
        }
    }
    return pair;
}

const TextPair& pair20k() {
    static const TextPair pair = makePair(20000, 0.05, 0, 1);
    return pair;
}

void BM_LineDiff20000Lines5Percent(benchmark::State& state) {
    const TextPair& pair = pair20k();
    for (auto _ : state) benchmark::DoNotOptimize(QBLineDiff::diffLines(pair.mine, pair.theirs));
    state.SetItemsProcessed(state.iterations() * 20000);
}
BENCHMARK(BM_LineDiff20000Lines5Percent)->Unit(benchmark::kMillisecond);

void BM_Merge20000Lines5Percent(benchmark::State& state) {
    const TextPair& pair = pair20k();
    for (auto _ : state) benchmark::DoNotOptimize(QBLineDiff::merge(pair.mine, pair.theirs));
}
BENCHMARK(BM_Merge20000Lines5Percent)->Unit(benchmark::kMillisecond);

long peakRSSKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double cpuMilliseconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

template <class F>
double medianMilliseconds(int runs, F&& f) {
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        const auto start = std::chrono::steady_clock::now();
        f();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void compareWithGit() {
    if (std::system("command -v git >/dev/null 2>&1") != 0) {
        std::printf("git not found: no comparison\n");
        return;
    }
    const TextPair& pair = pair20k();
    char folder[] = "/tmp/qbbench-linediff-XXXXXX";
    if (!::mkdtemp(folder)) return;
    const std::filesystem::path dir(folder);
    std::ofstream(dir / "mine.md", std::ios::binary) << pair.mine;
    std::ofstream(dir / "theirs.md", std::ios::binary) << pair.theirs;
    const std::string command = "cd '" + dir.string() +
                                "' && env -i PATH=\"$PATH\" HOME=\"$PWD\" GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null"
                                " git diff --no-index --minimal mine.md theirs.md >/dev/null";
    constexpr int kRuns = 7;
    const double git = medianMilliseconds(kRuns, [&] { (void)std::system(command.c_str()); });
    const double cpuBefore = cpuMilliseconds();
    const double ours = medianMilliseconds(kRuns, [&] { benchmark::DoNotOptimize(QBLineDiff::diffLines(pair.mine, pair.theirs)); });
    const double oursCPU = (cpuMilliseconds() - cpuBefore) / kRuns;
    const auto summary = QBLineDiff::diffLines(pair.mine, pair.theirs).summary;
    std::printf("\n20,000 lines, 5%% changed (%d added, %d deleted, %d modified):\n", summary.linesAdded,
                summary.linesDeleted, summary.linesModified);
    std::printf("  diffLines (with word detail)   median %8.2f ms (mean CPU %.2f ms)\n", ours, oursCPU);
    std::printf("  git diff --no-index --minimal  median %8.2f ms (process start and file reading included)\n", git);
    std::printf("  ratio ours / git               %8.2f\n", ours / git);
    std::filesystem::remove_all(dir);
}

// Each size runs in a child of a still-small process, so its peak RSS is its own.
void largePairs() {
    struct Case {
        const char* name;
        int vocabulary;
    };
    for (const Case c : {Case{"rewritten lines", 0}, Case{"64-line vocabulary", 64}}) {
        std::printf("\n5%% changed, %s:\n", c.name);
        std::fflush(stdout);
        for (int lines : {25000, 50000, 100000}) {
            const pid_t child = ::fork();
            if (child < 0) return;
            if (child > 0) {
                int status = 0;
                ::waitpid(child, &status, 0);
                continue;
            }
            const TextPair pair = makePair(lines, 0.05, c.vocabulary, 2);
            const long before = peakRSSKiB();
            const double cpuStart = cpuMilliseconds();
            const auto start = std::chrono::steady_clock::now();
            const auto result = QBLineDiff::diffLines(pair.mine, pair.theirs);
            const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            const double cpu = cpuMilliseconds() - cpuStart;
            const long after = peakRSSKiB();
            std::printf("  %6d lines: %7.1f ms CPU (%7.1f ms wall); texts %4.1f MiB each; peak RSS %5.1f MiB before,"
                        " %5.1f MiB after (+%.1f); %d added, %d deleted, %d modified\n",
                        lines, cpu, wall, pair.mine.size() / 1048576.0, before / 1024.0, after / 1024.0,
                        (after - before) / 1024.0, result.summary.linesAdded, result.summary.linesDeleted,
                        result.summary.linesModified);
            std::fflush(stdout);
            std::_Exit(0);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // The large pairs go first so their peak is not hidden by earlier work.
    largePairs();
    benchmark::RunSpecifiedBenchmarks();
    compareWithGit();
    benchmark::Shutdown();
    return 0;
}

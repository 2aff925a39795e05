// Binding a 100-note manuscript to EPUB, end to end from the note files (read, filtered,
// converted, assembled, made XHTML, zipped), against `pandoc -f gfm -o book.epub` on the same
// files. Before the benchmarks run, both are timed (best of several runs) and printed with their
// ratio; the aim is at least ten times pandoc's speed. Corpus: the first 100 notes of
// $QB_BENCH_BIND_CORPUS, else of /tmp/qb-bind-corpus (made by the shared generator when missing).
#include "QBCore/publish/QBBindEngine.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>

namespace fs = std::filesystem;

namespace {

const std::vector<fs::path>& notes() {
    static const std::vector<fs::path> files = [] {
        const char* env = std::getenv("QB_BENCH_BIND_CORPUS");
        const fs::path folder = env ? env : "/tmp/qb-bind-corpus";
        if (!fs::exists(folder)) {
            // A few more than needed: some of the generated notes are daily notes in a hidden folder.
            const std::string cmd = "python3 " QB_SHARED_DIR "/bench/gen_corpus.py --notes 130 --out " + folder.string() + " >/dev/null";
            if (std::system(cmd.c_str()) != 0) std::cerr << "could not generate the corpus\n";
        }
        std::vector<fs::path> out;
        for (const auto& e : fs::recursive_directory_iterator(folder))
            if (e.is_regular_file() && e.path().extension() == ".md" && e.path().string().find("/.") == std::string::npos)
                out.push_back(e.path());
        std::sort(out.begin(), out.end());
        if (out.size() > 100) out.resize(100);
        return out;
    }();
    return files;
}

QBBindEngine::Request request() {
    QBBindEngine::Request r;
    r.notes = notes();
    r.collectionRoot = r.notes.empty() ? fs::path() : r.notes.front().parent_path();
    r.spec = QBBindSpec::presets()[1];
    r.tagName = "bench/manuscript";
    r.author = "Bench Author";
    return r;
}

void BM_BindEPUB100Notes(benchmark::State& state) {
    const auto r = request();
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto result = QBBindEngine::bind(r);
        bytes = result.bytes.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["notes"] = static_cast<double>(r.notes.size());
    state.counters["epubBytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_BindEPUB100Notes)->Unit(benchmark::kMillisecond);

// The text in single quotes for the shell, quotes inside it included.
std::string shellQuoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

template <typename F> double bestSeconds(int runs, F f) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

void compareWithPandoc() {
    const auto r = request();
    const double ours = bestSeconds(5, [&] { benchmark::DoNotOptimize(QBBindEngine::bind(r)); });
    std::printf("quillbook bind (%zu notes → EPUB): %.1f ms\n", r.notes.size(), ours * 1000);
    if (std::system("command -v pandoc >/dev/null 2>&1") != 0) {
        std::printf("pandoc is not installed (scripts/install-deps --bench installs it): no comparison\n");
        return;
    }
    const fs::path out = fs::temp_directory_path() / "qb-bench-pandoc-book.epub";
    std::string command = "pandoc -f gfm -o " + shellQuoted(out.string());
    for (const auto& note : r.notes) command += " " + shellQuoted(note.string());
    command += " 2>/dev/null";
    fs::remove(out);
    bool failed = false;
    const double pandoc = bestSeconds(3, [&] { failed = failed || std::system(command.c_str()) != 0 || !fs::exists(out); });
    if (failed) {
        std::printf("pandoc failed on these notes: no comparison\n");
        return;
    }
    fs::remove(out);
    std::printf("pandoc -f gfm -o book.epub (same notes): %.1f ms\n", pandoc * 1000);
    std::printf("ratio: quillbook is %.1fx faster (aim: at least 10x)\n", pandoc / ours);
}

}  // namespace

int main(int argc, char** argv) {
    compareWithPandoc();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

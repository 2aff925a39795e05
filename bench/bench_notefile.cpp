// Note files end to end in memory: strict parse, task entries of the body, serialise, over a
// generated 10,000-note collection. The files are read before timing starts; bytes/s counts the
// note files' bytes. Corpus: $QB_BENCH_CORPUS, else /tmp/corpus10k (generated when missing).
#include "QBCore/notefile/QBFrontMatter.hpp"
#include "QBCore/notefile/QBTaskEntries.hpp"
#include "QBCore/platform/QBAtomicFile.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

namespace fs = std::filesystem;

namespace {

const std::vector<std::string>& corpus() {
    static const std::vector<std::string> notes = [] {
        const char* env = std::getenv("QB_BENCH_CORPUS");
        const fs::path folder = env ? env : "/tmp/corpus10k";
        if (!fs::exists(folder)) {
            const std::string cmd = "python3 " QB_SHARED_DIR "/bench/gen_corpus.py --notes 10000 --out " + folder.string();
            if (std::system(cmd.c_str()) != 0) std::cerr << "could not generate the corpus\n";
        }
        std::vector<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(folder))
            if (e.is_regular_file() && e.path().extension() == ".md") out.push_back(QBAtomicFile::read(e.path()));
        return out;
    }();
    return notes;
}

std::int64_t totalBytes(const std::vector<std::string>& notes) {
    std::int64_t n = 0;
    for (const auto& s : notes) n += static_cast<std::int64_t>(s.size());
    return n;
}

void BM_ParseTaskEntriesSerialise(benchmark::State& state) {
    const auto& notes = corpus();
    const auto keywords = QBProjectTermsSnapshot::defaults().metadataKeywords;
    for (auto _ : state) {
        for (const auto& text : notes) {
            auto parsed = QBFrontMatter::parse(text);
            parsed.frontMatter.taskEntries = QBTaskEntries::entriesForBody(parsed.body, parsed.frontMatter.taskEntries, keywords);
            benchmark::DoNotOptimize(QBFrontMatter::serialize(parsed.frontMatter, parsed.body));
        }
    }
    state.SetBytesProcessed(state.iterations() * totalBytes(notes));
    state.counters["notes"] = static_cast<double>(notes.size());
}
BENCHMARK(BM_ParseTaskEntriesSerialise)->Unit(benchmark::kMillisecond);

void BM_ParseOnly(benchmark::State& state) {
    const auto& notes = corpus();
    for (auto _ : state)
        for (const auto& text : notes) benchmark::DoNotOptimize(QBFrontMatter::parse(text));
    state.SetBytesProcessed(state.iterations() * totalBytes(notes));
}
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond);

void BM_TaskEntriesOnly(benchmark::State& state) {
    std::vector<QBFrontMatter::Parsed> parsed;
    for (const auto& text : corpus()) parsed.push_back(QBFrontMatter::parse(text));
    const auto keywords = QBProjectTermsSnapshot::defaults().metadataKeywords;
    std::int64_t bytes = 0;
    for (const auto& p : parsed) bytes += static_cast<std::int64_t>(p.body.size());
    for (auto _ : state)
        for (const auto& p : parsed) benchmark::DoNotOptimize(QBTaskEntries::entriesForBody(p.body, p.frontMatter.taskEntries, keywords));
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_TaskEntriesOnly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

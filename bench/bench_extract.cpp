// Extraction over a generated 10,000-note collection: strict parse, extraction of tags, tasks,
// links, dates and attachments, and serialisation, as an index rebuild does for every note.
// The files are read before timing starts; bytes/s counts the note files' bytes (the body's for
// the extraction-only figure). Corpus: $QB_BENCH_CORPUS, else /tmp/corpus10k (generated when
// missing).
#include "QBCore/notefile/QBFrontMatter.hpp"
#include "QBCore/notefile/QBTagExtractor.hpp"
#include "QBCore/platform/QBAtomicFile.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

namespace fs = std::filesystem;

namespace {

const fs::path& corpusFolder() {
    static const fs::path folder = [] {
        const char* env = std::getenv("QB_BENCH_CORPUS");
        fs::path f = env ? env : "/tmp/corpus10k";
        if (!fs::exists(f)) {
            const std::string cmd = "python3 " QB_SHARED_DIR "/bench/gen_corpus.py --notes 10000 --out " + f.string();
            if (std::system(cmd.c_str()) != 0) std::cerr << "could not generate the corpus\n";
        }
        return f;
    }();
    return folder;
}

const std::vector<std::string>& corpus() {
    static const std::vector<std::string> notes = [] {
        std::vector<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(corpusFolder()))
            if (e.is_regular_file() && e.path().extension() == ".md") out.push_back(QBAtomicFile::read(e.path()));
        return out;
    }();
    return notes;
}

std::int64_t totalBytes(const std::vector<std::string>& texts) {
    std::int64_t n = 0;
    for (const auto& s : texts) n += static_cast<std::int64_t>(s.size());
    return n;
}

QBTagExtractor::Options options(bool withFolder) {
    QBTagExtractor::Options o;
    o.now = QBNow();
    o.zoneID = "Europe/Berlin";
    o.terms = QBProjectTermsSnapshot::orDefaults(nullptr);
    if (withFolder) o.collectionFolder = corpusFolder();
    return o;
}

void report(benchmark::State& state, const std::vector<std::string>& texts, std::size_t tasks, std::size_t tags) {
    state.SetBytesProcessed(state.iterations() * totalBytes(texts));
    state.counters["notes"] = static_cast<double>(texts.size());
    state.counters["tasks"] = static_cast<double>(tasks);
    state.counters["tags"] = static_cast<double>(tags);
}

// What an index rebuild does per file once it is read.
void BM_ParseExtractSerialise(benchmark::State& state) {
    const auto& notes = corpus();
    const auto o = options(state.range(0) != 0);
    std::size_t tasks = 0, tags = 0;
    for (auto _ : state) {
        tasks = tags = 0;
        for (const auto& text : notes) {
            auto parsed = QBFrontMatter::parse(text);
            auto result = QBTagExtractor::extract(parsed.body, o);
            tasks += result.tasks.size();
            tags += result.tags.size();
            benchmark::DoNotOptimize(QBFrontMatter::serialize(parsed.frontMatter, parsed.body));
        }
    }
    report(state, notes, tasks, tags);
}
BENCHMARK(BM_ParseExtractSerialise)->Arg(0)->Arg(1)->ArgName("attachmentCheck")->Unit(benchmark::kMillisecond);

void BM_ExtractOnly(benchmark::State& state) {
    std::vector<std::string> bodies;
    for (const auto& text : corpus()) bodies.push_back(QBFrontMatter::parse(text).body);
    const auto o = options(false);
    std::size_t tasks = 0, tags = 0;
    for (auto _ : state) {
        tasks = tags = 0;
        for (const auto& body : bodies) {
            auto result = QBTagExtractor::extract(body, o);
            tasks += result.tasks.size();
            tags += result.tags.size();
        }
    }
    report(state, bodies, tasks, tags);
}
BENCHMARK(BM_ExtractOnly)->Unit(benchmark::kMillisecond);

void BM_WikiLinks(benchmark::State& state) {
    std::vector<std::string> bodies;
    for (const auto& text : corpus()) bodies.push_back(QBFrontMatter::parse(text).body);
    const auto terms = QBProjectTermsSnapshot::orDefaults(nullptr);
    std::size_t links = 0;
    for (auto _ : state) {
        links = 0;
        for (const auto& body : bodies) links += QBTagExtractor::wikiLinks(body, terms).size();
    }
    state.SetBytesProcessed(state.iterations() * totalBytes(bodies));
    state.counters["links"] = static_cast<double>(links);
}
BENCHMARK(BM_WikiLinks)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

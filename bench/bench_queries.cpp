// The built-in saved queries over a 10,000-note collection, after indexing, as the sidebar runs
// them on every change notification: (a) end to end — the narrowed bulk read from the index,
// then the evaluator; (b) the evaluator alone over every note, preloaded without text. The
// difference is what reading the index costs. (c) What the app pays: the candidates kept in
// memory (QBQueryCandidateCache), refreshed before each run — with nothing changed, and after
// another connection recorded an edit of one note — then the evaluator; and the first load a
// process pays once.
//
// Corpus: $QB_BENCH_CORPUS, else /tmp/corpus10k (generated when missing), indexed once as a
// `compatible` collection so its files are never written. The clock stands at 2025-06-15 10:00
// in Berlin, inside the corpus's due dates (2024 to 2026), so every query finds something.
#include "bench/QBBenchSupport.hpp"
#include "QBCore/index/store/QBIndexStore.hpp"
#include "QBCore/index/sync/QBSyncEngine.hpp"
#include "QBCore/query/QBQueryCandidateCache.hpp"
#include "QBCore/query/QBQueryCandidates.hpp"
#include "QBCore/query/QBQueryExecutor.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;
using namespace std::chrono;

namespace {

const QBInstant kNow = QBInstant{sys_days{2025y / June / 15}} + hours{8};  // 10:00 in Berlin

std::shared_ptr<QBIndexStore> indexedStore() { return QBBenchIndexedCorpus("queries"); }

const QBSavedQuery& builtIn(std::int64_t index) { return QBSavedQuery::builtIns()[static_cast<std::size_t>(index)]; }

void setCounters(benchmark::State& state, QBIndexContext& context, const QBSavedQuery& query, std::size_t candidates,
                 std::size_t matches) {
    state.SetLabel(query.name);
    state.counters["notes"] = static_cast<double>(context.count(QBIndexEntity::note));
    state.counters["tasks"] = static_cast<double>(context.count(QBIndexEntity::task));
    state.counters["candidates"] = static_cast<double>(candidates);
    state.counters["matches"] = static_cast<double>(matches);
}

// (a) What running a query costs the sidebar: the narrowed read, then the evaluator.
void BM_BuiltInEndToEnd(benchmark::State& state) {
    QBScopedClock clock(kNow, "Europe/Berlin");
    auto context = indexedStore()->newContext();
    const QBSavedQuery& query = builtIn(state.range(0));
    std::size_t candidates = 0, matches = 0;
    for (auto _ : state) {
        const auto loaded = QBQueryCandidates::load(*context, QBQueryCandidates::scanFor(query));
        const auto found = QBQueryExecutor::filter(loaded.all(), query);
        candidates = loaded.size();
        matches = found.size();
        benchmark::DoNotOptimize(found.data());
    }
    setCounters(state, *context, query, candidates, matches);
}
BENCHMARK(BM_BuiltInEndToEnd)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// (b) The evaluator alone, over every note of the collection read once without text.
void BM_BuiltInExecutorOnly(benchmark::State& state) {
    QBScopedClock clock(kNow, "Europe/Berlin");
    auto context = indexedStore()->newContext();
    const QBSavedQuery& query = builtIn(state.range(0));
    QBQueryCandidates::Scan everything;
    everything.withText = false;
    const auto loaded = QBQueryCandidates::load(*context, everything);
    std::size_t matches = 0;
    for (auto _ : state) {
        const auto found = QBQueryExecutor::filter(loaded.all(), query);
        matches = found.size();
        benchmark::DoNotOptimize(found.data());
    }
    setCounters(state, *context, query, loaded.size(), matches);
}
BENCHMARK(BM_BuiltInExecutorOnly)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// (c) The candidates kept in memory: a refresh that finds nothing changed, then the evaluator.
void BM_BuiltInCached(benchmark::State& state) {
    QBScopedClock clock(kNow, "Europe/Berlin");
    QBQueryCandidateCache cache(indexedStore()->newContext(), {});
    cache.refresh();
    const QBSavedQuery& query = builtIn(state.range(0));
    std::size_t matches = 0;
    for (auto _ : state) {
        cache.refresh();
        const auto found = QBQueryExecutor::filter(cache.all(), query);
        matches = found.size();
        benchmark::DoNotOptimize(found.data());
    }
    auto context = indexedStore()->newContext();
    setCounters(state, *context, query, cache.size(), matches);
}
BENCHMARK(BM_BuiltInCached)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// (c) The same after each edit the sync engine records (a note's row rewritten with a new file
// date, by another connection): the refresh finds it among the stamps and reads it again.
void BM_BuiltInCachedAfterAnEdit(benchmark::State& state) {
    QBScopedClock clock(kNow, "Europe/Berlin");
    QBQueryCandidateCache cache(indexedStore()->newContext(), {});
    cache.refresh();
    auto writer = indexedStore()->newContext();
    auto note = *writer->note(cache.all()[cache.size() / 2].note.rowID);
    const QBSavedQuery& query = builtIn(state.range(0));
    std::size_t matches = 0, read = 0;
    for (auto _ : state) {
        state.PauseTiming();
        note.setModifiedDate(note.modifiedDate + seconds{1});
        writer->performWrite([&] { writer->update(note); });
        state.ResumeTiming();
        read = cache.refresh().notesRead;
        const auto found = QBQueryExecutor::filter(cache.all(), query);
        matches = found.size();
        benchmark::DoNotOptimize(found.data());
    }
    setCounters(state, *writer, query, cache.size(), matches);
    state.counters["notesRead"] = static_cast<double>(read);
}
BENCHMARK(BM_BuiltInCachedAfterAnEdit)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// What a process pays once before its first run: every note, tag and task read into memory.
void BM_CandidateCacheFirstLoad(benchmark::State& state) {
    for (auto _ : state) {
        QBQueryCandidateCache cache(indexedStore()->newContext(), {});
        cache.refresh();
        benchmark::DoNotOptimize(cache.size());
    }
}
BENCHMARK(BM_CandidateCacheFirstLoad)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

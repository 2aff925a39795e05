// A database view over a 10,000-note collection, after indexing: two property filters, three
// computed columns, a sort and a grouping — end to end (the bulk read from the index, then the
// evaluation), the evaluation alone over preloaded notes, and what the app pays: the candidates
// kept in memory (QBQueryCandidateCache), refreshed, then the evaluation.
//
// Corpus: $QB_BENCH_CORPUS, else /tmp/corpus10k (generated when missing), indexed once as a
// `compatible` collection. The generated notes carry no user properties, so the index rows are
// given "status" and "estimate" values (as front matter would) before the runs.
#include "bench/QBBenchSupport.hpp"
#include "QBCore/index/store/QBIndexStore.hpp"
#include "QBCore/index/sync/QBSyncEngine.hpp"
#include "QBCore/query/QBDatabaseViewEvaluator.hpp"
#include "QBCore/query/QBQueryCandidateCache.hpp"
#include "QBCore/query/QBQueryCandidates.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;
using namespace std::chrono;

namespace {

std::shared_ptr<QBIndexStore> indexedStore() {
    static const std::shared_ptr<QBIndexStore> store = [] {
        auto opened = QBBenchIndexedCorpus("views");
        auto context = opened->newContext();
        const char* statuses[] = {"draft", "review", "done", "idea"};
        context->performWrite([&] {
            std::size_t i = 0;
            for (QBNote note : context->allNotes()) {
                note.setUserProperties({{"status", statuses[i % 4]}, {"estimate", std::to_string(i % 13)}, {"topics", i % 3 ? "[a, b]" : "c"}});
                context->update(note);
                ++i;
            }
        });
        return opened;
    }();
    return store;
}

QBDatabaseView view() {
    using Expr = QBComputedExpression;
    QBDatabaseView v;
    v.name = "Work in progress";
    v.propertyFilterRules = {{"status", QBPropertyFilterRule::Operator::isNot, "done"},
                             {"topics", QBPropertyFilterRule::Operator::contains, "a"}};
    v.columns = {
        {.kind = QBDatabaseColumn::BuiltInColumn::title},
        {.kind = QBDatabaseColumn::UserProperty{"status"}},
        {.kind = QBComputedColumn{QBUUID::random(), "Estimate × 1.5", {Expr::PropertyMath{"estimate", Expr::MathOp::multiply, 1.5}}}},
        {.kind = QBComputedColumn{QBUUID::random(), "Done %", {Expr::TaskCompletionPercent{}}}},
        {.kind = QBComputedColumn{QBUUID::random(), "Age", {Expr::DateDifference{DateOperand::builtIn(DateOperand::BuiltInDate::dateCreated), DateOperand::now(), DateUnit::days}}}},
    };
    v.sortColumn = v.columns[2].key();
    v.sortAscending = false;
    v.groupByColumn = "prop:status";
    return v;
}

const QBInstant kNow = QBInstant{sys_days{2025y / June / 15}} + hours{8};

void BM_ViewEndToEnd(benchmark::State& state) {
    QBScopedClock clock(kNow, "Europe/Berlin");
    auto context = indexedStore()->newContext();
    const QBDatabaseView v = view();
    const QBDatabaseViewEvaluator::Settings settings{{"topics"}, "en_US"};
    std::size_t rows = 0;
    for (auto _ : state) {
        const auto candidates = QBQueryCandidates::load(*context, QBDatabaseViewEvaluator::scanFor(v));
        const auto table = QBDatabaseViewEvaluator::evaluate(v, candidates.all(), settings);
        rows = table.rows.size();
        benchmark::DoNotOptimize(table.rows.data());
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["tasks"] = static_cast<double>(context->count(QBIndexEntity::task));
}
BENCHMARK(BM_ViewEndToEnd)->Unit(benchmark::kMillisecond);

void BM_ViewEvaluationOnly(benchmark::State& state) {
    QBScopedClock clock(kNow, "Europe/Berlin");
    auto context = indexedStore()->newContext();
    const QBDatabaseView v = view();
    const QBDatabaseViewEvaluator::Settings settings{{"topics"}, "en_US"};
    const auto candidates = QBQueryCandidates::load(*context, QBDatabaseViewEvaluator::scanFor(v));
    for (auto _ : state) {
        const auto table = QBDatabaseViewEvaluator::evaluate(v, candidates.all(), settings);
        benchmark::DoNotOptimize(table.rows.data());
    }
}
BENCHMARK(BM_ViewEvaluationOnly)->Unit(benchmark::kMillisecond);

// The app keeps the candidates and refreshes them before each run (nothing changed here; the
// cost of a changed note is in bench_queries).
void BM_ViewCached(benchmark::State& state) {
    QBScopedClock clock(kNow, "Europe/Berlin");
    const QBDatabaseView v = view();
    const QBDatabaseViewEvaluator::Settings settings{{"topics"}, "en_US"};
    QBQueryCandidateCache cache(indexedStore()->newContext(), {.withText = QBDatabaseViewEvaluator::scanFor(v).withText});
    cache.refresh();
    std::size_t rows = 0;
    for (auto _ : state) {
        cache.refresh();
        const auto table = QBDatabaseViewEvaluator::evaluate(v, cache.all(), settings);
        rows = table.rows.size();
        benchmark::DoNotOptimize(table.rows.data());
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_ViewCached)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

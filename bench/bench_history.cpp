// The local history's cost. An outside change of 1,000 files on the linked corpus (`gen_corpus.py
// --notes 10000 --links-scale 4 --front-matter none`, a `compatible` collection) applied with and
// without the history keeping the replaced texts, the two runs taken in turns on fresh edits; and
// listing the versions of a note that has 1,000 of them. The history file's size is reported.
//
// The versions are kept by a QBHistoryWriter, off the consumer's thread, as the command does: the
// iteration time is the change as the consumer applies it; `writerTailMs` is how much longer the
// writer took to have kept them all, and `cpuMs` the process's CPU time for both.
//
// QB_BENCH_BULK_NOTES=N changes the corpus size (default 10,000).
#include "bench/QBBenchSupport.hpp"
#include "QBCore/index/history/QBHistoryWriter.hpp"
#include "QBCore/index/history/QBNoteHistory.hpp"
#include "QBCore/index/sync/QBSyncConsumer.hpp"
#include "QBCore/index/sync/QBSyncEngine.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

int noteCount() {
    const char* n = std::getenv("QB_BENCH_BULK_NOTES");
    return n ? std::atoi(n) : 10000;
}

fs::path workFolder() { return QBBenchWorkFolder("history"); }

struct Corpus {
    fs::path root;
    std::vector<fs::path> notes;
    std::shared_ptr<QBIndexStore> store;
};

QBSyncEngine::Options compatible() {
    QBSyncEngine::Options o;
    o.mode = QBCollectionMode::compatible;
    return o;
}

Corpus& corpus() {
    static Corpus c = [] {
        Corpus made;
        made.root = workFolder() / "linked";
        const std::string cmd = "python3 " QB_SHARED_DIR "/bench/gen_corpus.py --notes " + std::to_string(noteCount()) +
                                " --links-scale 4 --front-matter none --force --out " + made.root.string() + " > /dev/null";
        if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "gen_corpus.py failed\n");
        for (const auto& e : fs::directory_iterator(made.root))
            if (e.is_regular_file() && e.path().extension() == ".md") made.notes.push_back(e.path());
        std::sort(made.notes.begin(), made.notes.end());
        const fs::path store = workFolder() / "index.store";
        QBIndexStore::removeFiles(store);
        made.store = QBIndexStore::open(store).store;
        QBSyncEngine(made.root, made.store, compatible()).coldBuild();
        return made;
    }();
    return c;
}

int round = 0;

double processCPUSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

struct ChangeTimes {
    double change = 0;      // until the consumer is done
    double writerTail = 0;  // then until the writer has kept every version
    double cpu = 0;         // the process, for both
};

// Appends a line to 1,000 notes (every tenth) and applies the change as `quillbook index` does.
ChangeTimes outsideChange(QBHistoryWriter* history) {
    auto& c = corpus();
    ++round;
    for (std::size_t i = 0; i < c.notes.size() && i / 10 < 1000; i += 10)
        std::ofstream(c.notes[i], std::ios::app) << "\nround " << round << " edited elsewhere\n";
    ChangeTimes times;
    const double cpuStart = processCPUSeconds();
    const auto start = Clock::now();
    {
        QBSyncEngine engine(c.root, c.store, compatible());
        QBSyncConsumer consumer(engine.containerURL(), c.store);
        if (history)
            consumer.setTextKeeper([history](std::vector<QBSyncConsumer::ReplacedText> texts) {
                std::vector<QBNoteHistory::Entry> entries;
                entries.reserve(texts.size());
                for (auto& t : texts)
                    entries.push_back({t.noteID, std::move(t.title), std::move(t.text), std::move(t.tasks), QBNoteHistory::Source::outside});
                history->submit(std::move(entries));
            });
        engine.launch(false, false);
        consumer.drain(engine.changesStream());
    }
    const auto applied = Clock::now();
    times.change = std::chrono::duration<double>(applied - start).count();
    if (history) history->drain();
    times.writerTail = std::chrono::duration<double>(Clock::now() - applied).count();
    times.cpu = processCPUSeconds() - cpuStart;
    return times;
}

void BM_OutsideChange1000(benchmark::State& state) {
    const bool keeping = state.range(0) != 0;
    static QBHistoryWriter history(workFolder() / "corpus.history");
    corpus();
    outsideChange(nullptr);  // warms the page cache and the store
    double tail = 0, cpu = 0;
    for (auto _ : state) {
        const auto t = outsideChange(keeping ? &history : nullptr);
        state.SetIterationTime(t.change);
        tail += t.writerTail;
        cpu += t.cpu;
    }
    state.SetLabel(keeping ? "keeping versions" : "no history");
    const double n = static_cast<double>(state.iterations());
    state.counters["cpuMs"] = cpu / n * 1e3;
    state.counters["writerTailMs"] = tail / n * 1e3;
    if (keeping) {
        std::error_code ec;
        state.counters["historyMB"] = static_cast<double>(fs::file_size(history.file())) / 1e6;
        state.counters["walMB"] = static_cast<double>(fs::file_size(history.file().string() + "-wal", ec)) / 1e6;
    }
}
BENCHMARK(BM_OutsideChange1000)->Arg(0)->Arg(1)->Arg(0)->Arg(1)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// A note with 1,000 versions of 40 lines each, kept once for every run.
QBNoteHistory& busyNoteHistory(QBUUID& note) {
    static QBUUID id = QBUUID::random();
    static std::unique_ptr<QBNoteHistory> history = [] {
        const fs::path file = workFolder() / "one-note.history";
        for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(file.string() + suffix);
        auto h = std::make_unique<QBNoteHistory>(file);
        std::string text;
        for (int i = 0; i < 40; ++i) text += "a line of the note that stays the same, number " + std::to_string(i) + "\n";
        for (int i = 0; i < 1000; ++i) {
            QBScopedClock clock(QBInstant(std::chrono::minutes(i)) + std::chrono::days(20000), "UTC");
            h->keep({{id, "Busy", text + "edit " + std::to_string(i) + "\n", {}, QBNoteHistory::Source::outside}});
        }
        return h;
    }();
    note = id;
    return *history;
}

// `history NOTE` once the versions have been listed before (their line counts are stored).
void BM_ListThousandVersions(benchmark::State& state) {
    QBUUID note;
    QBNoteHistory& history = busyNoteHistory(note);
    QBScopedClock clock(QBInstant(std::chrono::days(20001)), "UTC");
    history.versions(note);
    std::size_t n = 0;
    for (auto _ : state) benchmark::DoNotOptimize(n = history.versions(note).size());
    state.counters["versions"] = static_cast<double>(n);
    state.counters["historyKB"] = static_cast<double>(fs::file_size(history.file())) / 1e3;
}
BENCHMARK(BM_ListThousandVersions)->Unit(benchmark::kMillisecond);

// The first `history NOTE` after 1,000 versions were kept: every line count is taken then.
void BM_ListThousandVersionsFirstTime(benchmark::State& state) {
    QBUUID note;
    QBNoteHistory& history = busyNoteHistory(note);
    QBScopedClock clock(QBInstant(std::chrono::days(20001)), "UTC");
    QBSQLiteDatabase db(history.file());
    db.exec("PRAGMA busy_timeout=10000");
    std::size_t n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        db.exec("UPDATE QBNoteVersion SET linesAdded=-1, linesRemoved=-1");
        state.ResumeTiming();
        benchmark::DoNotOptimize(n = history.versions(note).size());
    }
    state.counters["versions"] = static_cast<double>(n);
}
BENCHMARK(BM_ListThousandVersionsFirstTime)->Unit(benchmark::kMillisecond);

// The first `history NOTE` after 1,000 versions were handed to the writer one by one, as a watch
// does: the writer has counted their lines, so the listing only reads.
void BM_ListThousandVersionsKeptByWriter(benchmark::State& state) {
    const QBUUID id = QBUUID::random();
    const fs::path file = workFolder() / "one-note-written.history";
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(file.string() + suffix);
    {
        QBHistoryWriter writer(file);
        std::string text;
        for (int i = 0; i < 40; ++i) text += "a line of the note that stays the same, number " + std::to_string(i) + "\n";
        for (int i = 0; i < 1000; ++i) {
            QBNoteHistory::Entry e{id, "Busy", text + "edit " + std::to_string(i) + "\n", {}, QBNoteHistory::Source::outside};
            e.dateCreated = QBInstant(std::chrono::minutes(i)) + std::chrono::days(20000);
            writer.submit({std::move(e)});
        }
    }
    QBScopedClock clock(QBInstant(std::chrono::days(20001)), "UTC");
    std::size_t n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto history = std::make_unique<QBNoteHistory>(file);  // a new process's first listing
        state.ResumeTiming();
        benchmark::DoNotOptimize(n = history->versions(id).size());
    }
    state.counters["versions"] = static_cast<double>(n);
}
BENCHMARK(BM_ListThousandVersionsKeptByWriter)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

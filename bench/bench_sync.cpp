// Sync engine over generated collections of 1,000 and 10,000 notes: Phase 1 (rows from file
// names), the complete cold build, and the warm launch with nothing changed (which must read no
// file), and one outside edit from the write to the index row that shows it, with the engine
// live over 10,000 notes. Counters: notes, files read, peak RSS. After the runs, the cold build is compared with
// one pass of `rg -c . DIR` (or `grep -rc`) over the same folder: the floor of reading every file.
#include "bench/QBBenchSupport.hpp"
#include "QBCore/index/sync/QBSyncConsumer.hpp"
#include "QBCore/index/sync/QBSyncEngine.hpp"
#include "QBCore/platform/QBExecutor.hpp"
#include "QBCore/platform/QBLog.hpp"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace fs = std::filesystem;

namespace {

fs::path workFolder() { return QBBenchWorkFolder("sync"); }

fs::path corpus(int notes) {
    static std::map<int, fs::path> made;
    if (auto it = made.find(notes); it != made.end()) return it->second;
    // QB_BENCH_SYNC_CORPUS=DIR: an existing folder instead of a generated one (for profiling).
    if (const char* given = std::getenv("QB_BENCH_SYNC_CORPUS")) return made[notes] = given;
    const fs::path out = workFolder() / ("corpus" + std::to_string(notes));
    const std::string cmd = "python3 " QB_SHARED_DIR "/bench/gen_corpus.py --notes " + std::to_string(notes) + " --out " +
                            out.string() + " --force > /dev/null";
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "gen_corpus.py failed\n");
    return made[notes] = out;
}

std::shared_ptr<QBIndexStore> freshStore(const std::string& name) {
    const fs::path path = workFolder() / (name + ".store");
    QBIndexStore::removeFiles(path);
    return QBIndexStore::open(path).store;
}

double peakRSSMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// CPU time of the whole process (every thread), in seconds: on a loaded machine wall time
// mostly measures the wait for a core.
double processCPUSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::map<int, double> coldSeconds;

void BM_SkeletonPhase(benchmark::State& state) {
    const int notes = static_cast<int>(state.range(0));
    const fs::path root = corpus(notes);
    for (auto _ : state) {
        QBSyncEngine engine(root, freshStore("skeleton"));
        const auto report = engine.coldBuild();
        state.SetIterationTime(report.skeletonSeconds);
    }
    state.counters["notes"] = notes;
}

void BM_ColdBuild(benchmark::State& state) {
    const int notes = static_cast<int>(state.range(0));
    const fs::path root = corpus(notes);
    QBSyncEngine::LaunchReport report;
    QBSyncEngine::Options options;
    if (state.range(1)) options.enrichInterval = std::chrono::milliseconds(0);
    double cpu = 0;
    for (auto _ : state) {
        QBSyncEngine engine(root, freshStore("cold"), options);
        const double before = processCPUSeconds();
        report = engine.coldBuild();
        cpu += processCPUSeconds() - before;
        state.SetIterationTime(report.seconds);
    }
    if (!state.range(1)) coldSeconds[notes] = report.seconds;
    state.counters["cpu_s"] = cpu / static_cast<double>(state.iterations());
    state.counters["notes"] = static_cast<double>(report.enriched);
    state.counters["filesRead"] = static_cast<double>(report.contentReads);
    state.counters["peakRSS_MB"] = peakRSSMegabytes();
}

void BM_WarmLaunch(benchmark::State& state) {
    const int notes = static_cast<int>(state.range(0));
    const fs::path root = corpus(notes);
    auto store = freshStore("warm");
    QBSyncEngine(root, store).coldBuild();
    QBSyncEngine::LaunchReport report;
    double cpu = 0;
    for (auto _ : state) {
        QBSyncEngine engine(root, store);
        const double before = processCPUSeconds();
        report = engine.launch(false, false);
        cpu += processCPUSeconds() - before;
        state.SetIterationTime(report.seconds);
        if (report.kind != QBSyncEngine::LaunchKind::warm || report.contentReads != 0) state.SkipWithError("warm launch read files");
    }
    state.counters["filesRead"] = static_cast<double>(report.contentReads);
    state.counters["cpu_s"] = cpu / static_cast<double>(state.iterations());
    state.counters["peakRSS_MB"] = peakRSSMegabytes();
}

// `quillbook index --rebuild`: the index is full when the rebuild starts, so it is cleared first.
void BM_Rebuild(benchmark::State& state) {
    const int notes = static_cast<int>(state.range(0));
    const fs::path root = corpus(notes);
    auto store = freshStore("rebuild");
    QBSyncEngine(root, store).coldBuild();
    QBSyncEngine::LaunchReport report;
    for (auto _ : state) {
        QBSyncEngine engine(root, store);
        report = engine.rebuild();
        state.SetIterationTime(report.seconds);
    }
    state.counters["notes"] = static_cast<double>(report.enriched);
}

// The time from an outside write to the moment the index shows it, with the default monitor
// latency (events are gathered for half a second before the engine looks).
void BM_ExternalEditApplied(benchmark::State& state) {
    const fs::path root = corpus(static_cast<int>(state.range(0)));
    auto store = freshStore("live");
    QBSyncEngine(root, store).coldBuild();
    QBMainExecutor::shared();  // this thread is the main thread
    QBSyncEngine engine(root, store);
    QBSyncConsumer consumer(engine.containerURL(), store);
    engine.launch(false, true);
    consumer.drain(engine.changesStream());
    consumer.start(engine.changesStream());
    fs::path note;
    for (const auto& entry : fs::directory_iterator(root))
        if (entry.path().extension() == ".md") {
            note = entry.path();
            break;
        }
    const std::string key = engine.containerURL().string() + "/" + note.filename().string();
    int round = 0;
    for (auto _ : state) {
        const std::string marker = "edited-" + std::to_string(++round);
        const auto start = std::chrono::steady_clock::now();
        std::ofstream(note, std::ios::app) << marker << "\n";
        const bool seen = QBMainExecutor::shared().runUntil(
            [&] {
                auto row = consumer.context().noteAtFileURL(key);
                return row && row->text.find(marker) != std::string::npos;
            },
            std::chrono::seconds(5));
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!seen) state.SkipWithError("the edit never reached the index");
    }
    engine.stopMonitoring();
}

BENCHMARK(BM_SkeletonPhase)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
// Second argument 1: commit every 10 notes however short the batch, to show what frequent
// commits cost (0: the engine's default batches).
BENCHMARK(BM_ColdBuild)->Args({1000, 0})->Args({10000, 0})->Args({10000, 1})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Rebuild)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_WarmLaunch)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExternalEditApplied)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// One pass of a fast text search over every file, as the floor a cold build cannot beat.
double grepSeconds(const fs::path& root) {
    const bool rg = std::system("command -v rg > /dev/null 2>&1") == 0;
    const std::string cmd = (rg ? "rg -c . " : "grep -rc . ") + root.string() + " > /dev/null 2>&1";
    std::system(cmd.c_str());  // warm the page cache as the builds had it
    const auto start = std::chrono::steady_clock::now();
    std::system(cmd.c_str());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    workFolder();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    for (const auto& [notes, seconds] : coldSeconds) {
        const double floor = grepSeconds(corpus(notes));
        std::printf("cold build %d notes: %.3f s; %s over the folder: %.3f s; ratio %.1f\n", notes, seconds,
                    std::system("command -v rg > /dev/null 2>&1") == 0 ? "rg -c ." : "grep -rc .", floor, seconds / floor);
    }
    std::printf("peak RSS: %.1f MB\n", peakRSSMegabytes());
    std::error_code ec;
    fs::remove_all(workFolder(), ec);
    benchmark::Shutdown();
    return 0;
}

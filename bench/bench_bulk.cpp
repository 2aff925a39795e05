// Real collections: the heavily linked folder of plain notes (`gen_corpus.py --notes 10000
// --links-scale 4 --front-matter none`), indexed as a `compatible` collection so the corpus is
// never written. Cold build (time, CPU, peak RSS, store size against the notes' bytes), 1,000
// files edited from outside while closed, every file touched with its bytes unchanged, a warm
// launch with nothing changed, and one live outside edit. After the runs: the cold build
// against `rg -c '\[\['` over the folder, and the warm launch against a stat-only walk.
//
// QB_BENCH_BULK_NOTES=N changes the size (default 10,000).
#include "bench/QBBenchSupport.hpp"
#include "QBCore/index/sync/QBSyncConsumer.hpp"
#include "QBCore/index/sync/QBSyncEngine.hpp"
#include "QBCore/platform/QBExecutor.hpp"
#include "QBCore/platform/QBLog.hpp"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

int noteCount() {
    const char* n = std::getenv("QB_BENCH_BULK_NOTES");
    return n ? std::atoi(n) : 10000;
}

fs::path workFolder() { return QBBenchWorkFolder("bulk"); }

// A fresh copy each time it is asked for: the edits of one benchmark must not reach the next.
fs::path corpus() {
    const fs::path out = workFolder() / "linked";
    const std::string cmd = "python3 " QB_SHARED_DIR "/bench/gen_corpus.py --notes " + std::to_string(noteCount()) +
                            " --links-scale 4 --front-matter none --force --out " + out.string() + " > /dev/null";
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "gen_corpus.py failed\n");
    return out;
}

std::vector<fs::path> noteFiles(const fs::path& root) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(root))
        if (e.is_regular_file() && e.path().extension() == ".md") out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

std::uintmax_t folderBytes(const fs::path& root) {
    std::uintmax_t total = 0;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file() && e.path().extension() == ".md") total += e.file_size();
    return total;
}

QBSyncEngine::Options compatible() {
    QBSyncEngine::Options o;
    o.mode = QBCollectionMode::compatible;
    return o;
}

fs::path storePath(const std::string& name) { return workFolder() / (name + ".store"); }

std::shared_ptr<QBIndexStore> freshStore(const std::string& name) {
    QBIndexStore::removeFiles(storePath(name));
    return QBIndexStore::open(storePath(name)).store;
}

double peakRSSMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

double processCPUSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A warm launch that applies what changed, as `quillbook index` runs it.
double launchAndApply(const fs::path& root, const std::shared_ptr<QBIndexStore>& store, std::int64_t* applied = nullptr) {
    const auto start = Clock::now();
    QBSyncEngine engine(root, store, compatible());
    QBSyncConsumer consumer(engine.containerURL(), store);
    engine.launch(false, false);
    const auto n = consumer.drain(engine.changesStream());
    if (applied) *applied = static_cast<std::int64_t>(n);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double coldSeconds = 0, warmSeconds = 0;
fs::path coldRoot;

void BM_LinkedColdBuild(benchmark::State& state) {
    const fs::path root = corpus();
    coldRoot = root;
    QBSyncEngine::LaunchReport report;
    double cpu = 0;
    for (auto _ : state) {
        QBSyncEngine engine(root, freshStore("cold"), compatible());
        const double before = processCPUSeconds();
        report = engine.coldBuild();
        cpu += processCPUSeconds() - before;
        state.SetIterationTime(report.seconds);
    }
    coldSeconds = report.seconds;
    const double storeBytes = static_cast<double>(fs::file_size(storePath("cold")));
    std::error_code ec;
    const double walBytes = static_cast<double>(fs::file_size(storePath("cold").string() + "-wal", ec));
    state.counters["notes"] = static_cast<double>(report.enriched);
    state.counters["cpu_s"] = cpu / static_cast<double>(state.iterations());
    state.counters["peakRSS_MB"] = peakRSSMegabytes();
    state.counters["store_MB"] = storeBytes / 1e6;
    state.counters["wal_MB"] = ec ? 0 : walBytes / 1e6;
    state.counters["store_per_note_bytes"] = storeBytes / static_cast<double>(folderBytes(root));
}

// A cold-built store, then rounds of changes made by another program while Quillbook was closed,
// each followed by a launch that applies them; `change` gets the files and the round number.
template <class Change>
void whileClosed(benchmark::State& state, const std::string& name, Change&& change) {
    const fs::path root = corpus();
    auto store = freshStore(name);
    QBSyncEngine(root, store, compatible()).coldBuild();
    const auto files = noteFiles(root);
    int round = 0;
    std::int64_t applied = 0;
    for (auto _ : state) {
        change(files, ++round);
        state.SetIterationTime(launchAndApply(root, store, &applied));
    }
    state.counters["files"] = static_cast<double>(files.size());
    state.counters["applied"] = static_cast<double>(applied);
}

// 1,000 files edited by another program while Quillbook was closed.
void BM_ThousandEditedWhileClosed(benchmark::State& state) {
    whileClosed(state, "edits", [](const std::vector<fs::path>& files, int round) {
        for (std::size_t i = 0; i < 1000 && i < files.size(); ++i)
            std::ofstream(files[(i * 7) % files.size()], std::ios::app) << "\nEdit " << round << " naming [[" << files[i].stem().string() << "]]\n";
    });
}

// Every file's date changed, its bytes not (a restore, a sync tool's first pass).
void BM_AllTouchedWhileClosed(benchmark::State& state) {
    whileClosed(state, "touch", [](const std::vector<fs::path>& files, int round) {
        for (const auto& f : files) {
            struct stat st {};
            ::stat(f.c_str(), &st);
            const struct timespec times[2] = {st.st_atim, {st.st_mtim.tv_sec + round, st.st_mtim.tv_nsec}};
            ::utimensat(AT_FDCWD, f.c_str(), times, 0);
        }
    });
}

void BM_WarmLaunchNothingChanged(benchmark::State& state) {
    const fs::path root = corpus();
    auto store = freshStore("warm");
    QBSyncEngine(root, store, compatible()).coldBuild();
    for (auto _ : state) state.SetIterationTime(warmSeconds = launchAndApply(root, store));
}

// From the outside write to the index row that shows it; the monitor gathers events for 0.5 s
// first, so the figure to judge is this minus 500 ms.
void BM_OneLiveEdit(benchmark::State& state) {
    const fs::path root = corpus();
    auto store = freshStore("live");
    QBSyncEngine(root, store, compatible()).coldBuild();
    QBMainExecutor::shared();
    QBSyncEngine engine(root, store, compatible());
    QBSyncConsumer consumer(engine.containerURL(), store);
    engine.launch(false, true);
    consumer.drain(engine.changesStream());
    consumer.start(engine.changesStream());
    const auto files = noteFiles(root);
    int round = 0;
    for (auto _ : state) {
        const fs::path note = files[static_cast<std::size_t>(round * 37) % files.size()];
        const std::string marker = "live-edit-" + std::to_string(++round);
        const std::string key = engine.containerURL().string() + "/" + note.filename().string();
        const auto start = Clock::now();
        std::ofstream(note, std::ios::app) << marker << " [[" << files[static_cast<std::size_t>(round)].stem().string() << "]]\n";
        const bool seen = QBMainExecutor::shared().runUntil(
            [&] {
                auto row = consumer.context().noteAtFileURL(key);
                return row && row->text.find(marker) != std::string::npos;
            },
            std::chrono::seconds(10));
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (!seen) state.SkipWithError("the edit never reached the index");
    }
    engine.stopMonitoring();
}

BENCHMARK(BM_LinkedColdBuild)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ThousandEditedWhileClosed)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AllTouchedWhileClosed)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_WarmLaunchNothingChanged)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OneLiveEdit)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

double timed(const std::string& cmd) {
    std::system(cmd.c_str());  // the page cache as the runs had it
    const auto start = Clock::now();
    std::system(cmd.c_str());
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    workFolder();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (!coldRoot.empty()) {
        const bool rg = std::system("command -v rg > /dev/null 2>&1") == 0;
        const std::string search = (rg ? "rg -c '\\[\\[' " : "grep -rc '\\[\\[' ") + coldRoot.string() + " > /dev/null 2>&1";
        const double floor = timed(search);
        std::printf("cold build: %.3f s; %s over the folder: %.3f s; ratio %.1f\n", coldSeconds, rg ? "rg -c '\\[\\['" : "grep -rc '\\[\\['",
                    floor, coldSeconds / floor);
        const double walk = timed("find " + coldRoot.string() + " -name '*.md' -printf '%T@ %s\\n' > /dev/null");
        std::printf("warm launch, nothing changed: %.3f s; stat-only walk (find -printf mtime size): %.3f s; ratio %.1f\n",
                    warmSeconds, walk, warmSeconds / walk);
    }
    std::error_code ec;
    fs::remove_all(workFolder(), ec);
    benchmark::Shutdown();
    return 0;
}

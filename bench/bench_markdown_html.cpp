// Markdown to HTML over the 1,000-note generated collection: our converter (file read, front
// matter, every pass, cmark-gfm, the passes over the fragment) against the cmark-gfm command
// line on the same files, run once over all of them and once per file. Wall-clock time, since
// the command line's work happens in child processes; on a busy machine compare the CPU figures
// too (our CPU column; the children's user+system time in "childCPUms" per iteration). The
// target: within 2x the command line.
//
//   build/bench/bench_markdown_html [--benchmark_filter=...]
// $QB_BENCH_CORPUS_1K names another collection; otherwise /tmp/corpus1k is generated once.
#include "QBCore/publish/QBMarkdownHTML.hpp"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

const std::vector<fs::path>& corpusFiles() {
    static const std::vector<fs::path> files = [] {
        const char* env = std::getenv("QB_BENCH_CORPUS_1K");
        const fs::path folder = env ? env : "/tmp/corpus1k";
        if (!fs::exists(folder)) {
            const std::string cmd = "python3 " QB_SHARED_DIR "/bench/gen_corpus.py --notes 1000 --out " + folder.string() + " > /dev/null";
            if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "gen_corpus.py failed\n");
        }
        std::vector<fs::path> found;
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (entry.is_regular_file() && entry.path().extension() == ".md") found.push_back(entry.path());
        std::sort(found.begin(), found.end());
        return found;
    }();
    return files;
}

double childCPUms() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs the command line with stdout to /dev/null; false when it could not run or failed.
bool runCmark(const std::vector<std::string>& files) {
    std::vector<std::string> args = {"cmark-gfm", "--unsafe", "-e", "table", "-e", "strikethrough", "-e", "tasklist", "-e", "autolink"};
    args.insert(args.end(), files.begin(), files.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "cmark-gfm", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_QuillbookFragments(benchmark::State& state) {
    const auto& files = corpusFiles();
    SharingOptions sharing;
    sharing.backlinkClickable = true;
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (const auto& file : files) {
            const std::string html = QBMarkdownHTML::convert(readFile(file), sharing);
            bytes += html.size();
            benchmark::DoNotOptimize(html.data());
        }
    }
    state.counters["notes"] = static_cast<double>(files.size());
    state.counters["htmlBytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_QuillbookFragments)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CmarkGFMCommandLineAllFiles(benchmark::State& state) {
    std::vector<std::string> files;
    for (const auto& f : corpusFiles()) files.push_back(f.string());
    const double before = childCPUms();
    for (auto _ : state)
        if (!runCmark(files)) return state.SkipWithError("cmark-gfm did not run (Debian package cmark-gfm)");
    state.counters["notes"] = static_cast<double>(files.size());
    state.counters["childCPUms"] = (childCPUms() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_CmarkGFMCommandLineAllFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CmarkGFMCommandLinePerFile(benchmark::State& state) {
    const auto& files = corpusFiles();
    const double before = childCPUms();
    for (auto _ : state)
        for (const auto& f : files)
            if (!runCmark({f.string()})) return state.SkipWithError("cmark-gfm did not run (Debian package cmark-gfm)");
    state.counters["notes"] = static_cast<double>(files.size());
    state.counters["childCPUms"] = (childCPUms() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_CmarkGFMCommandLinePerFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();

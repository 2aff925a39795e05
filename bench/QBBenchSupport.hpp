#pragma once
// What the benchmarks that run the sync engine share: a work folder of their own, with HOME
// pointed into it so settings (the cold-build flag) and logs stay out of the user's folders.
#include "QBCore/index/store/QBIndexStore.hpp"
#include "QBCore/index/sync/QBSyncEngine.hpp"
#include "QBCore/platform/QBLog.hpp"
#include "QBCore/platform/QBMemory.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <filesystem>
#include <string>

// The benchmarks' allocator behaves as the quillbook program's does.
inline const bool kQBBenchAllocatorSet = (QBKeepLargeBuffersForReuse(), true);

// `name` tells the programs' folders apart ("sync", "bulk"); made once per process.
inline std::filesystem::path QBBenchWorkFolder(const std::string& name) {
    static const std::filesystem::path p = [&] {
        std::filesystem::path dir = std::filesystem::temp_directory_path() / ("qb-bench-" + name + "-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir / "home");
        setenv("HOME", (dir / "home").c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_DATA_HOME");
        QBLog::setFileLogging(false);
        return dir;
    }();
    return p;
}

// The shared generated collection: $QB_BENCH_CORPUS, else /tmp/corpus10k (10,000 notes from
// gen_corpus.py, generated when missing), so every figure is taken on the same notes.
inline std::filesystem::path QBBenchCorpus() {
    const char* env = std::getenv("QB_BENCH_CORPUS");
    const std::filesystem::path folder = env ? env : "/tmp/corpus10k";
    if (!std::filesystem::exists(folder)) {
        const std::string cmd = "python3 " QB_SHARED_DIR "/bench/gen_corpus.py --notes 10000 --out " + folder.string() + " > /dev/null";
        if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "gen_corpus.py failed\n");
    }
    return folder;
}

// The corpus indexed once per process as a `compatible` collection (its files are never written),
// in the work folder of `name`.
inline std::shared_ptr<QBIndexStore> QBBenchIndexedCorpus(const std::string& name) {
    static const std::shared_ptr<QBIndexStore> store = [&] {
        const std::filesystem::path path = QBBenchWorkFolder(name) / "index.store";
        QBIndexStore::removeFiles(path);
        auto opened = QBIndexStore::open(path).store;
        QBSyncEngine::Options options;
        options.mode = QBCollectionMode::compatible;
        QBSyncEngine(QBBenchCorpus(), opened, options).coldBuild();
        return opened;
    }();
    return store;
}

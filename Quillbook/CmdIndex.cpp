// `quillbook index [--rebuild]`: brings the active collection's index up to date (a cold build
// the first time, afterwards a warm launch that reads only what changed).
// `quillbook watch`: keeps the index in step with the folder until interrupted, one line per
// change applied.
#include "QBCore/index/QBCollectionStore.hpp"
#include "QBCore/index/QBModelContainer.hpp"
#include "QBCore/index/QBSyncConsumer.hpp"
#include "QBCore/index/QBSyncEngine.hpp"
#include "QBCore/platform/QBExecutor.hpp"
#include "QBCore/platform/QBNotificationCenter.hpp"
#include "QBCore/projects/QBProjectTerms.hpp"
#include "Quillbook/QBCollectionFolder.hpp"
#include "Quillbook/QBCommand.hpp"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <future>
#include <iostream>
#include <thread>

namespace fs = std::filesystem;

namespace {

struct Opened {
    QBCollectionRecord record;
    std::shared_ptr<QBIndexStore> store;
    bool needsFullRebuild = false;
};

Opened openCollection(const std::optional<fs::path>& path) {
    Opened o;
    o.record = resolveCollection(path);
    auto& container = QBModelContainer::shared();
    container.switchCollection(o.record.id);
    o.store = container.modelContainer();
    o.needsFullRebuild = container.needsFullRebuild();
    QBProjectTerms::shared().setCollectionFolder(o.record.path);
    return o;
}

const char* kindName(QBSyncEngine::LaunchKind kind) {
    switch (kind) {
        case QBSyncEngine::LaunchKind::cold: return "cold build";
        case QBSyncEngine::LaunchKind::warm: return "warm launch";
        case QBSyncEngine::LaunchKind::rebuild: return "rebuild";
    }
    return "?";
}

// Runs `work` off the main thread while the main queue is drained, so notifications posted by
// the engine (progress) reach their observers as the work goes on.
template <class F>
auto whileDraining(F&& work) {
    auto future = std::async(std::launch::async, std::forward<F>(work));
    auto& main = QBMainExecutor::shared();
    while (future.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        main.runUntil([&] { return future.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; },
                      std::chrono::milliseconds(50));
    main.drain();
    return future.get();
}

void runIndex(const std::optional<fs::path>& path, bool rebuild, bool json) {
    const auto started = std::chrono::steady_clock::now();
    Opened o = openCollection(path);
    QBSyncEngine::Options options;
    options.mode = o.record.mode;
    QBSyncEngine engine(o.record.path, o.store, options);
    QBSyncConsumer consumer(engine.containerURL(), o.store);

    const bool bar = QBCLI::stdoutIsTerminal() && !json;
    QBObservation progress("com.quillbook.initialSyncProgress", [&](const QBNotification& n) {
        if (!bar || !n.userInfo.is_object()) return;
        const double total = n.userInfo.value("total", 0.0), done = n.userInfo.value("processed", 0.0);
        if (total <= 0) return;
        const int width = 30, filled = static_cast<int>(width * done / total);
        std::printf("\r[%s%s] %.0f/%.0f", std::string(filled, '#').c_str(), std::string(width - filled, ' ').c_str(), done, total);
        std::fflush(stdout);
    });
    QBSyncEngine::LaunchReport report;
    try {
        report = whileDraining([&] { return rebuild ? engine.rebuild() : engine.launch(o.needsFullRebuild, false); });
    } catch (const QBRebuildRefusal& e) {
        throw QBCommandError(e.title + ": " + e.what());
    }
    if (o.needsFullRebuild || rebuild) QBModelContainer::shared().setNeedsFullRebuild(false);
    consumer.drain(engine.changesStream());
    if (bar) std::printf("\r%*s\r", 50, "");

    auto& c = consumer.context();
    const auto notes = c.count(QBIndexEntity::note), tasks = c.count(QBIndexEntity::task), tags = c.count(QBIndexEntity::tag),
               links = c.count(QBIndexEntity::backLink);
    const auto reads = engine.contentReads() + consumer.contentReads();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (json) {
        QBCLI::printJSON({{"kind", kindName(report.kind)}, {"notes", notes}, {"tasks", tasks}, {"tags", tags}, {"links", links},
                          {"filesRead", reads}, {"seconds", seconds}, {"collection", o.record.path}});
        return;
    }
    std::printf("%s: %lld notes, %lld tasks, %lld tags, %lld links; %lld files read; %.2f s\n", kindName(report.kind),
                static_cast<long long>(notes), static_cast<long long>(tasks), static_cast<long long>(tags),
                static_cast<long long>(links), static_cast<long long>(reads), seconds);
}

std::string shown(const fs::path& p, const fs::path& root) {
    auto relative = p.lexically_relative(root);
    return relative.empty() ? p.string() : relative.string();
}

void runWatch(const std::optional<fs::path>& path) {
    Opened o = openCollection(path);
    QBSyncEngine::Options options;
    options.mode = o.record.mode;

    // Signals are taken by one waiting thread, never by a handler, so the loop ends normally and
    // the engine stops its monitor and actor in order.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::atomic<bool> interrupted{false};
    auto& mainQueue = QBMainExecutor::shared();
    std::thread waiter([&] {
        int signal = 0;
        sigwait(&signals, &signal);
        interrupted = true;
        mainQueue.async([] {});
    });
    struct Unblock {
        std::thread& waiter;
        sigset_t& signals;
        std::atomic<bool>& interrupted;
        ~Unblock() {
            // Leaving early (an error): wake the waiter with the signal it waits for.
            if (!interrupted.load()) pthread_kill(waiter.native_handle(), SIGTERM);
            waiter.join();
            pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
        }
    } unblock{waiter, signals, interrupted};

    QBSyncEngine engine(o.record.path, o.store, options);
    QBSyncConsumer consumer(engine.containerURL(), o.store);
    const fs::path root = engine.containerURL();
    consumer.setObserver([&](const QBSyncChange& change, QBSyncConsumer::Outcome outcome) {
        if (outcome == QBSyncConsumer::Outcome::unchanged) return;
        std::cout << QBSyncConsumer::name(outcome) << '\t' << shown(change.location, root) << std::endl;
    });
    const auto report = whileDraining([&] { return engine.launch(o.needsFullRebuild, true); });
    if (o.needsFullRebuild) QBModelContainer::shared().setNeedsFullRebuild(false);
    if (QBCLI::stdoutIsTerminal())
        std::cerr << kindName(report.kind) << " done; watching " << root.string() << " (Ctrl-C to stop)\n";
    consumer.start(engine.changesStream());
    while (!interrupted.load()) mainQueue.runUntil([&] { return interrupted.load(); }, std::chrono::hours(1));
    engine.stopMonitoring();
    consumer.drain(engine.changesStream());
}

QBCommandRegistration reg(345, [](CLI::App& app) {
    auto* index = app.add_subcommand("index", "Bring the collection's index up to date with its files");
    auto indexPath = std::make_shared<std::optional<fs::path>>();
    auto rebuild = std::make_shared<bool>(false);
    auto json = std::make_shared<bool>(false);
    index->add_option_function<std::string>("--path", [indexPath](const std::string& p) { *indexPath = p; },
                                            "Folder of a registered collection (default: the active collection)")
        ->type_name("DIR");
    index->add_flag("--rebuild", *rebuild, "Throw the index away and build it again from the files");
    index->add_flag("--json", *json, "Print the summary as JSON");
    index->callback([indexPath, rebuild, json] { runIndex(*indexPath, *rebuild, *json); });

    auto* watch = app.add_subcommand("watch", "Keep the collection's index in step with its folder (Ctrl-C stops)");
    auto watchPath = std::make_shared<std::optional<fs::path>>();
    watch->add_option_function<std::string>("--path", [watchPath](const std::string& p) { *watchPath = p; },
                                            "Folder of a registered collection (default: the active collection)")
        ->type_name("DIR");
    watch->callback([watchPath] { runWatch(*watchPath); });
});

}  // namespace

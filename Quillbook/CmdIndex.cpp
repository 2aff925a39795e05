// `quillbook index [--rebuild]`: brings the active collection's index up to date (a cold build
// the first time, afterwards a warm launch that reads only what changed).
// `quillbook watch`: keeps the index in step with the folder until interrupted, one line per
// change applied.
#include "QBCore/platform/QBExecutor.hpp"
#include "Quillbook/QBCommand.hpp"
#include "Quillbook/QBIndexSession.hpp"
#include "Quillbook/QBInterruptWait.hpp"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <iostream>
#include <thread>

namespace QBCmdIndex {

namespace fs = std::filesystem;

namespace {

void runIndex(const std::optional<fs::path>& path, bool rebuild, bool json) {
    const auto started = std::chrono::steady_clock::now();
    QBIndexSession session(path);
    const auto report = session.launch({.rebuild = rebuild, .progress = QBCLI::stdoutIsTerminal() && !json});

    auto& c = session.context();
    const auto notes = c.count(QBIndexEntity::note), tasks = c.count(QBIndexEntity::task), tags = c.count(QBIndexEntity::tag),
               links = c.count(QBIndexEntity::backLink);
    const auto reads = session.contentReads();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const char* kind = QBIndexSession::kindName(report.kind);
    if (json) {
        QBCLI::printJSON({{"kind", kind}, {"notes", notes}, {"tasks", tasks}, {"tags", tags}, {"links", links},
                          {"filesRead", reads}, {"seconds", seconds}, {"collection", session.record().path}});
        return;
    }
    std::printf("%s: %lld notes, %lld tasks, %lld tags, %lld links; %lld files read; %.2f s\n", kind,
                static_cast<long long>(notes), static_cast<long long>(tasks), static_cast<long long>(tags),
                static_cast<long long>(links), static_cast<long long>(reads), seconds);
}

std::string shown(const fs::path& p, const fs::path& root) {
    auto relative = p.lexically_relative(root);
    return relative.empty() ? p.string() : relative.string();
}

void runWatch(const std::optional<fs::path>& path) {
    // Before the collection is opened, so every thread made from here on (the store's, the
    // engine's) leaves the signals to the waiter.
    QBInterruptWait interrupt;

    QBIndexSession session(path);  // destroyed before `interrupt`: the engine stops first

    // The engine's threads are made by launch(), after the signals are blocked, so they inherit that.
    session.setObserver([&](const QBSyncChange& change, QBSyncConsumer::Outcome outcome) {
        if (outcome == QBSyncConsumer::Outcome::unchanged) return;
        std::cout << QBSyncConsumer::name(outcome) << '\t' << shown(change.location, session.engine().containerURL()) << std::endl;
    });
    const auto report = session.launch({.live = true});
    auto& engine = session.engine();
    if (QBCLI::stdoutIsTerminal())
        std::cerr << QBIndexSession::kindName(report.kind) << " done; watching " << engine.containerURL().string()
                  << " (Ctrl-C to stop)\n";
    auto& consumer = session.consumer();
    consumer.start(engine.changesStream());
    interrupt.runMainQueue();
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

}  // namespace QBCmdIndex

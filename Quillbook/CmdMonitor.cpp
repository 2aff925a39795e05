// `quillbook monitor`: the collection's file events as they happen.
// `quillbook reconcile`: merges forked hidden folders (".daily 2") back into their originals.
#include "QBCore/index/sync/QBFileSystemMonitor.hpp"
#include "QBCore/index/collection/QBHiddenDirReconciler.hpp"
#include "QBCore/platform/QBExecutor.hpp"
#include "Quillbook/QBCollectionFolder.hpp"
#include "Quillbook/QBCommand.hpp"
#include "Quillbook/QBInterruptWait.hpp"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <iostream>
#include <optional>
#include <thread>

namespace QBCmdMonitor {

namespace fs = std::filesystem;

namespace {
const char* kindName(QBFileSystemMonitor::FileChange::Kind kind) {
    using Kind = QBFileSystemMonitor::FileChange::Kind;
    switch (kind) {
        case Kind::created: return "created";
        case Kind::modified: return "modified";
        case Kind::deleted: return "deleted";
        case Kind::rescan: return "rescan";
    }
    return "?";
}

std::string shown(const fs::path& p, const fs::path& root) {
    auto relative = p.lexically_relative(root);
    return relative.empty() ? p.string() : relative.string();
}

void runMonitor(const std::optional<fs::path>& path, bool json) {
    const fs::path root = resolveCollectionFolder(path);

    // The loop below ends normally on Ctrl-C, so the monitor's reader thread is stopped and joined.
    std::optional<QBInterruptWait> interrupt(std::in_place);

    QBFileSystemMonitor monitor(
        root, {"md"}, QBFileSystemMonitor::collectionHiddenDirs(),
        [&](const QBFileSystemMonitor::Batch& batch) {
            for (const auto& change : batch) {
                if (json) {
                    // One compact object per line (sorted keys), so the output can be read as it grows.
                    nlohmann::json line{{"kind", kindName(change.kind)}, {"path", change.location.string()}};
                    std::cout << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
                } else {
                    std::cout << kindName(change.kind) << '\t' << shown(change.location, root) << '\n';
                }
            }
            std::cout.flush();
        });
    const bool started = monitor.start();
    if (started) {
        if (QBCLI::stdoutIsTerminal()) std::cerr << "Watching " << root.string() << " (Ctrl-C to stop)\n";
        interrupt->runMainQueue();
        monitor.stop();
    }
    interrupt.reset();
    if (!started) throw QBCommandError("could not watch “" + root.string() + "”");
}

void runReconcile(const std::optional<fs::path>& path, bool dryRun, bool json) {
    const fs::path root = resolveCollectionFolder(path);
    const auto report = QBHiddenDirReconciler::reconcile(root, dryRun);
    using Kind = QBHiddenDirReconciler::Move::Kind;
    if (json) {
        nlohmann::json moves = nlohmann::json::array();
        for (const auto& m : report.moves)
            moves.push_back({{"from", m.from.string()}, {"to", m.to.string()}, {"kind", QBHiddenDirReconciler::Move::rawValue(m.kind)}});
        QBCLI::printJSON({{"moves", moves},
                          {"forksProcessed", report.forksProcessed},
                          {"forksRemoved", report.forksRemoved},
                          {"errors", report.errors}});
    } else {
        if (dryRun) std::cout << "Dry run: nothing was changed.\n";
        for (const auto& m : report.moves) {
            const std::string kind = QBHiddenDirReconciler::Move::rawValue(m.kind);
            if (m.kind == Kind::deletedDuplicate)
                std::cout << kind << '\t' << shown(m.from, root) << " (same as " << shown(m.to, root) << ")\n";
            else
                std::cout << kind << '\t' << shown(m.from, root) << " → " << shown(m.to, root) << '\n';
        }
        for (const auto& fork : report.forksRemoved) std::cout << "removed\t" << fork << '\n';
        for (const auto& fork : report.forksProcessed)
            if (std::find(report.forksRemoved.begin(), report.forksRemoved.end(), fork) == report.forksRemoved.end())
                std::cout << "kept\t" << fork << " (unmerged items left for review)\n";
        std::cout << "moved=" << report.count(Kind::moved) << " dupes=" << report.count(Kind::deletedDuplicate)
                  << " recovered=" << report.count(Kind::recoveredCollision)
                  << " forksRemoved=" << report.forksRemoved.size() << " errors=" << report.errors.size() << '\n';
    }
    for (const auto& e : report.errors) std::cerr << "quillbook: " << e << '\n';
    if (!report.errors.empty())
        throw QBCommandError(std::to_string(report.errors.size()) + " item(s) could not be reconciled");
}

QBCommandRegistration reg(340, [](CLI::App& app) {
    auto* monitor = app.add_subcommand("monitor", "Print the collection's file events as they happen (Ctrl-C stops)");
    auto monitorPath = std::make_shared<std::optional<fs::path>>();
    auto monitorJSON = std::make_shared<bool>(false);
    monitor->add_option_function<std::string>("--path", [monitorPath](const std::string& p) { *monitorPath = p; },
                                              "Collection folder to watch (default: the active collection)")->type_name("DIR");
    monitor->add_flag("--json", *monitorJSON, "One JSON object per line: {\"kind\", \"path\"}");
    monitor->callback([monitorPath, monitorJSON] { runMonitor(*monitorPath, *monitorJSON); });

    auto* reconcile = app.add_subcommand("reconcile", "Merge forked hidden folders (\".daily 2\") back into their originals");
    auto reconcilePath = std::make_shared<std::optional<fs::path>>();
    auto dryRun = std::make_shared<bool>(false);
    auto reconcileJSON = std::make_shared<bool>(false);
    reconcile->add_option_function<std::string>("--path", [reconcilePath](const std::string& p) { *reconcilePath = p; },
                                                "Collection folder (default: the active collection)")->type_name("DIR");
    reconcile->add_flag("--dry-run", *dryRun, "Report what would be done without changing anything");
    reconcile->add_flag("--json", *reconcileJSON, "Print the report as JSON");
    reconcile->callback([reconcilePath, dryRun, reconcileJSON] { runReconcile(*reconcilePath, *dryRun, *reconcileJSON); });
});
}  // namespace

}  // namespace QBCmdMonitor

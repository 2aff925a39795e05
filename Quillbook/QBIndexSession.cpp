#include "Quillbook/QBIndexSession.hpp"

#include "QBCore/index/registry/QBModelContainer.hpp"
#include "QBCore/platform/QBExecutor.hpp"
#include "QBCore/platform/QBNotificationCenter.hpp"
#include "Quillbook/QBCollectionFolder.hpp"
#include "Quillbook/QBCommand.hpp"
#include "Quillbook/QBLocalHistory.hpp"

#include <cstdio>
#include <future>
#include <string>

namespace fs = std::filesystem;

namespace {
// Runs `work` off the main thread while the main queue is drained, so notifications posted by
// the engine (progress) reach their observers as the work goes on.
template <class F>
auto whileDraining(F&& work) {
    auto future = std::async(std::launch::async, std::forward<F>(work));
    auto& main = QBMainExecutor::shared();
    const auto ready = [&] { return future.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; };
    while (!ready()) main.runUntil(ready, std::chrono::milliseconds(50));
    main.drain();
    return future.get();
}
}  // namespace

QBIndexSession::QBIndexSession(const std::optional<fs::path>& path) {
    record_ = resolveCollection(path);
    auto& container = QBModelContainer::shared();
    container.switchCollection(record_.id);
    store_ = container.modelContainer();
    needsFullRebuild_ = container.needsFullRebuild();
}

// The consumer goes first: it may still hold changes of the engine's stream. The versions it
// handed over are kept before the session is gone.
QBIndexSession::~QBIndexSession() {
    consumer_.reset();
    engine_.reset();
    try {
        QBDrainHistories();
    } catch (...) {
    }
}

QBSyncEngine::LaunchReport QBIndexSession::launch(const Launch& how) {
    QBSyncEngine::Options options;
    options.mode = record_.mode;
    engine_ = std::make_unique<QBSyncEngine>(record_.path, store_, options);
    consumer_ = std::make_unique<QBSyncConsumer>(engine_->containerURL(), store_);
    if (observer_) consumer_->setObserver(observer_);
    // A cold build or rebuild replaces no text the index held, so the history file is only made
    // once something is kept.
    consumer_->setTextKeeper(QBHistoryKeeper(record_));

    QBObservation progress;
    if (how.progress) {
        progress = QBObservation("com.quillbook.initialSyncProgress", [](const QBNotification& n) {
            if (!n.userInfo.is_object()) return;
            const double total = n.userInfo.value("total", 0.0), done = n.userInfo.value("processed", 0.0);
            if (total <= 0) return;
            const int width = 30, filled = static_cast<int>(width * done / total);
            std::printf("\r[%s%s] %.0f/%.0f", std::string(filled, '#').c_str(), std::string(width - filled, ' ').c_str(),
                        done, total);
            std::fflush(stdout);
        });
    }
    QBSyncEngine::LaunchReport report;
    try {
        report = whileDraining([&] { return how.rebuild ? engine_->rebuild() : engine_->launch(needsFullRebuild_, how.live); });
    } catch (const QBRebuildRefusal& e) {
        throw QBCommandError(e.title + ": " + e.what());
    }
    if (needsFullRebuild_ || how.rebuild) QBModelContainer::shared().setNeedsFullRebuild(false);
    needsFullRebuild_ = false;
    consumer_->drain(engine_->changesStream());
    if (how.progress) {
        std::printf("\r%*s\r", 50, "");
        std::fflush(stdout);
    }
    return report;
}

std::int64_t QBIndexSession::contentReads() const {
    return (engine_ ? engine_->contentReads() : 0) + (consumer_ ? consumer_->contentReads() : 0);
}

const char* QBIndexSession::kindName(QBSyncEngine::LaunchKind kind) {
    switch (kind) {
        case QBSyncEngine::LaunchKind::cold: return "cold build";
        case QBSyncEngine::LaunchKind::warm: return "warm launch";
        case QBSyncEngine::LaunchKind::rebuild: return "rebuild";
    }
    return "?";
}

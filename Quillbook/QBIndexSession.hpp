#pragma once
// One command's hold on a collection's index: the collection resolved (--path, or the active
// one), its index store opened, and a sync engine with its consumer ready to bring the index up
// to date. Every command that reads or builds the index goes through here (index, watch, the
// listings, the main job), so they all launch the same way: cold when the index is empty or must
// be rebuilt, warm otherwise (only files changed since the last run are read).
#include "QBCore/index/collection/QBCollectionRecord.hpp"
#include "QBCore/index/store/QBIndexStore.hpp"
#include "QBCore/index/sync/QBSyncConsumer.hpp"
#include "QBCore/index/sync/QBSyncEngine.hpp"

#include <filesystem>
#include <memory>
#include <optional>

class QBIndexSession {
public:
    // Resolves and opens the collection; the engine is made by launch(). Throws QBCommandError.
    explicit QBIndexSession(const std::optional<std::filesystem::path>& path = std::nullopt);
    ~QBIndexSession();
    QBIndexSession(const QBIndexSession&) = delete;
    QBIndexSession& operator=(const QBIndexSession&) = delete;

    struct Launch {
        bool rebuild = false;   // throw the index away and build it again
        bool live = false;      // keep watching the folder afterwards (the consumer is not started)
        bool progress = false;  // a progress bar on stdout while a build runs
    };
    // Runs the launch with the main queue drained meanwhile (so progress notifications arrive),
    // then applies every change it produced. A refused rebuild becomes a QBCommandError.
    QBSyncEngine::LaunchReport launch(const Launch& how);
    // A quiet warm launch (cold when the index is empty or needs a rebuild): what a listing runs
    // before it reads, so it never shows data older than the files.
    QBSyncEngine::LaunchReport refresh() { return launch({}); }

    const QBCollectionRecord& record() const { return record_; }
    const std::shared_ptr<QBIndexStore>& store() const { return store_; }
    // Valid once launch() ran.
    QBSyncEngine& engine() { return *engine_; }
    QBSyncConsumer& consumer() { return *consumer_; }
    // The main context, up to date after launch().
    QBIndexContext& context() { return consumer_->context(); }
    // Set before launch() to see every change the launch applies (and, live, later ones).
    void setObserver(QBSyncConsumer::Observer observer) { observer_ = std::move(observer); }
    // File contents read by the engine and the consumer since launch() began.
    std::int64_t contentReads() const;

    static const char* kindName(QBSyncEngine::LaunchKind kind);

private:
    QBCollectionRecord record_;
    std::shared_ptr<QBIndexStore> store_;
    bool needsFullRebuild_ = false;
    QBSyncConsumer::Observer observer_;
    std::unique_ptr<QBSyncEngine> engine_;
    std::unique_ptr<QBSyncConsumer> consumer_;
};

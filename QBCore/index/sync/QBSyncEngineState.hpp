#pragma once
// The sync engine's private state (touched only on its actor) and the helpers its two source
// files share. Not for use outside the engine.
#include "QBCore/index/sync/QBFileSystemMonitor.hpp"
#include "QBCore/index/sync/QBSyncEngine.hpp"
#include "QBCore/platform/QBExecutor.hpp"

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>

// Runs jobs on the actor after a delay (held deletions, deferred scans).
class QBSyncTimer {
public:
    explicit QBSyncTimer(QBSerialExecutor& actor);
    ~QBSyncTimer();
    void after(std::chrono::milliseconds delay, std::function<void()> job);
    void stop();

private:
    void run();
    QBSerialExecutor& actor_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread thread_;
};

class QBSyncEngine::State {
public:
    State(QBSyncEngine& engine) : engine(engine), root(engine.root_), options(engine.options_) {}
    QBSyncEngine& engine;
    const std::filesystem::path root;
    const Options options;

    SyncStatus status;
    std::unordered_map<std::string, QBDocumentReference> cache;  // by standardised location
    std::unordered_map<QBUUID, std::set<std::string>> locationsByID;
    std::unordered_map<QBUUID, std::vector<std::filesystem::path>> pendingDeletions;
    std::optional<std::chrono::steady_clock::time_point> lastScanTime;
    bool scanDeferred = false;
    bool building = false;
    std::unique_ptr<QBFileSystemMonitor> monitor;
    std::unique_ptr<QBSyncTimer> timer;
    std::unique_ptr<QBIndexContext> context;  // the actor's own connection

    // Gather waiters may block on any thread.
    std::mutex gatherLock;
    std::condition_variable gatherDone;
    bool initialScanComplete = false;  // under gatherLock

    void put(const QBDocumentReference& reference);
    void erase(const std::string& key);
    QBIndexContext& db();

    // C for a set of files. `shortcut`: a cached file whose date and size are unchanged is not
    // read (full scans only; files named by an event are always read).
    struct Item {
        std::filesystem::path location;
        bool shortcut = false;  // also: the location came from a listing, standardised and relevant
    };
    std::int64_t processFiles(const std::vector<Item>& items, bool progress = false);
    // Reads files and settles their identities (adoption, duplicates) without emitting anything.
    std::vector<QBSyncFileRead> readAndIdentify(const std::vector<Item>& items, std::int64_t* unreadable = nullptr);
    // E. `hold`: reported by the monitor, so held back in case the same note reappears.
    void removed(const std::filesystem::path& location, bool hold);
    void firePendingDeletion(const QBUUID& id, const std::filesystem::path& location);
    // D. Returns false when skipped by the throttle.
    bool fullScan(bool force, bool progress = false);
    void requestScan();  // after a monitor overflow: now when due, else when the interval ends
    void rescanFolder(const std::filesystem::path& folder);
    void handleBatch(const QBFileSystemMonitor::Batch& batch);
    void startMonitoring();
    void stopMonitoring();
    void finishGather();

    // Launch paths (QBSyncEngineLaunch.cpp).
    LaunchReport coldBuild();
    LaunchReport warmLaunch(bool live);

private:
    QBSyncFileRead readCounted(const std::filesystem::path& location);
    void settleIdentities(std::vector<QBSyncFileRead>& reads);
    bool rewrite(QBSyncFileRead& read, const std::string& bytes);
    void giveDerivedIdentity(QBSyncFileRead& read);
    void emitIfChanged(const QBSyncFileRead& read, std::int64_t& emitted);
};

namespace QBSyncEngineDetail {
std::filesystem::path standardised(const std::filesystem::path& location);
// A note file of the collection: ".md", not below a hidden folder other than ".daily", ".trash"
// or ".templates", not a sync tool's conflict copy.
bool isNoteFile(const std::filesystem::path& location, const std::filesystem::path& root);
// Every note file under `folder` (the root or part of it), in path order; never follows links.
std::vector<std::filesystem::path> listNoteFiles(const std::filesystem::path& folder, const std::filesystem::path& root);
}  // namespace QBSyncEngineDetail

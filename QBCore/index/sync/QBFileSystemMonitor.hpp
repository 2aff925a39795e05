#pragma once
// Reports file changes under a plain (not cloud-backed) collection folder to the sync engine.
//
// One inotify instance watches every folder of the tree except symbolic links and hidden folders
// that are not allowed; folders that appear later are watched as they appear. Events are
// collected for `latency` after the first one and handed over as one batch, coalesced to one
// change per file. Only files whose lower-cased extension is in `extensions` and whose path below
// the root has no hidden component outside `allowedHiddenDirs` are reported.
//
// Beyond file changes a batch can carry `rescan` requests: a whole folder appeared, disappeared
// or was renamed (per-file events do not exist for its contents), or the kernel dropped events
// (queue overflow: the request names the root). The consumer lists that folder again and
// compares it with what it knows; a request for a folder that no longer exists means "whatever
// you knew below it is gone".
//
// Threads: start() and stop() from any one thread. Batches are handed to `deliver` (by default
// the main queue) from the monitor's reader thread; once stop() has returned no further batch
// starts (one already running on the consumer's executor may finish).
#include "QBCore/platform/QBCollectionFolders.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

class QBFileSystemMonitor {
public:
    struct FileChange {
        enum class Kind { created, modified, deleted, rescan };
        Kind kind;
        std::filesystem::path location;

        static FileChange created(std::filesystem::path p) { return {Kind::created, std::move(p)}; }
        static FileChange modified(std::filesystem::path p) { return {Kind::modified, std::move(p)}; }
        static FileChange deleted(std::filesystem::path p) { return {Kind::deleted, std::move(p)}; }
        static FileChange rescan(std::filesystem::path p) { return {Kind::rescan, std::move(p)}; }
        bool operator==(const FileChange&) const = default;
    };
    using Batch = std::vector<FileChange>;
    using Callback = std::function<void(const Batch&)>;
    // Runs a job on the consumer's executor.
    using Deliver = std::function<void(std::function<void()>)>;

    static constexpr std::chrono::milliseconds defaultLatency{500};
    static Deliver onMainQueue();
    // The hidden folders whose notes the collection indexes.
    static std::set<std::string> collectionHiddenDirs() { return QBCollectionFolders::holdingNotes(); }

    QBFileSystemMonitor(std::filesystem::path rootURL, std::set<std::string> extensions,
                        std::set<std::string> allowedHiddenDirs, Callback onChange, Deliver deliver = onMainQueue(),
                        std::chrono::milliseconds latency = defaultLatency);
    ~QBFileSystemMonitor();  // stops
    QBFileSystemMonitor(const QBFileSystemMonitor&) = delete;
    QBFileSystemMonitor& operator=(const QBFileSystemMonitor&) = delete;

    // Watches the tree as it stands now (events from before are not replayed) and starts the
    // reader. Idempotent. False when the root cannot be watched; the monitor then stays silent
    // and the engine's scans still find changes.
    bool start();
    // Stops the reader thread and releases every watch. Safe to call twice, and from the
    // consumer's callback.
    void stop();
    bool isRunning() const;

    const std::filesystem::path& rootURL() const { return root_; }
    const std::set<std::string>& extensions() const { return extensions_; }
    const std::set<std::string>& allowedHiddenDirs() const { return allowedHiddenDirs_; }

    // The relevance rule on a path relative to the root (exposed for scans that must agree).
    static bool isRelevantFile(const std::filesystem::path& relative, const std::set<std::string>& extensions,
                               const std::set<std::string>& allowedHiddenDirs);
    static bool isRelevantFolder(const std::filesystem::path& relative, const std::set<std::string>& allowedHiddenDirs);

    class Reader;  // the reader thread's state; defined in the .cpp

private:
    std::filesystem::path root_;
    std::set<std::string> extensions_;
    std::set<std::string> allowedHiddenDirs_;
    Callback onChange_;
    Deliver deliver_;
    std::chrono::milliseconds latency_;
    std::shared_ptr<Reader> reader_;
};

#pragma once
// Keeps the index of one collection folder in step with the folder. The engine watches the
// folder (QBFileSystemMonitor), reads what changed, gives files their identities and turns all
// of it into a stream of QBSyncChange events; QBSyncConsumer applies them to the index rows in
// order. It also runs the two start-up paths: the cold build (rows from file names at once, then
// enriched from the files) and the warm launch (seeded from the index rows, so unchanged files
// are never read).
//
// The engine is an actor: its state is touched only on its own executor; every public call may
// come from any thread and waits for the actor unless it says otherwise. Over a plain folder
// every file counts as downloaded and file coordination is a no-op.
//
// Files are the truth and they are never damaged here: the engine writes a note file only to give
// it an identity (QBIdentityRepair, only the lines that must change), only in a `quillbook`
// collection, only while the file still has the digest just read, atomically, keeping its
// modification date, and registered as its own write.
//
// Collection modes. `quillbook`: files without an identity are adopted (created from the file's
// birth time) and duplicated ids are split in the files; a file whose front matter keeps another
// tool's id or created date is left as it is and indexed as in `compatible`. `compatible` (a folder other tools use too) and `readOnly`: the engine
// never changes a file, nor merges forked hidden folders; a file without a Quillbook identity, or
// a copy carrying another file's id, is indexed under an identity derived from its path (and its
// tasks under ids derived from that). In `compatible` a note gets front matter only when the user
// changes it through Quillbook (the editor's save, not the engine).
#include "QBCore/index/collection/QBCollectionRecord.hpp"
#include "QBCore/index/store/QBIndexStore.hpp"
#include "QBCore/index/sync/QBSyncChange.hpp"
#include "QBCore/index/sync/QBSyncChangeStream.hpp"
#include "QBCore/index/sync/QBSyncFileReader.hpp"
#include "QBCore/projects/QBProjectTerms.hpp"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

class QBFileSystemMonitor;
class QBSerialExecutor;

// Why a rebuild was not started; the shell shows title and message as an alert.
struct QBRebuildRefusal : std::runtime_error {
    QBRebuildRefusal(std::string title, const std::string& message) : std::runtime_error(message), title(std::move(title)) {}
    std::string title;
};

class QBSyncEngine {
public:
    struct Options {
        QBCollectionMode mode = QBCollectionMode::quillbook;
        std::chrono::milliseconds monitorLatency{500};
        // How long a removal the monitor reports is held back in case the same note reappears
        // (a rename, an atomic save, a sync tool's delete-and-recreate).
        std::chrono::milliseconds deletionHold{2000};
        std::chrono::milliseconds scanInterval{5000};
        // Enrichment commits and posts "com.quillbook.cacheRebuilt" after each batch: the first
        // of `enrichBatch` notes, each next one as many (never fewer) as fit in `enrichInterval`
        // at the pace of the one before. Readers see rows arrive a few times a second, and a
        // build of thousands of notes is not thousands of commits, each writing the same index
        // pages into the log again.
        std::size_t enrichBatch = 10;
        std::chrono::milliseconds enrichInterval{250};
    };

    enum class LaunchKind { cold, warm, rebuild };
    struct LaunchReport {
        LaunchKind kind = LaunchKind::warm;
        std::int64_t files = 0;         // note files listed
        std::int64_t enriched = 0;      // cold: rows filled from their files
        std::int64_t changes = 0;       // warm: events the initial gather produced
        std::int64_t contentReads = 0;  // files read during the launch
        double skeletonSeconds = 0;     // cold: Phase 1, rows from file names
        double seconds = 0;             // the whole launch
    };

    QBSyncEngine(std::filesystem::path root, std::shared_ptr<QBIndexStore> store, Options options);
    explicit QBSyncEngine(std::filesystem::path root, std::shared_ptr<QBIndexStore> store)
        : QBSyncEngine(std::move(root), std::move(store), Options{}) {}
    ~QBSyncEngine();  // stops monitoring
    QBSyncEngine(const QBSyncEngine&) = delete;
    QBSyncEngine& operator=(const QBSyncEngine&) = delete;

    const std::filesystem::path& containerURL() const { return root_; }
    // The collection's words for "project", which the task ids of its notes depend on.
    const std::shared_ptr<QBProjectTerms>& projectTerms() const { return terms_; }
    bool isICloudBacked() const { return false; }
    const Options& options() const { return options_; }
    SyncStatus status();
    QBSyncChangeStream& changesStream() { return *stream_; }

    // Start-up. Cold when no cold build ever finished ("qbColdBuildComplete"), when the store
    // holds no note rows, or when `needsFullRebuild` (then as a rebuild: versions go too); warm
    // otherwise. With `live` the folder is watched afterwards. Returns after the initial gather;
    // its changes wait in the stream for the consumer.
    LaunchReport launch(bool needsFullRebuild, bool live);
    // H: skeleton rows from file names, then enrichment from the files.
    LaunchReport coldBuild();
    // J: refuses with QBRebuildRefusal while a gather or batch is running or a build is; else
    // clears versions and the index and runs the cold build.
    LaunchReport rebuild();

    // A: watch the folder; the first full scan is the initial gather. Idempotent.
    void startMonitoring();
    void stopMonitoring();
    // Returns once the first gather has completed (at once when it has).
    void waitForInitialGather();
    // Fills the cache from index rows, reading no file.
    void seed(const std::vector<QBDocumentReference>& references);
    // D: a full scan, at most once per scanInterval; false when skipped.
    bool rescanWhenDue();
    // Reads one file as the engine does (the digest included). Throws QBSyncError.
    QBSyncFileRead parse(const std::filesystem::path& location);

    // Coordinated delete and move of a note file (the application's own commands).
    void deleteDocument(const std::filesystem::path& at);
    void moveDocument(const std::filesystem::path& from, const std::filesystem::path& to);

    // Files whose content the engine has read since it was made.
    std::int64_t contentReads() const { return contentReads_.load(); }
    // Waits until the actor has nothing queued (tests, commands).
    void waitUntilIdle();
    std::vector<QBDocumentReference> cachedReferences();

    class State;

private:
    std::filesystem::path root_;
    std::shared_ptr<QBIndexStore> store_;
    std::shared_ptr<QBProjectTerms> terms_;
    Options options_;
    std::shared_ptr<QBSyncChangeStream> stream_;
    std::atomic<std::int64_t> contentReads_{0};
    std::unique_ptr<State> state_;                  // touched only on the actor
    std::unique_ptr<QBSerialExecutor> actor_;       // declared last: stops first
};

// The sync engine's start-up paths: the cold build, the warm launch, the rebuild.
#include "QBCore/index/collection/QBForeignFiles.hpp"
#include "QBCore/index/collection/QBHiddenDirReconciler.hpp"
#include "QBCore/index/store/QBIndexClear.hpp"
#include "QBCore/index/indexing/QBNoteRowSync.hpp"
#include "QBCore/index/sync/QBSyncEngine.hpp"
#include "QBCore/index/sync/QBSyncEngineState.hpp"
#include "QBCore/notefile/QBDocumentFile.hpp"
#include "QBCore/platform/QBDefaults.hpp"
#include "QBCore/platform/QBLog.hpp"
#include "QBCore/platform/QBNotificationCenter.hpp"
#include "QBCore/platform/QBParallel.hpp"

#include <algorithm>
#include <unordered_map>

namespace fs = std::filesystem;
using namespace QBSyncEngineDetail;

namespace {
constexpr const char* kLaunchLog = "sync";
constexpr const char* kColdBuildComplete = "qbColdBuildComplete";

void postRebuilt() { QBNotificationCenter::shared().post("com.quillbook.cacheRebuilt"); }
}  // namespace

QBSyncEngine::LaunchReport QBSyncEngine::State::coldBuild() {
    LaunchReport report;
    report.kind = LaunchKind::cold;
    const auto started = std::chrono::steady_clock::now();
    const std::int64_t readsBefore = engine.contentReads();
    building = true;
    status = SyncStatus::syncing();
    struct Done {
        State& s;
        ~Done() {
            s.building = false;
            s.status = SyncStatus::idle();
        }
    } done{*this};
    auto& c = db();
    cache.clear();
    locationsByID.clear();
    // Checkpoints copy the log back into the store; during a build every page changes many
    // times, so copy far less often, and return to the usual rhythm afterwards.
    c.database().exec("PRAGMA wal_autocheckpoint=20000");
    struct Checkpoints {
        QBIndexContext& c;
        ~Checkpoints() {
            try {
                c.database().exec("PRAGMA wal_autocheckpoint=1000");
            } catch (...) {
            }
        }
    } checkpoints{c};
    // The full-text table follows the rows a batch at a time (rows inserted in one transaction
    // have consecutive keys, so a batch is a key range).
    QBIndexContext::TriggersSuspended triggersOff(c);

    // Phase 1: rows from file names, nothing read.
    QBForeignFiles::find(root);
    const auto files = listNoteFiles(root, root);
    report.files = static_cast<std::int64_t>(files.size());
    std::vector<QBNote> rows;
    rows.reserve(files.size());
    const QBInstant now = QBNow();
    for (const auto& file : files) {
        const auto facts = QBSyncFileReader::stat(file);
        if (!facts) continue;
        QBNote row;
        row.title = QBDocumentFile::titleForFile(file);
        row.fileURL = file.string();
        row.creationDate = facts->first;  // what a note without "created:" keeps once read
        row.setModifiedDate(facts->first);
        row.isTrashed = QBNoteRowSync::isInTrash(file, root);
        row.dailyDate = QBNoteRowSync::dailyDateFromName(file, root);
        rows.push_back(std::move(row));
    }
    // Cleared and filled in one transaction: a reader in another process sees the old rows or
    // the new ones, never an empty list, and no other writer's row falls in between.
    c.performWrite([&] {
        if (c.count(QBIndexEntity::note) > 0 && !QBIndexClear::clearAll(c))
            QB_LOG_NOTICE(kLaunchLog, "Phase 1: batch clear failed — cleared one by one");
        for (auto& row : rows) c.insert(row);
        if (!rows.empty()) c.indexSearch(rows.front().rowID, rows.back().rowID);
    });
    if (rows.empty()) QB_LOG_NOTICE(kLaunchLog, "Phase 1: empty collection — no skeleton rows");
    else QB_LOG_NOTICE(kLaunchLog, "Phase 1: built %ld skeleton rows from filenames", static_cast<long>(rows.size()));
    postRebuilt();
    report.skeletonSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    // Enrichment. Identities are settled for the whole set first (duplicates need to see every
    // file), and the rows take their notes' ids before any link is resolved against them.
    // Listed just now, so already normal and filtered; the cache is empty, so nothing is skipped.
    std::vector<Item> items;
    for (const auto& row : rows) items.push_back({*row.fileURL, true});
    auto reads = readAndIdentify(items);
    // Each document is let go once its row is written; the bytes were kept only for adoption.
    std::vector<std::shared_ptr<QBDocumentFile>> documents(rows.size());
    {
        std::unordered_map<std::string, std::shared_ptr<QBDocumentFile>> byLocation;
        for (auto& read : reads) byLocation[read.document->fileURL.string()] = std::move(read.document);
        reads.clear();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (auto it = byLocation.find(*rows[i].fileURL); it != byLocation.end()) documents[i] = it->second;
    }
    c.performWrite([&] {
        auto update = c.database().prepared("UPDATE QBNote SET id = ?1 WHERE pk = ?2");
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (!documents[i]) continue;
            rows[i].id = documents[i]->id;
            update->bind(1, rows[i].id.string()).bind(2, rows[i].rowID).run();
            update->reset();
        }
    });
    QBNoteIndexing::LinkPass links(c, true);
    QBTagLookup::Cache tags;
    const QBNoteIndexing::Collection collection{root, engine.projectTerms()->snapshot()};
    // What the bodies give needs nothing from the store: it is worked out on another thread, a
    // little ahead of this one, which writes.
    QBPrefetch<std::optional<QBNoteIndexing::Extracted>> ahead(rows.size(), [&](std::size_t i) {
        return documents[i] ? std::optional(QBNoteRowSync::prepare(*documents[i], collection, now)) : std::nullopt;
    });
    // The first batch is the smallest, so rows fill in at once; each next one is as large as the
    // last one's pace fits into the interval (growing at most eightfold).
    const std::size_t smallest = std::max<std::size_t>(1, options.enrichBatch);
    std::size_t enriched = 0, next = 0, size = smallest;
    while (next < rows.size()) {
        const std::size_t first = next, end = std::min(rows.size(), first + size);
        const auto batchStarted = std::chrono::steady_clock::now();
        std::size_t inBatch = 0;
        c.performWrite([&] {
            c.unindexSearch(rows[first].rowID, rows[end - 1].rowID);
            for (std::size_t i = first; i < end; ++i) {
                auto extracted = ahead.take(i);
                if (!documents[i]) continue;  // unreadable: stays a skeleton until its next change
                const auto& document = *documents[i];
                QBNoteRowSync::apply(c, rows[i], document, collection, links, now, &tags, &*extracted);
                QBDocumentReference reference = QBDocumentReference::from(document);
                reference.contentDigest = document.fileDigest;
                put(reference);
                documents[i].reset();
                ++inBatch;
            }
            c.indexSearch(rows[first].rowID, rows[end - 1].rowID);
        });
        next = end;
        enriched += inBatch;
        postRebuilt();
        QBNotificationCenter::shared().post("com.quillbook.initialSyncProgress", {{"processed", enriched}, {"total", rows.size()}});
        const auto took = std::max<std::chrono::steady_clock::duration>(std::chrono::steady_clock::now() - batchStarted,
                                                                        std::chrono::microseconds(1));
        const double fits = static_cast<double>(size) * std::chrono::duration<double>(options.enrichInterval).count() /
                            std::chrono::duration<double>(took).count();
        size = std::clamp<std::size_t>(static_cast<std::size_t>(std::min(fits, 1e9)), smallest, size * 8);
    }
    report.enriched = static_cast<std::int64_t>(enriched);
    QB_LOG_NOTICE(kLaunchLog, "Phase 3: enriched %ld of %ld — cold build complete", static_cast<long>(enriched), static_cast<long>(rows.size()));
    QBDefaults::set(kColdBuildComplete, true);
    postRebuilt();
    report.contentReads = engine.contentReads() - readsBefore;
    report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return report;
}

QBSyncEngine::LaunchReport QBSyncEngine::State::warmLaunch(bool live) {
    LaunchReport report;
    report.kind = LaunchKind::warm;
    const auto started = std::chrono::steady_clock::now();
    const std::int64_t readsBefore = engine.contentReads();
    QB_LOG_INFO(kLaunchLog, "warm: ROW seed start");
    {
        auto& c = db();
        auto q = c.database().prepared("SELECT id, title, fileURL, modifiedDate, size, fileDigest FROM QBNote WHERE fileURL IS NOT NULL");
        while (q->step()) {
            QBDocumentReference r;
            r.id = QBUUID::parse(q->text(0)).value_or(QBUUID::nil());
            r.title = q->text(1);
            r.fileURL = standardised(q->text(2));
            r.modifiedDate = QBInstant(std::chrono::milliseconds(q->int64(3)));
            r.fileSize = q->int64(4);
            r.contentDigest = q->optionalText(5).value_or("");
            // A skeleton row was never read: its file must be, whatever its date says.
            if (q->isNull(5)) r.fileSize = -1;
            put(r);
        }
    }
    QB_LOG_INFO(kLaunchLog, "§6-A — refs from cache rows; evicted files = zero content reads");
    QB_LOG_INFO(kLaunchLog, "warm: ROW seed end");
    report.files = static_cast<std::int64_t>(cache.size());
    const std::size_t before = engine.stream_->pending();
    QB_LOG_INFO(kLaunchLog, "warm: waitForInitialGather start");
    if (live) {
        QB_LOG_INFO(kLaunchLog, "warm: startMonitoring");
        startMonitoring();
    } else {
        fullScan(true, true);
        finishGather();
    }
    QB_LOG_INFO(kLaunchLog, "warm: waitForInitialGather end");
    QBForeignFiles::find(root);
    // Launch hygiene: forked hidden folders merged back, only where the engine may change files.
    if (options.mode == QBCollectionMode::quillbook) {
        const auto r = QBHiddenDirReconciler::reconcile(root, false);
        using Kind = QBHiddenDirReconciler::Move::Kind;
        QB_LOG_INFO(kLaunchLog, "Quillbook: hidden-dir reconcile — moved=%d dupes=%d recovered=%d forksRemoved=%d errors=%d",
                    static_cast<int>(r.count(Kind::moved)), static_cast<int>(r.count(Kind::deletedDuplicate)),
                    static_cast<int>(r.count(Kind::recoveredCollision)), static_cast<int>(r.forksRemoved.size()),
                    static_cast<int>(r.errors.size()));
        // Without a monitor nothing reports the moves: look again.
        if (!r.moves.empty() && !live) fullScan(true);
    }
    postRebuilt();
    report.changes = static_cast<std::int64_t>(engine.stream_->pending() - std::min(before, engine.stream_->pending()));
    report.contentReads = engine.contentReads() - readsBefore;
    report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return report;
}

QBSyncEngine::LaunchReport QBSyncEngine::launch(bool needsFullRebuild, bool live) {
    return actor_->sync([&] {
        auto& s = *state_;
        // Chosen and built under the store's build lock: a process that finds another building
        // waits for it, then sees a finished index and launches warm over it.
        std::optional<QBIndexStore::BuildLock> building;
        building.emplace(store_->path());
        LaunchReport report;
        if (needsFullRebuild) {
            QB_LOG_NOTICE(kLaunchLog, "needsFullRebuild → rebuildCache");
            QBIndexClear::clearVersions(s.db());
            QBDefaults::set(kColdBuildComplete, false);
            report = s.coldBuild();
            report.kind = LaunchKind::rebuild;
        } else if (!QBDefaults::boolValue(kColdBuildComplete) || s.db().count(QBIndexEntity::note) == 0) {
            report = s.coldBuild();
        } else {
            building.reset();
            return s.warmLaunch(live);
        }
        building.reset();
        if (live) {
            QB_LOG_INFO(kLaunchLog, "cold: startMonitoring");
            s.startMonitoring();
            QB_LOG_INFO(kLaunchLog, "cold: gather done → observeSyncChanges");
            QB_LOG_INFO(kLaunchLog, "§6-B — live sync in the FIRST session");
        } else {
            s.finishGather();
        }
        return report;
    });
}

QBSyncEngine::LaunchReport QBSyncEngine::coldBuild() {
    return actor_->sync([this] {
        const auto building = store_->lockForBuild();
        return state_->coldBuild();
    });
}

QBSyncEngine::LaunchReport QBSyncEngine::rebuild() {
    return actor_->sync([this] {
        auto& s = *state_;
        if (s.status.kind == SyncStatus::Kind::syncing) {
            QB_LOG_NOTICE(kLaunchLog, "rebuildCacheAction BLOCKED");
            throw QBRebuildRefusal("iCloud Sync in Progress",
                                   "Quillbook is still syncing with iCloud Drive. Rebuilding the index now could cause deleted notes to "
                                   "reappear across your devices. Please wait for sync to finish and try again.");
        }
        if (s.building)
            throw QBRebuildRefusal("Rebuild in Progress", "Quillbook is already building the note index. Please wait for it to finish.");
        try {
            const auto building = store_->lockForBuild();
            QBDefaults::set(kColdBuildComplete, false);
            auto& c = s.db();
            QBIndexClear::clearVersions(c);
            if (!QBIndexClear::clearAll(c)) QB_LOG_NOTICE(kLaunchLog, "rebuildCache: batch clear failed — cleared one by one");
            auto report = s.coldBuild();
            report.kind = LaunchKind::rebuild;
            return report;
        } catch (const std::exception& e) {
            throw std::runtime_error(std::string("Could not rebuild the index: ") + e.what() +
                                     "\n\nMake sure iCloud Drive is available and try again.");
        }
    });
}

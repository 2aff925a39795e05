#include "QBCore/index/sync/QBSyncEngine.hpp"

#include "QBCore/index/indexing/QBIdentityRepair.hpp"
#include "QBCore/index/sync/QBOwnNoteWrite.hpp"
#include "QBCore/index/sync/QBSyncEngineState.hpp"
#include "QBCore/notefile/QBFrontMatter.hpp"
#include "QBCore/notefile/QBSyncError.hpp"
#include "QBCore/platform/QBConflictCopyName.hpp"
#include "QBCore/platform/QBFileMove.hpp"
#include "QBCore/platform/QBFileTimes.hpp"
#include "QBCore/platform/QBLog.hpp"
#include "QBCore/platform/QBNotificationCenter.hpp"
#include "QBCore/platform/QBParallel.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// ---- timer ----

QBSyncTimer::QBSyncTimer(QBSerialExecutor& actor) : actor_(actor), thread_([this] { run(); }) {}
QBSyncTimer::~QBSyncTimer() { stop(); }

void QBSyncTimer::after(std::chrono::milliseconds delay, std::function<void()> job) {
    {
        std::lock_guard g(lock_);
        if (stopping_) return;
        jobs_.emplace(Clock::now() + delay, std::move(job));
    }
    wake_.notify_all();
}

void QBSyncTimer::stop() {
    {
        std::lock_guard g(lock_);
        stopping_ = true;
        jobs_.clear();
    }
    wake_.notify_all();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void QBSyncTimer::run() {
    std::unique_lock g(lock_);
    while (!stopping_) {
        if (jobs_.empty()) {
            wake_.wait(g);
            continue;
        }
        auto first = jobs_.begin();
        if (first->first > Clock::now()) {
            wake_.wait_until(g, first->first);
            continue;
        }
        auto job = std::move(first->second);
        jobs_.erase(first);
        actor_.async(std::move(job));
    }
}

// ---- helpers ----

namespace {
const std::set<std::string>& noteExtensions() {
    static const std::set<std::string> e{"md"};
    return e;
}
const std::set<std::string>& hiddenDirs() {
    static const std::set<std::string> h = QBFileSystemMonitor::collectionHiddenDirs();
    return h;
}
}  // namespace

fs::path QBSyncEngineDetail::standardised(const fs::path& location) {
    std::error_code ec;
    return (location.is_absolute() ? location : fs::absolute(location, ec)).lexically_normal();
}

bool QBSyncEngineDetail::isNoteFile(const fs::path& location, const fs::path& root) {
    const fs::path relative = location.lexically_normal().lexically_relative(root.lexically_normal());
    if (relative.empty() || *relative.begin() == "..") return false;
    if (!QBFileSystemMonitor::isRelevantFile(relative, noteExtensions(), hiddenDirs())) return false;
    return !isConflictCopy(location);
}

std::vector<fs::path> QBSyncEngineDetail::listNoteFiles(const fs::path& folder, const fs::path& root) {
    std::vector<fs::path> out;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return out;
    // The folder must lie in a relevant place; below it each name is judged as the walk meets it
    // (an irrelevant folder is not entered), with the type the listing gives: no call per entry.
    fs::path start = folder.lexically_normal();
    if (!start.has_filename() && start.has_relative_path()) start = start.parent_path();
    const fs::path relative = start.lexically_relative(root.lexically_normal());
    if (relative.empty()) return out;
    if (relative != ".") {
        // The collection's own folder may be a link; a link inside it is never followed.
        if (!QBFileSystemMonitor::isRelevantFolder(relative, hiddenDirs()) || fs::is_symlink(fs::symlink_status(start, ec))) return out;
    }
    fs::recursive_directory_iterator it(start, fs::directory_options::skip_permission_denied, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const auto& entry = *it;
        std::error_code tec;
        if (entry.is_symlink(tec)) continue;  // never followed
        const fs::path name = entry.path().filename();
        if (entry.is_directory(tec)) {
            if (!QBFileSystemMonitor::isRelevantFolder(name, hiddenDirs())) it.disable_recursion_pending();
            continue;
        }
        if (entry.is_regular_file(tec) && QBFileSystemMonitor::isRelevantFile(name, noteExtensions(), hiddenDirs()) &&
            !isConflictCopy(entry.path()))
            out.push_back(entry.path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

using namespace QBSyncEngineDetail;

// ---- state ----

void QBSyncEngine::State::put(const QBDocumentReference& reference) {
    const std::string key = reference.fileURL.string();
    if (auto it = cache.find(key); it != cache.end() && it->second.id != reference.id) {
        auto& set = locationsByID[it->second.id];
        set.erase(key);
        if (set.empty()) locationsByID.erase(it->second.id);
    }
    cache[key] = reference;
    locationsByID[reference.id].insert(key);
}

void QBSyncEngine::State::erase(const std::string& key) {
    auto it = cache.find(key);
    if (it == cache.end()) return;
    auto byID = locationsByID.find(it->second.id);
    if (byID != locationsByID.end()) {
        byID->second.erase(key);
        if (byID->second.empty()) locationsByID.erase(byID);
    }
    cache.erase(it);
}

QBIndexContext& QBSyncEngine::State::db() {
    if (!context) {
        context = engine.store_->newContext();
        // A build touches every page of the store: a page cache that holds its working set keeps
        // it from reading pages again. (No memory map: every page it touched would count in the
        // process's memory, and a warm launch reads only an index.)
        context->database().exec("PRAGMA cache_size=-32768");
    }
    return *context;
}

QBSyncFileRead QBSyncEngine::State::readCounted(const fs::path& location) {
    ++engine.contentReads_;
    return QBSyncFileReader::read(location, root);
}

bool QBSyncEngine::State::rewrite(QBSyncFileRead& read, const std::string& bytes) {
    const fs::path location = read.document->fileURL;
    // Never the writer of a repeated key. A key another tool already repeats is not ours to
    // mend, and must not keep the note from getting its identity.
    if (!QBFrontMatter::duplicateKey(read.bytes)) QBFrontMatter::requireUniqueKeys(bytes, location);
    QBAtomicWriteOptions options;
    options.expectedDigest = read.document->fileDigest;
    options.preserveMtime = true;  // a new identity is not an edit
    QBOwnNoteWrite::replace(location, bytes, options, false);
    const auto facts = QBSyncFileReader::stat(location);
    read = QBSyncFileReader::parse(location, root, bytes, facts ? facts->first : read.document->modifiedDate,
                                   facts ? facts->second : static_cast<std::int64_t>(bytes.size()));
    return read.strict;
}

void QBSyncEngine::State::giveDerivedIdentity(QBSyncFileRead& read) {
    auto d = std::make_shared<QBDocumentFile>(*read.document);
    const fs::path relative = d->fileURL.lexically_normal().lexically_relative(root.lexically_normal());
    d->id = QBIdentityRepair::derivedID(relative);
    for (auto& entry : d->taskEntries) entry.id = QBIdentityRepair::derivedTaskID(d->id, entry.id.string());
    read.document = std::move(d);
    read.strict = false;
}

std::vector<QBSyncFileRead> QBSyncEngine::State::readAndIdentify(const std::vector<Item>& items, std::int64_t* unreadable) {
    struct Candidate {
        fs::path location;
        bool shortcut = false;
        enum class Outcome { unchanged, missing, read, failed } outcome = Outcome::unchanged;
        std::optional<QBSyncFileRead> read;
        std::string error;
    };
    std::vector<Candidate> candidates;
    std::set<std::string> seen;
    for (const auto& item : items) {
        fs::path location = item.shortcut ? item.location : standardised(item.location);
        if ((!item.shortcut && !isNoteFile(location, root)) || !seen.insert(location.string()).second) continue;
        candidates.push_back({std::move(location), item.shortcut});
    }
    // Looking at and reading files touches nothing shared (the cache is only read meanwhile), so
    // a full scan or a build does it on every processor.
    auto examine = [&](std::size_t i) {
        Candidate& c = candidates[i];
        const auto facts = QBSyncFileReader::stat(c.location);
        if (!facts) {
            c.outcome = Candidate::Outcome::missing;
            return;
        }
        if (c.shortcut) {
            auto cached = cache.find(c.location.string());
            if (cached != cache.end() && cached->second.modifiedDate == facts->first && cached->second.fileSize == facts->second) return;
        }
        try {
            c.read = readCounted(c.location);
            c.outcome = Candidate::Outcome::read;
        } catch (const QBSyncError& e) {
            c.outcome = Candidate::Outcome::failed;
            c.error = e.what();
        }
    };
    if (candidates.size() > 16) QBParallelFor(candidates.size(), examine);
    else for (std::size_t i = 0; i < candidates.size(); ++i) examine(i);
    std::vector<QBSyncFileRead> reads;
    for (auto& c : candidates) {
        switch (c.outcome) {
            case Candidate::Outcome::unchanged: break;
            case Candidate::Outcome::missing: {
                std::error_code ec;
                if (!fs::exists(c.location, ec)) removed(c.location, true);
                break;
            }
            case Candidate::Outcome::read: reads.push_back(std::move(*c.read)); break;
            case Candidate::Outcome::failed:
                // Retried on the file's next change or scan.
                QB_LOG_ERROR("sync", "SYNC-READ failed %{public}s: %{public}s", c.location.string().c_str(), c.error.c_str());
                if (unreadable) ++*unreadable;
                break;
        }
    }
    settleIdentities(reads);
    return reads;
}

void QBSyncEngine::State::settleIdentities(std::vector<QBSyncFileRead>& reads) {
    const bool mayWrite = options.mode == QBCollectionMode::quillbook;
    // Adoption: a file without an identity of its own gets one written into its front matter.
    if (mayWrite) {
        for (auto& read : reads) {
            const fs::path location = read.document->fileURL;
            // The write only happens over the bytes that were read. Losing to another writer —
            // often another process adopting the same file this very moment — means reading the
            // file again: it then carries the winner's identity, and nobody adopts it twice.
            if (!read.strict && QBIdentityRepair::keepsForeignIdentity(read.bytes)) {
                QB_LOG_DEBUG("sync", "Left alone %{public}@: its front matter keeps another tool's id or created date",
                            location.filename().string().c_str());
                continue;
            }
            for (int attempt = 0; attempt < 3 && !read.strict; ++attempt) {
                const QBUUID id = QBUUID::random();
                try {
                    // When the note began, as near as the file can tell (it is a new file once
                    // rewritten, so this is asked before).
                    const QBInstant created = QBFileTimes::creationTime(location).value_or(read.document->modifiedDate);
                    const auto adopted = QBIdentityRepair::adopt(read.bytes, id, created);
                    if (adopted && rewrite(read, *adopted))
                        QB_LOG_NOTICE("sync", "Adopted plain .md: %{public}@ → %{public}@", location.filename().string().c_str(),
                                      read.document->id.string().c_str());
                    break;
                } catch (const QBFileError& e) {
                    if (e.kind == QBFileError::Kind::changedSinceRead && attempt < 2) {
                        try {
                            read = readCounted(location);
                            continue;
                        } catch (const std::exception&) {
                        }
                    }
                    QB_LOG_ERROR("sync", "Failed to adopt %{public}@: %{public}@", location.filename().string().c_str(), e.what());
                    break;
                } catch (const std::exception& e) {
                    QB_LOG_ERROR("sync", "Failed to adopt %{public}@: %{public}@", location.filename().string().c_str(), e.what());
                    break;
                }
            }
        }
    }
    // Duplicate ids. Every file carrying the id counts, those of this batch and those the engine
    // already knew (and that still exist); which one keeps it is decided by their paths alone, so
    // that another device seeing the same files decides the same (QBIdentityRepair::keeper).
    std::map<QBUUID, std::vector<std::size_t>> byID;
    for (std::size_t i = 0; i < reads.size(); ++i) byID[reads[i].document->id].push_back(i);
    const fs::path normalRoot = root.lexically_normal();
    auto relativeTo = [&](const fs::path& location) { return location.lexically_normal().lexically_relative(normalRoot); };
    for (auto& [id, indices] : byID) {
        std::vector<fs::path> candidates;  // relative paths
        std::vector<fs::path> locations;
        std::vector<std::optional<std::size_t>> readIndex;  // none: a known file outside this batch
        std::set<std::string> inBatch;
        for (auto i : indices) inBatch.insert(reads[i].document->fileURL.string());
        if (auto known = locationsByID.find(id); known != locationsByID.end()) {
            for (const auto& key : known->second) {
                if (inBatch.count(key)) continue;
                std::error_code ec;
                if (!fs::exists(key, ec)) continue;  // gone: the note was renamed or moved
                candidates.push_back(relativeTo(key));
                locations.emplace_back(key);
                readIndex.push_back(std::nullopt);
            }
        }
        for (auto i : indices) {
            candidates.push_back(relativeTo(reads[i].document->fileURL));
            locations.push_back(reads[i].document->fileURL);
            readIndex.push_back(i);
        }
        if (candidates.size() < 2) continue;
        const std::size_t keep = QBIdentityRepair::keeper(candidates);
        std::vector<std::size_t> losers;
        for (std::size_t k = 0; k < candidates.size(); ++k) {
            if (k == keep) continue;
            if (readIndex[k]) {
                losers.push_back(*readIndex[k]);
                continue;
            }
            // A file this device knew under the id loses it to one that just came (the other
            // device renamed the note while this one edited it): it is read to be rewritten too.
            try {
                auto known = readCounted(locations[k]);
                if (known.document->id != id) continue;
                reads.push_back(std::move(known));
                losers.push_back(reads.size() - 1);
            } catch (const std::exception& e) {
                QB_LOG_ERROR("sync", "SYNC-READ failed %{public}s: %{public}s", locations[k].string().c_str(), e.what());
            }
        }
        if (losers.empty()) continue;
        QB_LOG_NOTICE("sync", "Duplicate UUID %{public}@ — keeping %{public}@, reassigning %d conflict(s)", id.string().c_str(),
                      candidates[keep].filename().string().c_str(), static_cast<int>(losers.size()));
        for (auto i : losers) {
            auto& read = reads[i];
            const fs::path location = read.document->fileURL;
            if (mayWrite && read.strict) {
                const QBUUID fresh = QBIdentityRepair::reassignedID(id, relativeTo(location));
                try {
                    const auto text = QBIdentityRepair::reassign(read.bytes, fresh);
                    if (text && rewrite(read, *text) && read.document->id == fresh) {
                        QB_LOG_NOTICE("sync", "Reassigned %{public}@ → new UUID %{public}@", location.filename().string().c_str(),
                                      fresh.string().c_str());
                        continue;
                    }
                } catch (const std::exception& e) {
                    QB_LOG_ERROR("sync", "Failed to rewrite UUID in %{public}@ (%{public}s)", location.filename().string().c_str(), e.what());
                }
                if (read.document->id != id) continue;  // the file changed under us and carries another id now
            }
            // Not written (a collection we may not write, or the write failed): the index still
            // tells the two apart, and a later gather retries the rewrite.
            giveDerivedIdentity(read);
        }
    }
}

void QBSyncEngine::State::emitIfChanged(const QBSyncFileRead& read, std::int64_t& emitted) {
    const auto document = std::shared_ptr<const QBDocumentFile>(read.document);
    QBDocumentReference reference = QBDocumentReference::from(*document);
    reference.contentDigest = document->fileDigest;
    const std::string key = reference.fileURL.string();
    // The same note reappearing cancels its held removal: a rename or a replace, not a deletion.
    if (auto pending = pendingDeletions.find(reference.id); pending != pendingDeletions.end()) pendingDeletions.erase(pending);
    // A known location of this id whose file is gone: the note moved here.
    if (auto known = locationsByID.find(reference.id); known != locationsByID.end()) {
        std::vector<std::string> gone;
        for (const auto& other : known->second) {
            std::error_code ec;
            if (other != key && !fs::exists(other, ec)) gone.push_back(other);
        }
        for (const auto& other : gone) erase(other);
    }
    auto cached = cache.find(key);
    const bool known = cached != cache.end();
    const char* what = "added";
    int digestDiff = 1, urlDiff = 0, mtimeDiff = 0;
    if (known) {
        digestDiff = cached->second.contentDigest != reference.contentDigest || cached->second.id != reference.id;
        urlDiff = cached->second.fileURL != reference.fileURL;
        mtimeDiff = reference.modifiedDate > cached->second.modifiedDate;
        if (!digestDiff && !urlDiff && !mtimeDiff) {
            put(reference);  // keeps the latest size and date for the next shortcut
            return;
        }
        what = "modified";
    }
    QB_LOG_INFO("sync", "SYNC-YIELD %{public}@ %{public}@ digest=%d url=%d mtime=%d", what, reference.id.string().c_str(), digestDiff,
                urlDiff, mtimeDiff);
    put(reference);
    engine.stream_->yield(known ? QBSyncChange::modified(reference, document) : QBSyncChange::added(reference, document));
    ++emitted;
}

std::int64_t QBSyncEngine::State::processFiles(const std::vector<Item>& items, bool progress) {
    std::int64_t emitted = 0;
    // Read in slices so the progress of a long gather shows while it runs.
    constexpr std::size_t kSlice = 200;
    for (std::size_t start = 0; start < items.size(); start += kSlice) {
        std::vector<Item> slice(items.begin() + static_cast<std::ptrdiff_t>(start),
                                items.begin() + static_cast<std::ptrdiff_t>(std::min(items.size(), start + kSlice)));
        for (const auto& read : readAndIdentify(slice)) emitIfChanged(read, emitted);
        if (progress)
            QBNotificationCenter::shared().post("com.quillbook.initialSyncProgress",
                                                {{"processed", std::min(items.size(), start + kSlice)}, {"total", items.size()}});
    }
    return emitted;
}

void QBSyncEngine::State::removed(const fs::path& rawLocation, bool hold) {
    const fs::path location = standardised(rawLocation);
    std::error_code ec;
    if (fs::exists(location, ec)) return;  // a save in progress can look like a removal for a moment
    const std::string key = location.string();
    auto cached = cache.find(key);
    std::optional<QBUUID> id;
    if (cached != cache.end()) id = cached->second.id;
    erase(key);
    if (hold && id) {
        pendingDeletions[*id].push_back(location);
        const QBUUID noteID = *id;
        timer->after(options.deletionHold, [this, noteID, location] { firePendingDeletion(noteID, location); });
        return;
    }
    engine.stream_->yield(QBSyncChange::deleted(location));
}

void QBSyncEngine::State::firePendingDeletion(const QBUUID& id, const fs::path& location) {
    auto it = pendingDeletions.find(id);
    if (it == pendingDeletions.end()) return;
    auto& list = it->second;
    auto at = std::find(list.begin(), list.end(), location);
    if (at == list.end()) return;
    list.erase(at);
    if (list.empty()) pendingDeletions.erase(it);
    std::error_code ec;
    if (fs::exists(location, ec) || cache.count(location.string())) return;
    engine.stream_->yield(QBSyncChange::deleted(location));
}

bool QBSyncEngine::State::fullScan(bool force, bool progress) {
    const auto now = Clock::now();
    if (!force && lastScanTime && now - *lastScanTime < options.scanInterval) return false;
    lastScanTime = now;
    const auto previous = status;
    status = SyncStatus::syncing();
    const auto files = listNoteFiles(root, root);
    std::vector<Item> items;
    items.reserve(files.size());
    std::set<std::string> listed;
    for (const auto& f : files) {
        items.push_back({f, true});
        listed.insert(f.string());
    }
    processFiles(items, progress);
    std::vector<std::string> missing;
    for (const auto& [key, ref] : cache)
        if (!listed.count(key)) missing.push_back(key);
    for (const auto& key : missing) removed(key, false);
    status = previous.kind == SyncStatus::Kind::syncing ? SyncStatus::idle() : previous;
    return true;
}

void QBSyncEngine::State::requestScan() {
    // A scan asked for inside the interval is not dropped but deferred to its end: the request
    // comes from lost events, and nothing else would find those changes.
    if (fullScan(false)) return;
    if (scanDeferred) return;
    scanDeferred = true;
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(*lastScanTime + options.scanInterval - Clock::now());
    timer->after(std::max(wait, std::chrono::milliseconds(0)) + std::chrono::milliseconds(1), [this] {
        scanDeferred = false;
        if (!fullScan(false)) requestScan();
    });
}

void QBSyncEngine::State::rescanFolder(const fs::path& folder) {
    const fs::path normal = standardised(folder);
    if (normal == root.lexically_normal() || normal == standardised(root)) {
        requestScan();
        return;
    }
    const auto files = listNoteFiles(normal, root);
    std::set<std::string> listed;
    std::vector<Item> items;
    for (const auto& f : files) {
        listed.insert(f.string());
        items.push_back({f, true});
    }
    const std::string prefix = normal.string() + "/";
    std::vector<std::string> missing;
    for (const auto& [key, ref] : cache)
        if (key.compare(0, prefix.size(), prefix) == 0 && !listed.count(key)) missing.push_back(key);
    // A folder renamed away reports its old contents as gone and its new contents as new: hold the
    // removals so the notes move instead of being deleted and added again.
    for (const auto& key : missing) removed(key, true);
    processFiles(items);
}

void QBSyncEngine::State::handleBatch(const QBFileSystemMonitor::Batch& batch) {
    using Kind = QBFileSystemMonitor::FileChange::Kind;
    const auto previous = status;
    status = SyncStatus::syncing();
    // Removals first, so a rename's new name finds the old one held and cancels it.
    for (const auto& change : batch)
        if (change.kind == Kind::deleted && isNoteFile(standardised(change.location), root)) removed(change.location, true);
    for (const auto& change : batch)
        if (change.kind == Kind::rescan) rescanFolder(change.location);
    std::vector<Item> items;
    for (const auto& change : batch)
        if (change.kind == Kind::created || change.kind == Kind::modified) items.push_back({change.location, false});
    processFiles(items);
    status = previous.kind == SyncStatus::Kind::syncing ? SyncStatus::idle() : previous;
}

void QBSyncEngine::State::finishGather() {
    {
        std::lock_guard g(gatherLock);
        initialScanComplete = true;
    }
    gatherDone.notify_all();
}

void QBSyncEngine::State::startMonitoring() {
    if (monitor) return;
    monitor = std::make_unique<QBFileSystemMonitor>(
        root, std::set<std::string>{"md"}, QBFileSystemMonitor::collectionHiddenDirs(),
        [this](const QBFileSystemMonitor::Batch& batch) { handleBatch(batch); },
        [actor = engine.actor_.get()](std::function<void()> job) { actor->async(std::move(job)); }, options.monitorLatency);
    if (!monitor->start()) QB_LOG_ERROR("sync", "File monitor could not start on %{public}s; scans still find changes", root.string().c_str());
    bool gathered;
    {
        std::lock_guard g(gatherLock);
        gathered = initialScanComplete;
    }
    if (!gathered) {
        fullScan(true, true);
        finishGather();
    }
}

void QBSyncEngine::State::stopMonitoring() {
    if (monitor) monitor->stop();
    monitor.reset();
}

// ---- engine ----

QBSyncEngine::QBSyncEngine(fs::path root, std::shared_ptr<QBIndexStore> store, Options options)
    : root_(standardised(root)),
      store_(std::move(store)),
      terms_(QBProjectTerms::of(root_)),
      options_(options),
      stream_(std::make_shared<QBSyncChangeStream>()) {
    actor_ = std::make_unique<QBSerialExecutor>("com.quillbook.syncengine");
    state_ = std::make_unique<State>(*this);
    state_->timer = std::make_unique<QBSyncTimer>(*actor_);
}

QBSyncEngine::~QBSyncEngine() {
    stopMonitoring();
    state_->timer->stop();
    actor_.reset();  // finishes what is queued while the state is still there
}

SyncStatus QBSyncEngine::status() {
    return actor_->sync([this] { return state_->status; });
}

void QBSyncEngine::startMonitoring() {
    actor_->sync([this] { state_->startMonitoring(); });
}

void QBSyncEngine::stopMonitoring() {
    actor_->sync([this] { state_->stopMonitoring(); });
    stream_->finish();
}

void QBSyncEngine::waitForInitialGather() {
    std::unique_lock g(state_->gatherLock);
    state_->gatherDone.wait(g, [this] { return state_->initialScanComplete; });
}

void QBSyncEngine::seed(const std::vector<QBDocumentReference>& references) {
    actor_->sync([&] {
        for (const auto& r : references) {
            QBDocumentReference ref = r;
            ref.fileURL = standardised(ref.fileURL);
            state_->put(ref);
        }
    });
}

bool QBSyncEngine::rescanWhenDue() {
    return actor_->sync([this] {
        bool gathered;
        {
            std::lock_guard g(state_->gatherLock);
            gathered = state_->initialScanComplete;
        }
        return gathered && state_->fullScan(false);
    });
}

QBSyncFileRead QBSyncEngine::parse(const fs::path& location) {
    ++contentReads_;
    return QBSyncFileReader::read(standardised(location), root_);
}

void QBSyncEngine::deleteDocument(const fs::path& at) {
    std::error_code ec;
    if (!fs::remove(at, ec) && ec)
        throw QBSyncError::writeFailed(at, {kQBAtomicFileErrorDomain, ec.value(), "“" + at.filename().string() + "” could not be deleted: " + ec.message()});
}

void QBSyncEngine::moveDocument(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::create_directories(to.parent_path(), ec);
    if (int err = QBFileMove::renameNoReplace(from, to); err == EEXIST)
        throw QBSyncError::writeFailed(to, {kQBAtomicFileErrorDomain, static_cast<int>(QBFileError::Kind::alreadyExists),
                                            "“" + to.filename().string() + "” already exists; nothing was moved"});
    else if (err)
        throw QBSyncError::writeFailed(from, {kQBAtomicFileErrorDomain, err,
                                              "“" + from.filename().string() + "” could not be moved: " + std::strerror(err)});
}

void QBSyncEngine::waitUntilIdle() { actor_->waitUntilIdle(); }

std::vector<QBDocumentReference> QBSyncEngine::cachedReferences() {
    return actor_->sync([this] {
        std::vector<QBDocumentReference> out;
        for (const auto& [key, ref] : state_->cache) out.push_back(ref);
        return out;
    });
}

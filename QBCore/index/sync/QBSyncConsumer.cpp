#include "QBCore/index/sync/QBSyncConsumer.hpp"

#include "QBCore/index/indexing/QBFileDigestAdoption.hpp"
#include "QBCore/index/indexing/QBNoteIndexing.hpp"
#include "QBCore/index/indexing/QBNoteRowSync.hpp"
#include "QBCore/index/sync/QBOwnFileContent.hpp"
#include "QBCore/index/sync/QBOwnFileWrites.hpp"
#include "QBCore/index/sync/QBSyncFileReader.hpp"
#include "QBCore/notefile/QBSyncError.hpp"
#include "QBCore/platform/QBExecutor.hpp"
#include "QBCore/platform/QBLog.hpp"
#include "QBCore/platform/QBNotificationCenter.hpp"
#include "QBCore/platform/QBParallel.hpp"

#include <thread>

namespace fs = std::filesystem;

const char* QBSyncConsumer::name(Outcome outcome) {
    switch (outcome) {
        case Outcome::inserted: return "inserted";
        case Outcome::updated: return "updated";
        case Outcome::renamed: return "renamed";
        case Outcome::unchanged: return "unchanged";
        case Outcome::touched: return "touched";
        case Outcome::echo: return "echo";
        case Outcome::deleted: return "deleted";
        case Outcome::ignored: return "ignored";
    }
    return "?";
}

QBSyncConsumer::QBSyncConsumer(fs::path root, std::shared_ptr<QBIndexStore> store)
    : root_(std::move(root)), store_(std::move(store)), terms_(QBProjectTerms::of(root_)), context_(store_->newContext()) {
    // A bulk apply looks up titles and link keys all over the store: with SQLite's small default
    // cache it read the same index pages from the file again and again. The cache only grows
    // as far as the work needs it.
    context_->database().exec("PRAGMA cache_size=-32768");
}

void QBSyncConsumer::start(QBSyncChangeStream& stream) {
    stream.setOnAvailable([this, &stream] { QBMainExecutor::shared().async([this, &stream] { drain(stream); }); });
}

std::size_t QBSyncConsumer::drain(QBSyncChangeStream& stream) {
    std::size_t n = 0;
    std::vector<QBSyncChange> waiting;
    for (;;) {
        waiting.clear();
        while (waiting.size() < kBatchLimit)
            if (auto change = stream.next()) waiting.push_back(std::move(*change));
            else break;
        if (waiting.empty()) return n;
        if (waiting.size() < kBatchThreshold) {
            for (const auto& change : waiting) applyAlone(change);
        } else {
            applyBatch(waiting);
        }
        n += waiting.size();
    }
}

void QBSyncConsumer::applyAlone(const QBSyncChange& change) {
    Outcome outcome;
    try {
        outcome = apply(change);
    } catch (const std::exception& e) {
        // The file stays as it is; its next change or scan brings it in.
        QB_LOG_ERROR("sync", "SYNC-APPLY failed for %{public}s: %{public}s", change.location.string().c_str(), e.what());
        outcome = Outcome::ignored;
    }
    if (observer_) observer_(change, outcome);
}

void QBSyncConsumer::applyBatch(const std::vector<QBSyncChange>& changes) {
    auto& c = *context_;
    const QBInstant now = QBNow();
    // Work out what the bodies give the index on every processor first. A file whose bytes are
    // those already indexed at its place needs none of it (a touch, a checkout of the same text).
    std::vector<std::optional<QBNoteIndexing::Extracted>> prepared(changes.size());
    std::vector<std::size_t> needed;
    {
        auto q = c.database().prepared("SELECT fileDigest FROM QBNote WHERE fileURL=?1");
        for (std::size_t i = 0; i < changes.size(); ++i) {
            const auto& change = changes[i];
            if (change.kind == QBSyncChange::Kind::deleted || !change.document) continue;
            q->reset();
            q->bind(1, change.reference.fileURL.string());
            if (q->step() && q->optionalText(0) == std::optional<std::string>(change.reference.contentDigest)) continue;
            needed.push_back(i);
        }
    }
    const QBNoteIndexing::Collection collection{root_, terms_->snapshot()};
    QBParallelFor(needed.size(), [&](std::size_t k) {
        const std::size_t i = needed[k];
        prepared[i] = QBNoteRowSync::prepare(*changes[i].document, collection, now);
    });

    // One transaction for the lot. Should any change fail, the lot is undone and every change
    // applied on its own, so one bad file holds up nobody else.
    std::vector<Outcome> outcomes;
    outcomes.reserve(changes.size());
    try {
        deferred_.emplace();
        QBTagLookup::Cache tags;
        c.performWrite([&] {
            for (std::size_t i = 0; i < changes.size(); ++i) {
                const auto& change = changes[i];
                outcomes.push_back(change.kind == QBSyncChange::Kind::deleted
                                       ? applyDeletion(change)
                                       : applyFile(change, prepared[i] ? &*prepared[i] : nullptr, now, &tags));
            }
        });
    } catch (const std::exception& e) {
        QB_LOG_NOTICE("sync", "SYNC-APPLY batch of %d changes failed (%{public}s); applying them one by one",
                      static_cast<int>(changes.size()), e.what());
        deferred_.reset();
        replaced_.clear();
        for (const auto& change : changes) applyAlone(change);
        return;
    }
    handOverReplaced();
    // Told only once the rows are committed, so whoever is told reads them.
    auto posts = std::move(*deferred_);
    deferred_.reset();
    for (auto& [name, info] : posts) QBNotificationCenter::shared().post(name, std::move(info));
    if (observer_)
        for (std::size_t i = 0; i < changes.size(); ++i) observer_(changes[i], outcomes[i]);
}

void QBSyncConsumer::post(std::string name, nlohmann::json info) {
    if (deferred_) deferred_->emplace_back(std::move(name), std::move(info));
    else QBNotificationCenter::shared().post(std::move(name), std::move(info));
}

void QBSyncConsumer::noteReplaced(const QBNote& row) {
    if (!keeper_) return;
    replaced_.push_back({row.id, row.title, row.text, context_->tasksForNote(row.rowID)});
}

void QBSyncConsumer::handOverReplaced() {
    if (replaced_.empty()) return;
    auto texts = std::move(replaced_);
    replaced_.clear();
    const int count = static_cast<int>(texts.size());
    try {
        keeper_(std::move(texts));
    } catch (const std::exception& e) {
        QB_LOG_ERROR("sync", "SYNC-APPLY could not keep %d replaced texts: %{public}s", count, e.what());
    }
}

QBSyncConsumer::Outcome QBSyncConsumer::apply(const QBSyncChange& change) {
    Outcome outcome;
    try {
        outcome = change.kind == QBSyncChange::Kind::deleted ? applyDeletion(change) : applyFile(change, nullptr, QBNow(), nullptr);
    } catch (...) {
        replaced_.clear();  // the write was undone: the row still holds its text
        throw;
    }
    handOverReplaced();
    return outcome;
}

QBSyncConsumer::Outcome QBSyncConsumer::applyFile(const QBSyncChange& change, QBNoteIndexing::Extracted* extracted, QBInstant now,
                                                  QBTagLookup::Cache* tags) {
    const QBDocumentReference& reference = change.reference;
    const fs::path location = reference.fileURL;
    // Our own write to this file may still be under way.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (QBOwnFileWrites::shared().isWriting(location) && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));

    auto& c = *context_;
    if (QBOwnFileContent::shared().consumeEcho(location, reference.contentDigest)) {
        bool adopted = false;
        c.joinWrite([&] { adopted = QBFileDigestAdoption::adopt(c, reference); });
        if (adopted) return Outcome::echo;
        // No row holds this file under that id yet (we gave the file a new identity): index it.
    }

    std::shared_ptr<const QBDocumentFile> document = change.document;
    if (!document) {
        ++contentReads_;
        document = QBSyncFileReader::read(location, root_).document;
    }

    // The lookup and the write are one transaction: another process applying the same file at
    // the same moment then finds the row this one inserted, instead of inserting a second.
    bool inserting = false, moved = false, current = false, touched = false;
    QBNote target;
    QBNoteRowSync::Result result;
    c.joinWrite([&] {
        std::optional<QBNote> row;
        const std::string here = location.string();
        auto rows = c.notes(reference.id);
        for (auto& r : rows)
            if (r.fileURL == here) row = r;
        if (!row) {
            // The same note at a location whose file is gone: renamed or moved. A row whose file
            // is still there belongs to that file; this one is a copy and gets a row of its own.
            for (auto& r : rows) {
                std::error_code ec;
                if (!r.fileURL || !fs::exists(*r.fileURL, ec)) {
                    row = r;
                    moved = true;
                    break;
                }
            }
        }
        if (!row) row = c.noteAtFileURL(here);  // the file took a new identity
        if (row && !moved && row->id == reference.id && QBNoteRowSync::isRowCurrent(*row, reference)) {
            if (!row->fileDigest && !reference.contentDigest.empty()) {
                row->fileDigest = reference.contentDigest;
                c.update(*row);
            }
            current = true;
            return;
        }
        // The same bytes at the same place (a touch, a checkout or a sync tool's first pass that
        // rewrote identical content): everything the row holds still stands but the file's date.
        if (row && !moved && row->id == reference.id && row->fileURL == here && row->fileDigest &&
            !reference.contentDigest.empty() && *row->fileDigest == reference.contentDigest) {
            row->setModifiedDate(reference.modifiedDate);
            row->size = reference.fileSize;
            c.update(*row);
            touched = true;
            return;
        }
        inserting = !row;
        if (row && row->text != document->text) noteReplaced(*row);
        target = row.value_or(QBNote{});
        target.rowID = row ? row->rowID : 0;
        const std::string oldTitle = row ? row->title : std::string();
        QBNoteIndexing::LinkPass links(c, false);
        result = QBNoteRowSync::apply(c, target, *document, {root_, terms_->snapshot()}, links, now, tags, extracted);
        // Links elsewhere that name this note (by its new title or its old one) may now mean it,
        // or no longer mean it.
        if (inserting || oldTitle != target.title || result.changes.trashedChanged) {
            std::vector<std::string> titles{target.title};
            if (!oldTitle.empty() && oldTitle != target.title) titles.push_back(oldTitle);
            links.reresolve(titles, target.id);
        }
    });
    if (current) return Outcome::unchanged;
    if (touched) return Outcome::touched;
    const nlohmann::json info{{"noteID", target.id.string()}};
    if (result.changes.trashedChanged) post("com.quillbook.noteRemotelyTrashed", info);
    if (result.changes.statusBecameArchived) post("com.quillbook.noteRemotelyArchived", info);
    if (result.tasksChanged) post("com.quillbook.tasksChanged", info);
    if (result.links.changed) {
        nlohmann::json targets = nlohmann::json::array();
        for (const auto& t : result.links.targets) targets.push_back(t.string());
        post("com.quillbook.linkRowsChanged",
             {{"noteID", target.id.string()}, {"linksChanged", result.links.linksChanged}, {"targets", targets}});
    }
    if (inserting) return Outcome::inserted;
    if (moved) return Outcome::renamed;
    return result.changes.anyChanged || result.tasksChanged || result.tagsChanged || result.links.changed ? Outcome::updated
                                                                                                          : Outcome::unchanged;
}

QBSyncConsumer::Outcome QBSyncConsumer::applyDeletion(const QBSyncChange& change) {
    std::error_code ec;
    // A file is there again: whatever it is, its own event indexes it; deleting would only
    // lose the row's identity.
    if (fs::exists(change.location, ec)) return Outcome::ignored;
    auto& c = *context_;
    std::optional<QBNote> row;
    c.joinWrite([&] {
        row = c.noteAtFileURL(change.location.string());
        if (!row) return;
        noteReplaced(*row);
        c.deleteNote(row->rowID);
        QBNoteIndexing::LinkPass(c, false).reresolve({row->title}, row->id);
    });
    if (!row) return Outcome::ignored;
    post("com.quillbook.noteRemotelyDeleted", {{"noteID", row->id.string()}});
    return Outcome::deleted;
}

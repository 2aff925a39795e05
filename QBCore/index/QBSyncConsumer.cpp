#include "QBCore/index/QBSyncConsumer.hpp"

#include "QBCore/index/QBFileDigestAdoption.hpp"
#include "QBCore/index/QBNoteIndexing.hpp"
#include "QBCore/index/QBNoteRowSync.hpp"
#include "QBCore/index/QBOwnFileContent.hpp"
#include "QBCore/index/QBOwnFileWrites.hpp"
#include "QBCore/index/QBSyncFileReader.hpp"
#include "QBCore/notefile/QBSyncError.hpp"
#include "QBCore/platform/QBExecutor.hpp"
#include "QBCore/platform/QBLog.hpp"
#include "QBCore/platform/QBNotificationCenter.hpp"

#include <thread>

namespace fs = std::filesystem;

const char* QBSyncConsumer::name(Outcome outcome) {
    switch (outcome) {
        case Outcome::inserted: return "inserted";
        case Outcome::updated: return "updated";
        case Outcome::renamed: return "renamed";
        case Outcome::unchanged: return "unchanged";
        case Outcome::echo: return "echo";
        case Outcome::deleted: return "deleted";
        case Outcome::ignored: return "ignored";
    }
    return "?";
}

QBSyncConsumer::QBSyncConsumer(fs::path root, std::shared_ptr<QBIndexStore> store)
    : root_(std::move(root)), store_(std::move(store)), context_(store_->newContext()) {}

void QBSyncConsumer::start(QBSyncChangeStream& stream) {
    stream.setOnAvailable([this, &stream] { QBMainExecutor::shared().async([this, &stream] { drain(stream); }); });
}

std::size_t QBSyncConsumer::drain(QBSyncChangeStream& stream) {
    std::size_t n = 0;
    while (auto change = stream.next()) {
        Outcome outcome;
        try {
            outcome = apply(*change);
        } catch (const std::exception& e) {
            // The file stays as it is; its next change or scan brings it in.
            QB_LOG_ERROR("sync", "SYNC-APPLY failed for %{public}s: %{public}s", change->location.string().c_str(), e.what());
            outcome = Outcome::ignored;
        }
        ++n;
        if (observer_) observer_(*change, outcome);
    }
    return n;
}

QBSyncConsumer::Outcome QBSyncConsumer::apply(const QBSyncChange& change) {
    return change.kind == QBSyncChange::Kind::deleted ? applyDeletion(change) : applyFile(change);
}

QBSyncConsumer::Outcome QBSyncConsumer::applyFile(const QBSyncChange& change) {
    const QBDocumentReference& reference = change.reference;
    const fs::path location = reference.fileURL;
    // Our own write to this file may still be under way.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (QBOwnFileWrites::shared().isWriting(location) && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));

    auto& c = *context_;
    if (QBOwnFileContent::shared().consumeEcho(location, reference.contentDigest)) {
        bool adopted = false;
        c.performWrite([&] { adopted = QBFileDigestAdoption::adopt(c, reference); });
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
    bool inserting = false, moved = false, current = false;
    QBNote target;
    QBNoteRowSync::Result result;
    c.performWrite([&] {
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
        inserting = !row;
        target = row.value_or(QBNote{});
        target.rowID = row ? row->rowID : 0;
        const std::string oldTitle = row ? row->title : std::string();
        QBNoteIndexing::LinkPass links(c, false);
        result = QBNoteRowSync::apply(c, target, *document, root_, links);
        // Links elsewhere that name this note (by its new title or its old one) may now mean it,
        // or no longer mean it.
        if (inserting || oldTitle != target.title || result.changes.trashedChanged) {
            std::vector<std::string> titles{target.title};
            if (!oldTitle.empty() && oldTitle != target.title) titles.push_back(oldTitle);
            links.reresolve(titles, target.id);
        }
    });
    if (current) return Outcome::unchanged;
    auto& center = QBNotificationCenter::shared();
    const nlohmann::json info{{"noteID", target.id.string()}};
    if (result.changes.trashedChanged) center.post("com.quillbook.noteRemotelyTrashed", info);
    if (result.changes.statusBecameArchived) center.post("com.quillbook.noteRemotelyArchived", info);
    if (result.tasksChanged) center.post("com.quillbook.tasksChanged", info);
    if (result.links.changed) {
        nlohmann::json targets = nlohmann::json::array();
        for (const auto& t : result.links.targets) targets.push_back(t.string());
        center.post("com.quillbook.linkRowsChanged",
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
    c.performWrite([&] {
        row = c.noteAtFileURL(change.location.string());
        if (!row) return;
        c.deleteNote(row->rowID);
        QBNoteIndexing::LinkPass(c, false).reresolve({row->title}, row->id);
    });
    if (!row) return Outcome::ignored;
    QBNotificationCenter::shared().post("com.quillbook.noteRemotelyDeleted", {{"noteID", row->id.string()}});
    return Outcome::deleted;
}

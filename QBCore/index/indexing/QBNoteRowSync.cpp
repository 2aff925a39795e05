#include "QBCore/index/indexing/QBNoteRowSync.hpp"

#include "QBCore/platform/QBCollectionFolders.hpp"
#include "QBCore/index/indexing/QBDeferredNote.hpp"
#include "QBCore/index/indexing/QBFileDigestAdoption.hpp"
#include "QBCore/index/lookup/QBTagLookup.hpp"
#include "QBCore/index/indexing/QBTaskCacheSync.hpp"
#include "QBCore/platform/QBLog.hpp"
#include "QBCore/platform/QBISO8601.hpp"

#include <algorithm>

namespace fs = std::filesystem;

namespace {

// The folders between the root and the file, as "/a/b/" (just "/" for a file in the root); the
// whole parent path when the file is not below the root. Plain string work: this runs for every
// file of a build.
std::string foldersBelowRoot(const fs::path& location, const fs::path& root) {
    const std::string& l = location.native();
    std::string r = root.native();
    while (r.size() > 1 && r.back() == '/') r.pop_back();
    std::string_view rel = l;
    if (l.size() > r.size() && l.compare(0, r.size(), r) == 0 && l[r.size()] == '/') rel.remove_prefix(r.size());
    const std::size_t lastSlash = rel.rfind('/');
    if (lastSlash == std::string_view::npos) return "/";
    std::string out(rel.substr(0, lastSlash + 1));
    if (out.front() != '/') out.insert(out.begin(), '/');
    return out;
}

std::int64_t countLines(const std::string& text) {
    if (text.empty()) return 0;
    return static_cast<std::int64_t>(std::count(text.begin(), text.end(), '\n')) + 1;
}

template <class T>
bool assign(T& field, const T& value) {
    if (field == value) return false;
    field = value;
    return true;
}

// "/name/": a folder of that name somewhere in foldersBelowRoot()'s answer.
std::string asFolderComponent(std::string_view name) { return "/" + std::string(name) + "/"; }

}  // namespace

bool QBNoteRowSync::isRowCurrent(const QBNote& row, const QBDocumentReference& reference) {
    if (row.modifiedDate != reference.modifiedDate) return false;
    const std::optional<std::string> location =
        reference.fileURL.empty() ? std::nullopt : std::optional<std::string>(reference.fileURL.string());
    if (row.fileURL != location) return false;
    if (row.fileDigest && !reference.contentDigest.empty() && *row.fileDigest != reference.contentDigest) return false;
    return true;
}

bool QBNoteRowSync::isInTrash(const fs::path& location, const fs::path& root) {
    static const std::string trash = asFolderComponent(QBCollectionFolders::trash);
    return foldersBelowRoot(location, root).find(trash) != std::string::npos;
}

std::optional<QBInstant> QBNoteRowSync::dailyDateFromName(const fs::path& location, const fs::path& root) {
    static const std::string daily = asFolderComponent(QBCollectionFolders::daily);
    if (foldersBelowRoot(location, root).find(daily) == std::string::npos) return std::nullopt;
    const auto day = QBISO8601::parseCompactDay(location.stem().string());
    if (!day) return std::nullopt;
    return QBInstant(std::chrono::sys_days{*day});
}

QBNoteIndexing::Extracted QBNoteRowSync::prepare(const QBDocumentFile& file, const QBNoteIndexing::Collection& collection, QBInstant now) {
    auto out = QBNoteIndexing::extractAll(file.text, collection, now);
    out.taskIDs = QBTaskCacheSync::identities(file.id, file.text, file.taskEntries, out.extraction.tasks, collection.projectKeywords());
    return out;
}

QBNoteRowSync::Result QBNoteRowSync::apply(QBIndexContext& context, QBNote& row, const QBDocumentFile& file,
                                           const QBNoteIndexing::Collection& collection,
                                           QBNoteIndexing::LinkPass& links, QBInstant now, QBTagLookup::Cache* tags,
                                           QBNoteIndexing::Extracted* extracted) {
    Result result;
    const bool inserting = row.rowID == 0;
    if (inserting) {
        row.id = file.id;
        row.title = file.title;
        row.fileURL = file.fileURL.string();
        row.creationDate = file.createdDate.value_or(file.modifiedDate);
        row.setModifiedDate(file.modifiedDate);
        context.insert(row);
    }
    QBNoteIndexing::Extracted own;
    if (!extracted) {
        own = prepare(file, collection, now);
        extracted = &own;
    }
    const QBNoteExtraction& extraction = extracted->extraction;
    bool changed = inserting;
    changed |= assign(row.id, file.id);

    // Fields in their fixed order.
    changed |= assign(row.title, file.title);
    changed |= assign(row.fileURL, std::optional<std::string>(file.fileURL.string()));
    // Link rows are compared with the text they were written against (they read their lines
    // from it).
    std::optional<std::string> previousText;
    if (row.text != file.text) {
        previousText = std::move(row.text);
        row.text = file.text;
        result.textChanged = true;
    }
    changed |= result.textChanged;
    const bool trashed = isInTrash(file.fileURL, collection.root);
    if (row.isTrashed != trashed) {
        row.isTrashed = trashed;
        result.changes.trashedChanged = true;
        result.changes.newTrashedValue = trashed;
        changed = true;
    }
    changed |= assign(row.isFavourite, file.isFavourite);
    changed |= assign(row.isBook, file.isBook);
    std::optional<std::string> status;
    if (file.isArchived) status = "archived";
    else if (auto it = file.userProperties.find("status"); it != file.userProperties.end()) status = it->second;
    const bool wasArchived = row.status == std::optional<std::string>("archived");
    if (assign(row.status, status)) {
        changed = true;
        result.changes.statusBecameArchived = !wasArchived && status == std::optional<std::string>("archived");
    }
    const std::string propertiesBefore = row.userPropertiesJSON, ranksBefore = row.tagRanksJSON;
    row.setUserProperties(file.userProperties);
    row.setTagRanks(file.tagRanks);
    changed |= row.userPropertiesJSON != propertiesBefore || row.tagRanksJSON != ranksBefore;
    std::optional<QBInstant> daily = file.dailyDate ? std::optional<QBInstant>(QBInstant(*file.dailyDate)) : dailyDateFromName(file.fileURL, collection.root);
    changed |= assign(row.dailyDate, daily);
    if (file.createdDate) changed |= assign(row.creationDate, *file.createdDate);
    if (file.contentHash) changed |= assign(row.contentHash, *file.contentHash);
    changed |= assign(row.activeTaskCount, static_cast<std::int64_t>(extraction.activeTaskCount));
    changed |= assign(row.doneTaskCount, static_cast<std::int64_t>(extraction.doneTaskCount));
    changed |= assign(row.overdueTaskCount, static_cast<std::int64_t>(extraction.overdueTaskCount));
    changed |= assign(row.hasActiveTasks, extraction.hasActiveTasks);
    changed |= assign(row.imageAttachments, extraction.imageAttachments);
    changed |= assign(row.lineCount, countLines(file.text));
    changed |= assign(row.size, file.fileSize);

    const bool later = file.modifiedDate > row.modifiedDate;
    // A row never filled from its file (a build's skeleton) had no body to change.
    const bool firstRead = inserting || !row.fileDigest;
    if (result.textChanged && !later && !firstRead) {
        result.mtimeWedge = true;
        QB_LOG_NOTICE("sync", "MTIME-WEDGE: body changed but mtime did not advance — note %{public}@ incoming %{public}@ cached %{public}@",
                      row.id.string().c_str(), QBISO8601::format(file.modifiedDate).c_str(), QBISO8601::format(row.modifiedDate).c_str());
    }
    if ((file.modifiedDate != row.modifiedDate && later) || changed) {
        if (row.modifiedDate != file.modifiedDate) {
            row.setModifiedDate(file.modifiedDate);
            changed = true;
        }
    }
    changed |= assign(row.fileDigest, std::optional<std::string>(file.fileDigest));
    result.changes.anyChanged = changed;
    if (changed) context.update(row);

    // Relations.
    const auto task = QBTaskCacheSync::sync(context, row.rowID, row.id, file.text, extraction.tasks, file.taskEntries, file.userProperties,
                                            collection.projectKeywords(), extracted->taskIDs ? &*extracted->taskIDs : nullptr);
    result.tasksChanged = task.changed;

    auto current = context.tagsForNote(row.rowID);
    for (const auto& tag : current)
        if (!extraction.tags.count(tag.text)) {
            context.removeTag(tag.rowID, row.rowID);
            result.tagsChanged = true;
        }
    for (const auto& text : extraction.tags) {
        if (std::any_of(current.begin(), current.end(), [&](const QBTag& t) { return t.text == text; })) continue;
        auto tag = tags ? tags->find(text, context) : QBTagLookup::find(text, context);
        if (!tag) {
            QBTag made;
            made.text = text;
            made.createdDate = now;
            context.insert(made);
            tag = made;
            if (tags) tags->remember(made);
        }
        context.addTag(tag->rowID, row.rowID);
        result.tagsChanged = true;
    }
    result.links = links.apply(row, std::move(extracted->links),
                               previousText ? std::optional<std::string_view>(*previousText) : std::nullopt);
    return result;
}

bool QBFileDigestAdoption::adopt(QBIndexContext& context, const QBDocumentReference& reference) {
    for (auto row : context.notes(reference.id)) {
        if (row.fileURL != std::optional<std::string>(reference.fileURL.string())) continue;
        row.fileDigest = reference.contentDigest;
        row.size = reference.fileSize;
        row.setModifiedDate(reference.modifiedDate);
        context.update(row);
        return true;
    }
    return false;
}

std::vector<QBNote> QBDeferredNote::skeletons(QBIndexContext& context, const std::set<QBUUID>& noteIDs) {
    std::vector<QBNote> out;
    for (const auto& id : noteIDs)
        for (auto& row : context.notes(id))
            if (!row.fileDigest) out.push_back(std::move(row));
    return out;
}

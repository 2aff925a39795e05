#include "QBCore/index/lookup/QBIndexListing.hpp"

#include "QBCore/index/lookup/QBLinkTitleMatches.hpp"
#include "QBCore/index/store/QBTitleKey.hpp"
#include "QBCore/notefile/QBTagTreeCounts.hpp"
#include "QBCore/notefile/QBTaskDue.hpp"
#include "QBCore/platform/QBDateFormat.hpp"
#include "QBCore/platform/QBUnicode.hpp"

#include <algorithm>
#include <set>

namespace {

bool tagIsAtOrUnder(std::string_view tag, std::string_view path) {
    return tag == path || (tag.size() > path.size() && tag.starts_with(path) && tag[path.size()] == '/');
}

// Stored tags keep the form their file had; a tag typed on the command line is compared in NFC.
std::string normalTag(std::string_view tag) { return QBUnicode::nfc(tag); }

}  // namespace

std::vector<QBNote> QBIndexListing::notes(QBIndexContext& context, const NotesQuery& query) {
    std::vector<QBNote> out;
    if (query.tag) {
        std::string wanted = normalTag(*query.tag);
        std::set<QBRowID> seen;
        for (const auto& tag : context.allTags()) {
            if (!tagIsAtOrUnder(normalTag(tag.text), wanted)) continue;
            for (auto& note : context.notesWithTag(tag.rowID))
                if (!note.isTrashed && seen.insert(note.rowID).second) out.push_back(std::move(note));
        }
    } else {
        // A list shows no text, and the text is most of every row: read without it, the app's
        // first page over 10,000 notes no longer copies the whole collection. Sorted below.
        QBIndexContext::NoteScan scan;
        scan.withText = false;
        out = context.scanNotes(scan);
    }
    switch (query.sort) {
    case NoteSort::modified:
        std::stable_sort(out.begin(), out.end(), [](const QBNote& a, const QBNote& b) {
            return a.sortModifiedDate != b.sortModifiedDate ? a.sortModifiedDate > b.sortModifiedDate : a.rowID > b.rowID;
        });
        break;
    case NoteSort::created:
        std::stable_sort(out.begin(), out.end(), [](const QBNote& a, const QBNote& b) {
            return a.creationDate != b.creationDate ? a.creationDate > b.creationDate : a.rowID > b.rowID;
        });
        break;
    case NoteSort::title: {
        std::vector<std::pair<std::string, QBNote>> keyed;
        for (auto& n : out) keyed.emplace_back(QBTitleKey::key(n.title), std::move(n));
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
            return a.first != b.first ? a.first < b.first : a.second.rowID < b.second.rowID;
        });
        out.clear();
        for (auto& [key, n] : keyed) out.push_back(std::move(n));
        break;
    }
    }
    if (query.limit && *query.limit >= 0 && static_cast<std::size_t>(*query.limit) < out.size())
        out.resize(static_cast<std::size_t>(*query.limit));
    return out;
}

QBIndexListing::NotesPage QBIndexListing::notesPage(QBIndexContext& context, const NotesQuery& query, std::int64_t offset) {
    const std::int64_t limit = query.limit && *query.limit >= 0 ? *query.limit : -1;
    offset = std::max<std::int64_t>(0, offset);
    if (!query.tag) {
        using Order = QBIndexContext::NoteOrder;
        const Order order = query.sort == NoteSort::title ? Order::title : query.sort == NoteSort::created ? Order::created : Order::modified;
        return {context.notePage(order, limit, offset), context.countNotesOutsideTrash()};
    }
    NotesQuery all = query;
    all.limit.reset();
    auto rows = notes(context, all);
    NotesPage page;
    page.total = static_cast<std::int64_t>(rows.size());
    const std::size_t from = std::min(rows.size(), static_cast<std::size_t>(offset));
    const std::size_t to = limit < 0 ? rows.size() : std::min(rows.size(), from + static_cast<std::size_t>(limit));
    page.notes.assign(std::make_move_iterator(rows.begin() + static_cast<std::ptrdiff_t>(from)),
                      std::make_move_iterator(rows.begin() + static_cast<std::ptrdiff_t>(to)));
    return page;
}

std::vector<QBNoteSearchHit> QBIndexListing::search(QBIndexContext& context, std::string_view text, int limit) {
    // Asked for more than shown, so trashed notes do not eat into the limit.
    auto hits = context.search(text, limit * 2 + 10);
    std::vector<QBNoteSearchHit> out;
    for (auto& hit : hits) {
        auto note = context.note(hit.rowID);
        if (!note || note->isTrashed) continue;
        out.push_back(std::move(hit));
        if (static_cast<int>(out.size()) == limit) break;
    }
    return out;
}

std::vector<QBIndexListing::TagCount> QBIndexListing::tags(QBIndexContext& context) {
    std::vector<TagCount> out;
    for (auto& tag : context.allTags()) {
        std::int64_t count = 0;
        for (const auto& note : context.notesWithTag(tag.rowID))
            if (!note.isTrashed) ++count;
        if (count > 0) out.push_back({std::move(tag), count});
    }
    std::stable_sort(out.begin(), out.end(), [](const TagCount& a, const TagCount& b) { return a.tag.text < b.tag.text; });
    return out;
}

std::map<std::string, std::int64_t> QBIndexListing::tagTree(QBIndexContext& context) {
    // (note, tag) pairs straight from the index: going tag by tag through its notes read every
    // tagged note's whole row, text included, once per tag it carries.
    std::map<QBRowID, std::set<std::string>> tagsByNote;
    for (const auto& [note, text] : context.scanTagTexts(QBIndexContext::NoteScan{})) tagsByNote[note].insert(normalTag(text));
    std::vector<std::set<std::string>> perNote;
    perNote.reserve(tagsByNote.size());
    for (auto& [note, tags] : tagsByNote) perNote.push_back(std::move(tags));
    std::map<std::string, std::int64_t> out;
    for (const auto& [path, count] : QBTagTreeCounts::count(perNote)) out.emplace(path, count);
    return out;
}

std::vector<QBIndexListing::TaskRow> QBIndexListing::tasks(QBIndexContext& context, const TasksQuery& query,
                                                           QBInstant now, const std::string& zoneID) {
    using std::chrono::days;
    const auto today = QBDateFormat::localDay(now, zoneID);
    const std::optional<std::string> project = query.project ? std::optional(QBTitleKey::key(*query.project)) : std::nullopt;
    const std::optional<std::string> wantedContext = query.context ? std::optional(QBTitleKey::key(*query.context)) : std::nullopt;

    std::vector<TaskRow> out;
    for (const auto& note : context.allNotes()) {
        if (note.isTrashed) continue;
        for (auto& task : context.tasksForNote(note.rowID)) {
            std::optional<std::chrono::local_days> due;
            if (task.dateDue) due = QBDateFormat::localDay(*task.dateDue, zoneID);
            bool keep = true;
            switch (query.filter) {
            case TaskFilter::all: break;
            case TaskFilter::open: keep = !task.isComplete; break;
            case TaskFilter::done: keep = task.isComplete; break;
            case TaskFilter::overdue: keep = !task.isComplete && due && QBTaskDue::isOverdue(*due, now, zoneID); break;
            case TaskFilter::today: keep = !task.isComplete && due && *due == today; break;
            case TaskFilter::week: keep = !task.isComplete && due && *due >= today && *due < today + days(7); break;
            }
            if (keep && project) keep = task.project && QBTitleKey::key(*task.project) == *project;
            if (keep && wantedContext)
                keep = std::any_of(task.contexts.begin(), task.contexts.end(),
                                   [&](const std::string& c) { return QBTitleKey::key(c) == *wantedContext; });
            if (keep) out.push_back({std::move(task), note.id, note.title});
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const TaskRow& a, const TaskRow& b) {
        if (a.task.dateDue != b.task.dateDue) {
            if (!a.task.dateDue || !b.task.dateDue) return a.task.dateDue.has_value();
            return *a.task.dateDue < *b.task.dateDue;
        }
        if (a.task.priority != b.task.priority) return a.task.priority > b.task.priority;
        if (a.task.note != b.task.note) return a.noteTitle < b.noteTitle;
        return a.task.paragraphIndex < b.task.paragraphIndex;
    });
    return out;
}

std::vector<QBIndexListing::LinkRow> QBIndexListing::backlinks(QBIndexContext& context, const QBNote& note) {
    std::vector<LinkRow> out;
    for (auto& link : context.linksToTarget(note.id)) {
        auto source = context.note(link.note);
        if (!source || source->isTrashed) continue;
        out.push_back({std::move(link), source->id, source->title});
    }
    std::stable_sort(out.begin(), out.end(), [](const LinkRow& a, const LinkRow& b) {
        if (a.sourceNoteTitle != b.sourceNoteTitle) return a.sourceNoteTitle < b.sourceNoteTitle;
        return a.link.sourceParagraphIndex < b.link.sourceParagraphIndex;
    });
    return out;
}

std::vector<QBBackLink> QBIndexListing::links(QBIndexContext& context, const QBNote& note, bool unresolvedOnly) {
    auto out = context.linksFromNote(note.rowID);
    if (unresolvedOnly) std::erase_if(out, [](const QBBackLink& l) { return l.targetNoteID.has_value(); });
    return out;
}

QBNote QBIndexListing::findNote(QBIndexContext& context, std::string_view idOrTitle) {
    if (auto id = QBUUID::parse(QBUnicode::trimmed(idOrTitle))) {
        if (auto note = context.firstNote(*id)) return *note;
        throw QBListingError("No note has the id " + id->string() + ".");
    }
    auto matches = QBLinkTitleMatches::find(idOrTitle, context).exact;
    if (matches.empty()) throw QBListingError("No note is titled “" + std::string(idOrTitle) + "”.");
    if (matches.size() > 1) {
        std::string message = "Several notes are titled “" + std::string(idOrTitle) + "”; name one by id:";
        for (const auto& id : matches) message += " " + id.string();
        throw QBListingError(message);
    }
    return *context.firstNote(matches.front());
}

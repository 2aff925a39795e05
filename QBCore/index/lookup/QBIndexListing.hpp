#pragma once
// The index's lists as the command line (and any other plain reader) shows them: notes, search
// hits, tags, tasks, backlinks and outgoing links. One function per list, each a read of one
// context; notes in the trash are left out everywhere.
#include "QBCore/index/store/QBIndexContext.hpp"
#include "QBCore/platform/QBClock.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct QBListingError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

namespace QBIndexListing {

enum class NoteSort { modified, title, created };
struct NotesQuery {
    std::optional<std::string> tag;  // the tag or any tag below it ("work" lists "work/projects")
    NoteSort sort = NoteSort::modified;  // modified and created: newest first; title: A to Z
    std::optional<std::int64_t> limit;
};
std::vector<QBNote> notes(QBIndexContext& context, const NotesQuery& query);
// One page of that list (`offset` rows skipped, at most `limit` kept) with the list's length.
// Without a tag the notes come without their texts.
struct NotesPage {
    std::vector<QBNote> notes;
    std::int64_t total = 0;
};
NotesPage notesPage(QBIndexContext& context, const NotesQuery& query, std::int64_t offset);

// Full-text search, best match first.
std::vector<QBNoteSearchHit> search(QBIndexContext& context, std::string_view text, int limit = 50);

struct TagCount {
    QBTag tag;
    std::int64_t noteCount = 0;
};
// Every tag that some note outside the trash carries, A to Z.
std::vector<TagCount> tags(QBIndexContext& context);
// Notes per tag path, each level counted: a note tagged "a/b" counts for "a" and "a/b", once each.
std::map<std::string, std::int64_t> tagTree(QBIndexContext& context);

enum class TaskFilter { all, open, done, overdue, today, week };
struct TasksQuery {
    TaskFilter filter = TaskFilter::all;
    std::optional<std::string> project;  // letter case ignored
    std::optional<std::string> context;  // letter case ignored
};
struct TaskRow {
    QBTask task;
    QBUUID noteID;
    std::string noteTitle;
};
// Due first (earliest first, undated last), then higher priority, then note and line. "today",
// "week" (today and the six days after) and "overdue" (from 17:00 on the due day) take open
// tasks only and read days in the zone of `now`'s clock.
std::vector<TaskRow> tasks(QBIndexContext& context, const TasksQuery& query, QBInstant now = QBNow(),
                           const std::string& zoneID = QBClock::current()->timeZoneID());

struct LinkRow {
    QBBackLink link;
    QBUUID sourceNoteID;
    std::string sourceNoteTitle;
};
// Links from other notes (and the note itself) that resolve to the note.
std::vector<LinkRow> backlinks(QBIndexContext& context, const QBNote& note);
// The note's own links in line order; only the unresolved ones when asked.
std::vector<QBBackLink> links(QBIndexContext& context, const QBNote& note, bool unresolvedOnly = false);

// A note named on the command line: its id, or its title (letter case ignored, trash left out).
// Throws QBListingError when nothing or more than one note matches.
QBNote findNote(QBIndexContext& context, std::string_view idOrTitle);

}  // namespace QBIndexListing

#pragma once
// The note of a calendar day: ".daily/yyyyMMdd.md" under the collection root, an ordinary note
// whose front matter carries "qb-daily:" with its day.
//
// One calendar day, one key: a moment is turned into a local Gregorian year-month-day once (in
// the zone of QBClock::current()), and that same day names the file and is stored as the note's
// day, so the two never disagree, whatever the zone and however close to midnight.
//
// A new note may be seeded with lists from the collection's index, each in a hidden region of its
// own ("<!--qb:noindex-->" … "<!--/qb:noindex-->") so that their links and tasks are not taken
// for the note's own:
//
//   the task block      "## Overdue" (open tasks due before the day), then "## Due Today" (open
//                       tasks due on it); a line is "- TEXT — [[NOTE TITLE]]". Tasks of notes in
//                       the trash or archived are left out.
//   the activity block  "## Activity" with "### Created" and "### Modified": the notes created
//                       and modified on the day, each "- h:mm a [[NOTE TITLE]]", by time.
//
// A block is told apart from the other (and from a hidden region of the user's) by the first
// line inside its markers, its "##" heading; refreshing a block replaces what lies between its
// markers and leaves every other line of the note as it was.
//
// Creation is exclusive: when two processes create the same day's note at once, one file results
// and both get its location. A read-only collection gets no new daily notes and no refreshes, but
// an existing note is still found.
#include "QBCore/index/store/QBIndexContext.hpp"
#include "QBCore/platform/QBClock.hpp"

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

class QBDailyNoteError : public std::runtime_error {
public:
    enum class Case { collectionReadOnly, encodingFailed };
    static QBDailyNoteError collectionReadOnly();
    static QBDailyNoteError encodingFailed();
    Case kind() const { return kind_; }

private:
    QBDailyNoteError(Case kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
    Case kind_;
};

class QBDailyNoteService {
public:
    enum class DailySeed { blank, overdueTasks, overdueTasksAndActivity };
    enum class Block { tasks, activity };

    struct Collection {
        std::filesystem::path root;
        bool readOnly = false;
        std::vector<std::string> projectKeywords;  // the collection's words for "project"
        // The collection's index, up to date; needed by the seeds and refreshes only. Not owned.
        QBIndexContext* index = nullptr;
    };

    explicit QBDailyNoteService(Collection collection);

    // "%04d%02d%02d" of the day.
    static std::string dayKey(std::chrono::local_days day);
    static std::string dayKey(QBInstant date);                           // the current calendar (QBClock's zone)
    static std::string dayKeyUTC(QBInstant date);                        // Gregorian, UTC
    static std::string dayKey(QBInstant date, std::string_view zoneID);  // Gregorian, that zone
    // The local day a moment falls on in QBClock's zone: the one day every later step uses.
    static std::chrono::local_days day(QBInstant date);

    // ".daily/" + dayKey + ".md" under `root`.
    static std::filesystem::path url(const std::filesystem::path& root, std::chrono::local_days day);
    static std::filesystem::path url(const std::filesystem::path& root, QBInstant date);

    // "EEEE d MMMM yyyy" in the locale ("Friday 14 March 2025"); `localeID` empty: the process's.
    static std::string displayTitle(std::chrono::local_days day, std::string_view localeID = {});
    // "the daily note for Friday 14 March 2025", or the short form "Friday 14 March 2025 daily note".
    static std::string description(std::chrono::local_days day, bool shortForm = false, std::string_view localeID = {});

    // The note of the day, created when missing (its body from `seed`). An existing file is
    // returned untouched. Throws QBDailyNoteError (read-only, not encodable) or QBSyncError (the
    // write); nothing is written then. A seed other than blank needs the index.
    std::filesystem::path openOrCreate(std::chrono::local_days day, DailySeed seed) const;
    std::filesystem::path openOrCreate(QBInstant date, DailySeed seed) const;

    // The body a new note of the day gets.
    std::string seedBody(std::chrono::local_days day, DailySeed seed) const;
    // One block, markers included, followed by an empty line.
    std::string block(Block which, std::chrono::local_days day) const;

    // `body` with the block brought up to date: what lies between the markers of the region it
    // heads is replaced by `blockText`'s; a missing block is inserted (the task block first in
    // the note, the activity block after it, else first). Pure.
    static std::string refreshed(std::string_view body, Block which, std::string_view blockText);
    // Refreshes a block in the note file at `note` (its day from its front matter, else from its
    // name). Writes only when the text changes, only while the file still holds what was read,
    // as this process's own write. Returns whether it wrote. Throws QBDailyNoteError, QBSyncError.
    bool refresh(const std::filesystem::path& note, Block which) const;

private:
    Collection collection_;
};

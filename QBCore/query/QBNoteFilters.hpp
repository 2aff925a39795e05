#pragma once
// The note list's quick filters ("Filter…  tag:  has:tasks  is:favourite  is:overdue"): a fixed
// set of narrowing conditions, all of which a note must meet. Unlike a saved query they are not
// stored and not combined with "any"; they answer "which of the notes I am looking at".
//
// Like QBQueryExecutor, everything that depends on the time is worked out when the filter runs,
// from the tasks' due dates and the clock (QBClock::current(), read once per call): a task due
// today becomes overdue at 17:00 on the wall clock of the clock's zone.
#include "QBCore/query/QBQueryExecutor.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct QBNoteFilters {
    // Which tasks the note must have. Every predicate but `all` asks for a task in that state;
    // `all` asks for any task at all ("has:tasks").
    enum class TaskPredicate { all, open, overdue, dueToday, dueThisWeek, done };

    // When an open task of the note must be due. Done tasks are never "due".
    struct DueWindow {
        enum class Kind { nextDays, overdue, today, tomorrow };
        Kind kind = Kind::today;
        int days = 0;  // nextDays only: today and the N − 1 days after it

        static DueWindow nextDays(int n) { return {Kind::nextDays, n}; }
        static DueWindow overdue() { return {Kind::overdue, 0}; }
        static DueWindow today() { return {Kind::today, 0}; }
        static DueWindow tomorrow() { return {Kind::tomorrow, 0}; }
        friend bool operator==(const DueWindow&, const DueWindow&) = default;
    };

    // Notes modified at or after the cut-off pass: start of today, or now minus 7 or 30 calendar days.
    enum class RecencyWindow { any, today, last7Days, last30Days };

    // `exact`: the tag itself, in any letter case. `subtree`: the tag or any tag below it.
    enum class TagMatch { exact, subtree };

    std::vector<std::string> words;  // each must be in the title or the text, ignoring case
    std::optional<std::string> tag;
    TagMatch tagMatch = TagMatch::subtree;
    std::optional<TaskPredicate> tasks;
    std::optional<DueWindow> due;
    RecencyWindow recency = RecencyWindow::any;
    bool favouritesOnly = false;
    // Archived notes are left out unless asked for ("is:archived" shows only them).
    enum class Archived { exclude, include, only };
    Archived archived = Archived::exclude;

    bool isEmpty() const;

    // The first moment a note's modification date must reach; nullopt for `any`.
    static std::optional<QBInstant> cutoff(RecencyWindow window);
    // The same test as the "Is Archived" query rule: the status is exactly "archived".
    static bool isArchived(const QBNote& note);
    static bool tagMatches(std::string_view tag, std::string_view filterTag, TagMatch match);

    bool matches(const QBQueryExecutor::Candidate& candidate) const;
    std::vector<QBQueryExecutor::Candidate> filter(std::span<const QBQueryExecutor::Candidate> candidates) const;

    // Reads the filter field: "tag:work/client" (the tag and below it; "tag:=work" for that tag
    // alone), "has:tasks", "is:favourite", "is:open", "is:overdue", "is:done", "is:archived",
    // "due:today", "due:tomorrow", "due:week", "due:7d", "modified:today|7d|30d"; any other word
    // must appear in the note. Operator names ignore case; an unknown "x:y" is a plain word, so
    // typing "http:" still searches. Quoted runs ("big plan") are one word.
    static QBNoteFilters parse(std::string_view field);
};

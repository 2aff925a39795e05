#pragma once
// Evaluates saved queries over notes. Pure: the answer depends only on the query, the candidate
// and the clock's "now" and zone (QBClock::current(), read once per call), so it may run on any
// thread that may read index rows.
//
// A note's index row does not hold its tags or tasks (they are rows of their own, fetched
// through the index context), and the evaluator must not reach into the store. So the caller
// gathers each note with its tag texts and task rows into a Candidate, once, and the evaluator
// only reads them. The candidate refers to storage the caller owns, which must outlive the call
// and, for `filter`, the returned list.
//
// Everything that depends on the time — overdue, due today or this week, "within the last N
// days" — is computed here from the tasks' due dates and the clock, never taken from counts
// stored in the note row, which were true when the row was written, not when the query runs.
// Day arithmetic is on the calendar of the clock's zone: "7 days from today" is the start of the
// day seven calendar days ahead, which is not 168 hours across a daylight-saving change.
#include "QBCore/index/store/QBIndexEntities.hpp"
#include "QBCore/query/QBSavedQuery.hpp"

#include <span>
#include <string>
#include <vector>

struct QBQueryExecutor {
    struct Candidate {
        const QBNote& note;
        std::span<const std::string> tags;  // the note's tag texts ("work/client")
        std::span<const QBTask> tasks;      // the note's task rows
    };

    static bool matches(const QBSavedQuery& query, const Candidate& candidate);
    // The candidates that match, in the order given.
    static std::vector<Candidate> filter(std::span<const Candidate> candidates, const QBSavedQuery& query);

    // A note-level rule over a whole note: task fields ask whether some task of the note
    // satisfies the task-level rule; their negations (isNot, doesNotContain, notUnder) ask that
    // the note has tasks and none of them satisfies the positive rule, so a note without tasks
    // never matches a negated task rule.
    static bool ruleHolds(const QBQueryRule& rule, const Candidate& candidate);
    // A task-level rule over one task, as the rules of a task group are tried. Note fields (tag,
    // content, size, …) never hold here.
    static bool ruleHolds(const QBQueryRule& rule, const QBTask& task);
};

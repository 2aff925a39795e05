// The note list's quick filters: each condition on its own against a pinned clock (the 17:00
// overdue rule, day windows, recency cut-offs), tag matching, archived notes, and how the filter
// field's text reads.
#include "QBCore/platform/QBDateFormat.hpp"
#include "QBCore/query/QBNoteFilters.hpp"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono;
using Filters = QBNoteFilters;

constexpr const char* kFilterZone = "Europe/Berlin";
const local_days kFilterToday{year{2024} / May / 15};

QBInstant at(local_days day, int hour) { return QBDateFormat::instantFromLocal(local_time<milliseconds>{day + hours{hour}}, kFilterZone); }

QBTask task(std::optional<int> dueIn, bool done = false) {
    QBTask t;
    t.isComplete = done;
    if (dueIn) t.dateDue = QBDateFormat::startOfDay(kFilterToday + days{*dueIn}, kFilterZone);
    return t;
}

struct Note {
    QBNote note;
    std::vector<std::string> tags;
    std::vector<QBTask> tasks;
    QBQueryExecutor::Candidate candidate() const { return {note, tags, tasks}; }
};

Note note(std::vector<QBTask> tasks = {}, std::vector<std::string> tags = {}) {
    Note n{QBNote::make("Plan", "Buy seeds for the Garden"), std::move(tags), std::move(tasks)};
    n.note.setModifiedDate(at(kFilterToday, 8));
    return n;
}

TEST(NoteFilters, TaskPredicatesAndDueWindowsFollowTheClock) {
    struct Case {
        const char* what;
        std::vector<QBTask> tasks;
        int hour;  // the time of day it is now
        std::optional<Filters::TaskPredicate> predicate;
        std::optional<Filters::DueWindow> due;
        bool passes;
    };
    using P = Filters::TaskPredicate;
    using W = Filters::DueWindow;
    const std::vector<Case> cases{
        {"has tasks: any task", {task(std::nullopt, true)}, 10, P::all, {}, true},
        {"has tasks: none", {}, 10, P::all, {}, false},
        {"open", {task(std::nullopt, true)}, 10, P::open, {}, false},
        {"done", {task(std::nullopt, true)}, 10, P::done, {}, true},
        {"due today is not overdue before 17:00", {task(0)}, 16, P::overdue, {}, false},
        {"due today is overdue from 17:00", {task(0)}, 17, P::overdue, {}, true},
        {"a done task is never overdue", {task(-3, true)}, 10, P::overdue, {}, false},
        {"due today", {task(0)}, 10, P::dueToday, {}, true},
        {"due this week reaches six days on", {task(6)}, 10, P::dueThisWeek, {}, true},
        {"due this week stops at seven", {task(7)}, 10, P::dueThisWeek, {}, false},
        {"due window: tomorrow", {task(1)}, 10, {}, W::tomorrow(), true},
        {"due window: today is not tomorrow", {task(0)}, 10, {}, W::tomorrow(), false},
        {"due window: next 3 days holds day 2", {task(2)}, 10, {}, W::nextDays(3), true},
        {"due window: next 3 days stops at day 3", {task(3)}, 10, {}, W::nextDays(3), false},
        {"due window: past days are not next days", {task(-1)}, 10, {}, W::nextDays(3), false},
        {"due window: overdue", {task(-1)}, 10, {}, W::overdue(), true},
        {"due window: done tasks are never due", {task(0, true)}, 10, {}, W::today(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QBScopedClock clock(at(kFilterToday, c.hour), kFilterZone);
        Filters filters;
        filters.tasks = c.predicate;
        filters.due = c.due;
        EXPECT_EQ(filters.matches(note(c.tasks).candidate()), c.passes);
    }
}

TEST(NoteFilters, RecencyCutOffsAreCalendarDaysInTheZone) {
    // Sunday 31 March 2024 loses an hour in Berlin: seven days before 10:00 on 4 April is 10:00
    // on 28 March, which is 167 hours earlier, not 168.
    const local_days day{year{2024} / April / 4};
    QBScopedClock clock(at(day, 10), kFilterZone);
    EXPECT_EQ(Filters::cutoff(Filters::RecencyWindow::any), std::nullopt);
    EXPECT_EQ(Filters::cutoff(Filters::RecencyWindow::today), QBDateFormat::startOfDay(day, kFilterZone));
    EXPECT_EQ(Filters::cutoff(Filters::RecencyWindow::last7Days), at(day - days{7}, 10));
    EXPECT_EQ(Filters::cutoff(Filters::RecencyWindow::last30Days), at(day - days{30}, 10));

    Filters filters;
    filters.recency = Filters::RecencyWindow::last7Days;
    Note edge = note();
    edge.note.setModifiedDate(at(day - days{7}, 10));
    EXPECT_TRUE(filters.matches(edge.candidate()));  // at the cut-off passes
    edge.note.setModifiedDate(at(day - days{7}, 10) - milliseconds{1});
    EXPECT_FALSE(filters.matches(edge.candidate()));
}

TEST(NoteFilters, TagsMatchExactlyOrWithTheirSubtreeIgnoringCase) {
    struct Case {
        const char* tag;
        const char* filter;
        Filters::TagMatch match;
        bool passes;
    };
    using M = Filters::TagMatch;
    for (const Case& c : std::vector<Case>{{"Work", "work", M::exact, true},
                                           {"work/client", "work", M::exact, false},
                                           {"work/client", "WORK", M::subtree, true},
                                           {"workshop", "work", M::subtree, false},
                                           {"Émile/notes", "émile", M::subtree, true}}) {
        SCOPED_TRACE(std::string(c.tag) + " / " + c.filter);
        EXPECT_EQ(Filters::tagMatches(c.tag, c.filter, c.match), c.passes);
    }
}

TEST(NoteFilters, ArchivedNotesAreLeftOutUnlessAskedFor) {
    QBScopedClock clock(at(kFilterToday, 10), kFilterZone);
    Note archived = note();
    archived.note.status = "archived";
    Note active = note();
    active.note.status = "Archived";  // not the word the status rule recognises
    Filters filters;
    EXPECT_FALSE(filters.matches(archived.candidate()));
    EXPECT_TRUE(filters.matches(active.candidate()));
    filters.archived = Filters::Archived::only;
    EXPECT_TRUE(filters.matches(archived.candidate()));
    EXPECT_FALSE(filters.matches(active.candidate()));
}

TEST(NoteFilters, TheFilterFieldReadsOperatorsAndKeepsEverythingElseAsWords) {
    const Filters f = Filters::parse(R"(tag:#Work/Client HAS:tasks is:Favourite due:3d modified:7d "big plan" http: is:later)");
    EXPECT_EQ(f.tag, "Work/Client");
    EXPECT_EQ(f.tagMatch, Filters::TagMatch::subtree);
    EXPECT_EQ(f.tasks, Filters::TaskPredicate::all);
    EXPECT_TRUE(f.favouritesOnly);
    EXPECT_EQ(f.due, Filters::DueWindow::nextDays(3));
    EXPECT_EQ(f.recency, Filters::RecencyWindow::last7Days);
    EXPECT_EQ(f.words, (std::vector<std::string>{"big plan", "http:", "is:later"}));

    EXPECT_EQ(Filters::parse("tag:=work").tagMatch, Filters::TagMatch::exact);
    EXPECT_EQ(Filters::parse("is:overdue").tasks, Filters::TaskPredicate::overdue);
    EXPECT_TRUE(Filters::parse("   ").isEmpty());

    QBScopedClock clock(at(kFilterToday, 10), kFilterZone);
    Note n = note({task(1)}, {"work/client/acme"});
    n.note.isFavourite = true;
    EXPECT_TRUE(Filters::parse("tag:work has:tasks is:favourite due:tomorrow garden SEEDS").matches(n.candidate()));
    EXPECT_FALSE(Filters::parse("tag:work compost").matches(n.candidate()));
    EXPECT_FALSE(Filters::parse("is:overdue").matches(n.candidate()));
}

}  // namespace

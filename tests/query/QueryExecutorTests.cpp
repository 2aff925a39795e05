// The evaluator: every (field, operator) pair of both rule levels against a pinned clock in a
// zone with daylight saving, the 17:00 overdue rule, windows across a clock change, and how
// rules, combiners and task groups combine.
#include "QBCore/platform/QBDateFormat.hpp"
#include "QBCore/query/QBQueryExecutor.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

using namespace std::chrono;
using Field = QBQueryRule::Field;
using Operator = QBQueryRule::Operator;

constexpr const char* kBerlin = "Europe/Berlin";
// Wednesday 15 May 2024, 10:00 in Berlin.
const local_days kToday{year{2024} / May / 15};

QBInstant wallClock(local_days day, hours hour, minutes minute = minutes{0}, const char* zone = kBerlin) {
    return QBDateFormat::instantFromLocal(local_time<milliseconds>{day + hour + minute}, zone);
}
// A function, not a global: it asks the zone's rules, which must not run before main().
QBInstant pinnedNow() { return wallClock(kToday, hours{10}); }

struct TaskSpec {
    std::optional<int> dueIn;  // days from kToday; the row holds the start of that day, as indexing writes it
    bool done = false;
    std::int64_t priority = 0;
    std::optional<std::string> project;
    std::vector<std::string> contexts;
};

QBTask makeTask(const TaskSpec& spec, local_days today = kToday, const char* zone = kBerlin) {
    QBTask task;
    task.id = QBUUID::random();
    task.text = "task";
    task.isComplete = spec.done;
    if (spec.dueIn) task.dateDue = QBDateFormat::startOfDay(today + days{*spec.dueIn}, zone);
    task.priority = spec.priority;
    task.project = spec.project;
    task.contexts = spec.contexts;
    return task;
}

// A note with its tags and tasks, as a caller gathers them for the evaluator.
struct Sample {
    std::function<void(QBNote&)> edit = [](QBNote&) {};
    std::vector<std::string> tags;
    std::vector<TaskSpec> tasks;
};

struct BuiltTasks {
    QBNote note;
    std::vector<std::string> tags;
    std::vector<QBTask> tasks;
    QBQueryExecutor::Candidate candidate() const { return {note, tags, tasks}; }
};

BuiltTasks build(const Sample& sample) {
    BuiltTasks out;
    out.note.title = "Note";
    out.note.text = "Body";
    out.note.creationDate = out.note.modifiedDate = pinnedNow() - days{30};
    sample.edit(out.note);
    out.tags = sample.tags;
    for (const auto& spec : sample.tasks) out.tasks.push_back(makeTask(spec));
    return out;
}

// Shorthands for the note edits of the table.
auto modifiedAt(QBInstant at) {
    return [at](QBNote& note) { note.modifiedDate = at; };
}
auto createdAt(QBInstant at) {
    return [at](QBNote& note) { note.creationDate = at; };
}
auto text(std::string body) {
    return [body](QBNote& note) { note.text = body; };
}

struct TaskCase {
    const char* name;
    QBQueryRule rule;
    TaskSpec task;
    bool holds;
};

TEST(QueryTaskRules, EachFieldAndOperatorHoldsExactlyWhenItShould) {
    QBScopedClock clock(pinnedNow(), kBerlin);
    const TaskCase cases[] = {
        // Due dates: windows from the start of today, open tasks only except the N-day tests.
        {"overdue yesterday", {Field::taskDueDate, Operator::isOverdue, ""}, {.dueIn = -1}, true},
        {"overdue long ago", {Field::taskDueDate, Operator::isOverdue, ""}, {.dueIn = -400}, true},
        {"overdue but done", {Field::taskDueDate, Operator::isOverdue, ""}, {.dueIn = -1, .done = true}, false},
        {"due today before 17:00", {Field::taskDueDate, Operator::isOverdue, ""}, {.dueIn = 0}, false},
        {"overdue tomorrow", {Field::taskDueDate, Operator::isOverdue, ""}, {.dueIn = 1}, false},
        {"overdue without due", {Field::taskDueDate, Operator::isOverdue, ""}, {}, false},
        {"today", {Field::taskDueDate, Operator::isToday, ""}, {.dueIn = 0}, true},
        {"today but done", {Field::taskDueDate, Operator::isToday, ""}, {.dueIn = 0, .done = true}, false},
        {"today: yesterday", {Field::taskDueDate, Operator::isToday, ""}, {.dueIn = -1}, false},
        {"today: tomorrow", {Field::taskDueDate, Operator::isToday, ""}, {.dueIn = 1}, false},
        {"this week: today", {Field::taskDueDate, Operator::isThisWeek, ""}, {.dueIn = 0}, true},
        {"this week: sixth day", {Field::taskDueDate, Operator::isThisWeek, ""}, {.dueIn = 6}, true},
        {"this week: seventh day", {Field::taskDueDate, Operator::isThisWeek, ""}, {.dueIn = 7}, false},
        {"this week: yesterday", {Field::taskDueDate, Operator::isThisWeek, ""}, {.dueIn = -1}, false},
        {"this week but done", {Field::taskDueDate, Operator::isThisWeek, ""}, {.dueIn = 3, .done = true}, false},
        {"next week: seventh day", {Field::taskDueDate, Operator::isNextWeek, ""}, {.dueIn = 7}, true},
        {"next week: thirteenth day", {Field::taskDueDate, Operator::isNextWeek, ""}, {.dueIn = 13}, true},
        {"next week: fourteenth day", {Field::taskDueDate, Operator::isNextWeek, ""}, {.dueIn = 14}, false},
        {"next week: sixth day", {Field::taskDueDate, Operator::isNextWeek, ""}, {.dueIn = 6}, false},
        {"next week but done", {Field::taskDueDate, Operator::isNextWeek, ""}, {.dueIn = 8, .done = true}, false},
        {"before 7 days: sixth", {Field::taskDueDate, Operator::beforeDaysFromToday, "7"}, {.dueIn = 6}, true},
        {"before 7 days: seventh", {Field::taskDueDate, Operator::beforeDaysFromToday, "7"}, {.dueIn = 7}, false},
        {"before 7 days: long ago", {Field::taskDueDate, Operator::beforeDaysFromToday, "7"}, {.dueIn = -30}, true},
        {"before 7 days: done too", {Field::taskDueDate, Operator::beforeDaysFromToday, "7"}, {.dueIn = 2, .done = true}, true},
        {"before 2 days", {Field::taskDueDate, Operator::beforeDaysFromToday, "2"}, {.dueIn = 1}, true},
        {"before 2 days: second", {Field::taskDueDate, Operator::beforeDaysFromToday, "2"}, {.dueIn = 2}, false},
        {"before N days: not a number is 7", {Field::taskDueDate, Operator::beforeDaysFromToday, "soon"}, {.dueIn = 6}, true},
        {"before N days: not a number, 7th", {Field::taskDueDate, Operator::beforeDaysFromToday, "soon"}, {.dueIn = 7}, false},
        {"before N days: a count past any calendar", {Field::taskDueDate, Operator::beforeDaysFromToday, "99999999999"}, {.dueIn = 40000}, true},
        {"within N days: a count past any calendar", {Field::taskDueDate, Operator::withinLastDays, "99999999999"}, {.dueIn = -40000}, true},
        {"before N days without due", {Field::taskDueDate, Operator::beforeDaysFromToday, "7"}, {}, false},
        // Due days are stored as day starts: 3 days back is 00:00, before now − 3 days (10:00).
        {"within 3 days: 2 days ago", {Field::taskDueDate, Operator::withinLastDays, "3"}, {.dueIn = -2}, true},
        {"within 3 days: 3 days ago", {Field::taskDueDate, Operator::withinLastDays, "3"}, {.dueIn = -3}, false},
        {"within 3 days: today", {Field::taskDueDate, Operator::withinLastDays, "3"}, {.dueIn = 0, .done = true}, true},
        {"within 3 days: tomorrow", {Field::taskDueDate, Operator::withinLastDays, "3"}, {.dueIn = 1}, false},
        {"within N days: default 7", {Field::taskDueDate, Operator::withinLastDays, ""}, {.dueIn = -6}, true},
        {"within N days: default 7, 7th", {Field::taskDueDate, Operator::withinLastDays, ""}, {.dueIn = -7}, false},
        {"before a day", {Field::taskDueDate, Operator::before, "2024-05-15"}, {.dueIn = -1}, true},
        {"before a day: that day", {Field::taskDueDate, Operator::before, "2024-05-15"}, {.dueIn = 0}, false},
        {"before a bad day", {Field::taskDueDate, Operator::before, "15/05/2024"}, {.dueIn = -10}, false},
        {"after a day", {Field::taskDueDate, Operator::after, "2024-05-15"}, {.dueIn = 1, .done = true}, true},
        {"after a day: that day", {Field::taskDueDate, Operator::after, "2024-05-15"}, {.dueIn = 0}, false},
        {"after a bad day", {Field::taskDueDate, Operator::after, "soon"}, {.dueIn = 10}, false},
        {"due rule with an odd operator", {Field::taskDueDate, Operator::is, "2024-05-15"}, {.dueIn = 0}, false},
        // Priority: open tasks only; "is not" never counts "no priority".
        {"priority is", {Field::taskPriority, Operator::is, "2"}, {.priority = 2}, true},
        {"priority is, other", {Field::taskPriority, Operator::is, "2"}, {.priority = 3}, false},
        {"priority is, done", {Field::taskPriority, Operator::is, "2"}, {.done = true, .priority = 2}, false},
        {"priority is: not a number is 0", {Field::taskPriority, Operator::is, "high"}, {.priority = 0}, true},
        {"priority is not", {Field::taskPriority, Operator::isNot, "2"}, {.priority = 3}, true},
        {"priority is not: same", {Field::taskPriority, Operator::isNot, "2"}, {.priority = 2}, false},
        {"priority is not: none", {Field::taskPriority, Operator::isNot, "2"}, {.priority = 0}, false},
        {"priority is not: done", {Field::taskPriority, Operator::isNot, "2"}, {.done = true, .priority = 3}, false},
        {"priority greater than", {Field::taskPriority, Operator::greaterThan, "1"}, {.priority = 3}, false},
        // Completion.
        {"complete", {Field::taskCompletion, Operator::isTrue, ""}, {.done = true}, true},
        {"complete: open", {Field::taskCompletion, Operator::isTrue, ""}, {}, false},
        {"not complete", {Field::taskCompletion, Operator::isFalse, ""}, {}, true},
        {"not complete: done", {Field::taskCompletion, Operator::isFalse, ""}, {.done = true}, false},
        {"completion is", {Field::taskCompletion, Operator::is, "true"}, {.done = true}, false},
        // Project: case-insensitive; an absent or empty project is none.
        {"project is", {Field::taskProject, Operator::is, "Garden"}, {.project = "gARDEN"}, true},
        {"project is, other", {Field::taskProject, Operator::is, "Garden"}, {.project = "Gardens"}, false},
        {"project is, none", {Field::taskProject, Operator::is, "Garden"}, {}, false},
        {"project is not", {Field::taskProject, Operator::isNot, "Garden"}, {.project = "Home"}, true},
        {"project is not, same", {Field::taskProject, Operator::isNot, "Garden"}, {.project = "GARDEN"}, false},
        {"project is not, none", {Field::taskProject, Operator::isNot, "Garden"}, {}, false},
        {"project contains", {Field::taskProject, Operator::contains, "ARD"}, {.project = "garden"}, true},
        {"project contains, folded", {Field::taskProject, Operator::contains, "STRASSE"}, {.project = "Straßenbau"}, true},
        {"project contains, none", {Field::taskProject, Operator::contains, "ard"}, {}, false},
        {"project does not contain", {Field::taskProject, Operator::doesNotContain, "ard"}, {.project = "home"}, true},
        {"project does not contain, has", {Field::taskProject, Operator::doesNotContain, "ARD"}, {.project = "garden"}, false},
        {"project does not contain, none", {Field::taskProject, Operator::doesNotContain, "ard"}, {}, false},
        {"project under", {Field::taskProject, Operator::isUnder, "home"}, {.project = "Home/Kitchen"}, true},
        {"project under, sibling", {Field::taskProject, Operator::isUnder, "home"}, {.project = "homework"}, false},
        {"project under, none", {Field::taskProject, Operator::isUnder, "home"}, {}, false},
        {"project not under", {Field::taskProject, Operator::notUnder, "home"}, {.project = "work"}, true},
        {"project not under, below", {Field::taskProject, Operator::notUnder, "home"}, {.project = "home/x"}, false},
        {"project not under, none", {Field::taskProject, Operator::notUnder, "home"}, {}, true},
        {"project none", {Field::taskProject, Operator::isNone, ""}, {}, true},
        {"project none, empty", {Field::taskProject, Operator::isNone, ""}, {.project = ""}, true},
        {"project none, has", {Field::taskProject, Operator::isNone, ""}, {.project = "x"}, false},
        // Context: whole lower-case elements for is/is not, case-insensitive substrings for contains.
        {"context is", {Field::taskContext, Operator::is, "Phone"}, {.contexts = {"errands", "phone"}}, true},
        {"context is, longer", {Field::taskContext, Operator::is, "phone"}, {.contexts = {"phones"}}, false},
        {"context is not", {Field::taskContext, Operator::isNot, "phone"}, {.contexts = {"errands"}}, true},
        {"context is not, none", {Field::taskContext, Operator::isNot, "phone"}, {}, true},
        {"context is not, has", {Field::taskContext, Operator::isNot, "PHONE"}, {.contexts = {"phone"}}, false},
        {"context contains", {Field::taskContext, Operator::contains, "HON"}, {.contexts = {"phone"}}, true},
        {"context contains, none", {Field::taskContext, Operator::contains, "hon"}, {}, false},
        {"context does not contain", {Field::taskContext, Operator::doesNotContain, "hon"}, {.contexts = {"errands"}}, true},
        {"context does not contain, none", {Field::taskContext, Operator::doesNotContain, "hon"}, {}, true},
        {"context does not contain, has", {Field::taskContext, Operator::doesNotContain, "hon"}, {.contexts = {"phone"}}, false},
        {"context under", {Field::taskContext, Operator::isUnder, "Errands"}, {.contexts = {"errands/town"}}, true},
        {"context not under", {Field::taskContext, Operator::notUnder, "errands"}, {.contexts = {"errands"}}, false},
        {"context none", {Field::taskContext, Operator::isNone, ""}, {}, true},
        {"context none, has", {Field::taskContext, Operator::isNone, ""}, {.contexts = {"a"}}, false},
        // Note fields say nothing about a task.
        {"tag at task level", {Field::tag, Operator::is, "x"}, {}, false},
        {"trashed at task level", {Field::isTrashed, Operator::isTrue, ""}, {}, false},
        {"content at task level", {Field::content, Operator::doesNotContain, "zzz"}, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QBQueryExecutor::ruleHolds(c.rule, makeTask(c.task)), c.holds);
    }
}

struct NoteCase {
    const char* name;
    QBQueryRule rule;
    Sample sample;
    bool holds;
};

TEST(QueryNoteRules, EachFieldAndOperatorHoldsExactlyWhenItShould) {
    QBScopedClock clock(pinnedNow(), kBerlin);
    const local_days march1{year{2024} / March / 1};
    const NoteCase cases[] = {
        {"tag is", {Field::tag, Operator::is, "work"}, {.tags = {"home", "work"}}, true},
        {"tag is: exact text only", {Field::tag, Operator::is, "work"}, {.tags = {"Work", "work/a"}}, false},
        {"tag is not", {Field::tag, Operator::isNot, "work"}, {.tags = {"home"}}, true},
        {"tag is not: untagged", {Field::tag, Operator::isNot, "work"}, {}, true},
        {"tag is not: has it", {Field::tag, Operator::isNot, "work"}, {.tags = {"home", "work"}}, false},
        {"tag under", {Field::tag, Operator::isUnder, "Work"}, {.tags = {"work/a/b"}}, true},
        {"tag under: itself", {Field::tag, Operator::isUnder, "Work"}, {.tags = {"work"}}, true},
        {"tag under: look-alikes", {Field::tag, Operator::isUnder, "Work"}, {.tags = {"workshop", "homework"}}, false},
        {"tag not under", {Field::tag, Operator::notUnder, "work"}, {.tags = {"workshop"}}, true},
        {"tag not under: below", {Field::tag, Operator::notUnder, "work"}, {.tags = {"home", "work/x"}}, false},
        {"tag contains", {Field::tag, Operator::contains, "wor"}, {.tags = {"work"}}, false},
        {"content contains", {Field::content, Operator::contains, "quarterly"}, {.edit = text("The QUARTERLY report")}, true},
        {"content contains: folded", {Field::content, Operator::contains, "STRASSE"}, {.edit = text("An der Straße")}, true},
        {"content contains: decomposed", {Field::content, Operator::contains, "CAFÉ"}, {.edit = text("cafe\u0301 au lait")}, true},
        {"content contains: accents count", {Field::content, Operator::contains, "café"}, {.edit = text("cafe")}, false},
        {"content does not contain", {Field::content, Operator::doesNotContain, "budget"}, {.edit = text("Plans")}, true},
        {"content does not contain: has", {Field::content, Operator::doesNotContain, "PLAN"}, {.edit = text("Plans")}, false},
        {"content is", {Field::content, Operator::is, "Body"}, {}, false},
        {"title contains", {Field::title, Operator::contains, "NOT"}, {}, true},
        {"title does not contain", {Field::title, Operator::doesNotContain, "NOT"}, {}, false},
        {"modified within 3 days", {Field::dateModified, Operator::withinLastDays, "3"},
         {.edit = modifiedAt(pinnedNow() - days{3} + minutes{1})}, true},
        {"modified within 3 days: just before", {Field::dateModified, Operator::withinLastDays, "3"},
         {.edit = modifiedAt(pinnedNow() - days{3} - minutes{1})}, false},
        {"modified within N days: default 7", {Field::dateModified, Operator::withinLastDays, "week"},
         {.edit = modifiedAt(pinnedNow() - days{6})}, true},
        {"modified within N days: default 7, older", {Field::dateModified, Operator::withinLastDays, "week"},
         {.edit = modifiedAt(pinnedNow() - days{8})}, false},
        {"modified before", {Field::dateModified, Operator::before, "2024-03-01"},
         {.edit = modifiedAt(wallClock(march1 - days{1}, hours{23}, minutes{59}))}, true},
        {"modified before: that day", {Field::dateModified, Operator::before, "2024-03-01"},
         {.edit = modifiedAt(wallClock(march1, hours{0}))}, false},
        {"modified before: bad day", {Field::dateModified, Operator::before, "March"}, {.edit = modifiedAt(QBInstant{})}, false},
        {"modified after: that day's end", {Field::dateModified, Operator::after, "2024-03-01"},
         {.edit = modifiedAt(wallClock(march1, hours{23}, minutes{59}))}, false},
        {"modified after: next day", {Field::dateModified, Operator::after, "2024-03-01"},
         {.edit = modifiedAt(wallClock(march1 + days{1}, hours{0}))}, true},
        {"modified after: bad day", {Field::dateModified, Operator::after, ""}, {.edit = modifiedAt(pinnedNow())}, false},
        {"created within 3 days", {Field::dateCreated, Operator::withinLastDays, "3"}, {.edit = createdAt(pinnedNow() - days{1})}, true},
        {"created within 3 days: modified recently", {Field::dateCreated, Operator::withinLastDays, "3"},
         {.edit = modifiedAt(pinnedNow())}, false},
        {"created before", {Field::dateCreated, Operator::before, "2024-05-15"}, {}, true},
        {"created after", {Field::dateCreated, Operator::after, "2024-05-14"}, {.edit = createdAt(pinnedNow())}, true},
        {"created is", {Field::dateCreated, Operator::is, "2024-05-15"}, {.edit = createdAt(pinnedNow())}, false},
        {"favourite", {Field::isFavourite, Operator::isTrue, ""}, {.edit = [](QBNote& n) { n.isFavourite = true; }}, true},
        {"favourite: not", {Field::isFavourite, Operator::isTrue, ""}, {}, false},
        {"not favourite", {Field::isFavourite, Operator::isFalse, ""}, {}, true},
        {"has tasks: active", {Field::hasTasks, Operator::isTrue, ""}, {.edit = [](QBNote& n) { n.activeTaskCount = 1; }}, true},
        {"has tasks: done", {Field::hasTasks, Operator::isTrue, ""}, {.edit = [](QBNote& n) { n.doneTaskCount = 2; }}, true},
        {"has tasks: none", {Field::hasTasks, Operator::isTrue, ""}, {}, false},
        {"has no tasks", {Field::hasTasks, Operator::isFalse, ""}, {}, true},
        {"daily note", {Field::isDailyNote, Operator::isTrue, ""}, {.edit = [](QBNote& n) { n.dailyDate = pinnedNow(); }}, true},
        {"not a daily note", {Field::isDailyNote, Operator::isFalse, ""}, {.edit = [](QBNote& n) { n.dailyDate = pinnedNow(); }}, false},
        {"trashed true, not trashed", {Field::isTrashed, Operator::isTrue, ""}, {}, true},
        {"trashed false, trashed", {Field::isTrashed, Operator::isFalse, ""}, {.edit = [](QBNote& n) { n.isTrashed = true; }}, true},
        {"trashed is", {Field::isTrashed, Operator::is, ""}, {}, false},
        {"archived", {Field::isArchived, Operator::isTrue, ""}, {.edit = [](QBNote& n) { n.status = "archived"; }}, true},
        {"archived: other case", {Field::isArchived, Operator::isTrue, ""}, {.edit = [](QBNote& n) { n.status = "Archived"; }}, false},
        {"archived: no status", {Field::isArchived, Operator::isTrue, ""}, {}, false},
        {"not archived: no status", {Field::isArchived, Operator::isFalse, ""}, {}, true},
        {"not archived: active", {Field::isArchived, Operator::isFalse, ""}, {.edit = [](QBNote& n) { n.status = "active"; }}, true},
        {"not archived: archived", {Field::isArchived, Operator::isFalse, ""}, {.edit = [](QBNote& n) { n.status = "archived"; }}, false},
        {"size greater", {Field::size, Operator::greaterThan, "1.5 mb"}, {.edit = [](QBNote& n) { n.size = 1572865; }}, true},
        {"size greater: equal", {Field::size, Operator::greaterThan, "1.5 mb"}, {.edit = [](QBNote& n) { n.size = 1572864; }}, false},
        {"size less", {Field::size, Operator::lessThan, "10k"}, {.edit = [](QBNote& n) { n.size = 10239; }}, true},
        {"size less: equal", {Field::size, Operator::lessThan, "10k"}, {.edit = [](QBNote& n) { n.size = 10240; }}, false},
        {"size greater than nonsense (0)", {Field::size, Operator::greaterThan, "abc"}, {.edit = [](QBNote& n) { n.size = 1; }}, true},
        {"size less than nonsense (0)", {Field::size, Operator::lessThan, "abc"}, {.edit = [](QBNote& n) { n.size = 1; }}, false},
        {"size greater than too big", {Field::size, Operator::greaterThan, "99999999999 GB"}, {}, false},
        {"size less than too big", {Field::size, Operator::lessThan, "99999999999 GB"}, {}, false},
        {"size is", {Field::size, Operator::is, "0"}, {}, false},
        // Task fields at note level: some task satisfies the task rule, computed now.
        {"overdue task", {Field::taskDueDate, Operator::isOverdue, ""}, {.tasks = {{.dueIn = 3}, {.dueIn = -1}}}, true},
        {"overdue: only done ones", {Field::taskDueDate, Operator::isOverdue, ""}, {.tasks = {{.dueIn = -1, .done = true}}}, false},
        {"overdue: a stale count says so, the tasks do not", {Field::taskDueDate, Operator::isOverdue, ""},
         {.edit = [](QBNote& n) { n.overdueTaskCount = 5; }, .tasks = {{.dueIn = 2}}}, false},
        {"overdue: a stale count says no, a task is", {Field::taskDueDate, Operator::isOverdue, ""},
         {.edit = [](QBNote& n) { n.overdueTaskCount = 0; }, .tasks = {{.dueIn = -2}}}, true},
        {"due today ignores done", {Field::taskDueDate, Operator::isToday, ""}, {.tasks = {{.dueIn = 0, .done = true}, {.dueIn = 3}}}, false},
        {"due today", {Field::taskDueDate, Operator::isToday, ""}, {.tasks = {{.dueIn = 0}}}, true},
        {"due this week", {Field::taskDueDate, Operator::isThisWeek, ""}, {.tasks = {{.dueIn = 9}, {.dueIn = 6}}}, true},
        {"due next week", {Field::taskDueDate, Operator::isNextWeek, ""}, {.tasks = {{.dueIn = 6}}}, false},
        {"due before 7 days, done", {Field::taskDueDate, Operator::beforeDaysFromToday, "7"}, {.tasks = {{.dueIn = 3, .done = true}}}, true},
        {"due within last days", {Field::taskDueDate, Operator::withinLastDays, "3"}, {.tasks = {{.dueIn = -1, .done = true}}}, true},
        {"due before a day", {Field::taskDueDate, Operator::before, "2024-05-15"}, {.tasks = {{}, {.dueIn = 0}}}, false},
        {"due after a day", {Field::taskDueDate, Operator::after, "2024-05-15"}, {.tasks = {{.dueIn = 1}}}, true},
        {"due: no tasks", {Field::taskDueDate, Operator::beforeDaysFromToday, "7"}, {}, false},
        {"priority is", {Field::taskPriority, Operator::is, "3"}, {.tasks = {{.priority = 1}, {.priority = 3}}}, true},
        {"priority is: done", {Field::taskPriority, Operator::is, "3"}, {.tasks = {{.done = true, .priority = 3}}}, false},
        {"priority is not: no priority", {Field::taskPriority, Operator::isNot, "3"}, {.tasks = {{.priority = 0}}}, false},
        {"priority is not", {Field::taskPriority, Operator::isNot, "3"}, {.tasks = {{.priority = 3}, {.priority = 1}}}, true},
        {"some task complete", {Field::taskCompletion, Operator::isTrue, ""}, {.tasks = {{}, {.done = true}}}, true},
        {"some task complete: none", {Field::taskCompletion, Operator::isTrue, ""}, {.tasks = {{}}}, false},
        {"active tasks", {Field::taskCompletion, Operator::isFalse, ""},
         {.edit = [](QBNote& n) { n.hasActiveTasks = true; }, .tasks = {{}}}, true},
        {"no active tasks", {Field::taskCompletion, Operator::isFalse, ""}, {.tasks = {{.done = true}}}, false},
        {"project is", {Field::taskProject, Operator::is, "garden"}, {.tasks = {{}, {.project = "Garden"}}}, true},
        {"project contains", {Field::taskProject, Operator::contains, "ARD"}, {.tasks = {{.project = "garden"}}}, true},
        {"project under", {Field::taskProject, Operator::isUnder, "home"}, {.tasks = {{.project = "home/kitchen"}}}, true},
        {"project none", {Field::taskProject, Operator::isNone, ""}, {.tasks = {{.project = "a"}, {}}}, true},
        {"project none: no tasks", {Field::taskProject, Operator::isNone, ""}, {}, false},
        {"project does not contain", {Field::taskProject, Operator::doesNotContain, "gar"}, {.tasks = {{.project = "home"}, {}}}, true},
        {"project does not contain: one has", {Field::taskProject, Operator::doesNotContain, "gar"},
         {.tasks = {{.project = "home"}, {.project = "garden"}}}, false},
        {"project does not contain: no tasks", {Field::taskProject, Operator::doesNotContain, "gar"}, {}, false},
        {"project is not", {Field::taskProject, Operator::isNot, "garden"}, {.tasks = {{.project = "home"}, {}}}, true},
        {"project is not: one is", {Field::taskProject, Operator::isNot, "garden"},
         {.tasks = {{.project = "home"}, {.project = "GARDEN"}}}, false},
        {"project is not: no tasks", {Field::taskProject, Operator::isNot, "garden"}, {}, false},
        {"project not under", {Field::taskProject, Operator::notUnder, "home"}, {.tasks = {{.project = "work"}}}, true},
        {"project not under: one below", {Field::taskProject, Operator::notUnder, "home"},
         {.tasks = {{.project = "work"}, {.project = "home/x"}}}, false},
        {"project not under: no tasks", {Field::taskProject, Operator::notUnder, "home"}, {}, false},
        {"context is", {Field::taskContext, Operator::is, "Phone"}, {.tasks = {{}, {.contexts = {"phone"}}}}, true},
        {"context contains", {Field::taskContext, Operator::contains, "HON"}, {.tasks = {{.contexts = {"phone"}}}}, true},
        {"context under", {Field::taskContext, Operator::isUnder, "errands"}, {.tasks = {{.contexts = {"errands/town"}}}}, true},
        {"context none", {Field::taskContext, Operator::isNone, ""}, {.tasks = {{.contexts = {"a"}}, {}}}, true},
        {"context is not", {Field::taskContext, Operator::isNot, "phone"}, {.tasks = {{.contexts = {"errands"}}, {}}}, true},
        {"context is not: one has it", {Field::taskContext, Operator::isNot, "phone"},
         {.tasks = {{.contexts = {"errands"}}, {.contexts = {"phone"}}}}, false},
        {"context is not: no tasks", {Field::taskContext, Operator::isNot, "phone"}, {}, false},
        {"context does not contain", {Field::taskContext, Operator::doesNotContain, "hon"}, {.tasks = {{}}}, true},
        {"context does not contain: no tasks", {Field::taskContext, Operator::doesNotContain, "hon"}, {}, false},
        {"context not under", {Field::taskContext, Operator::notUnder, "errands"}, {.tasks = {{.contexts = {"home"}}}}, true},
        {"context not under: no tasks", {Field::taskContext, Operator::notUnder, "errands"}, {}, false},
        {"completion is", {Field::taskCompletion, Operator::is, ""}, {.tasks = {{.done = true}}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const BuiltTasks built = build(c.sample);
        EXPECT_EQ(QBQueryExecutor::ruleHolds(c.rule, built.candidate()), c.holds);
    }
}

TEST(QueryOverdue, ATaskDueTodayBecomesOverdueAt17OnTheWallClockNotAtMidnight) {
    struct Case {
        const char* name;
        local_days dueDay;
        QBInstant now;
        bool overdue;
    };
    const local_days springForward{year{2024} / March / 31};  // Berlin: 02:00 → 03:00
    const local_days fallBack{year{2024} / October / 27};     // Berlin: 03:00 → 02:00
    const Case cases[] = {
        {"midnight", kToday, wallClock(kToday, hours{0}), false},
        {"16:59:59", kToday, wallClock(kToday, hours{16}, minutes{59}) + seconds{59}, false},
        {"17:00", kToday, wallClock(kToday, hours{17}), true},
        {"23:59", kToday, wallClock(kToday, hours{23}, minutes{59}), true},
        {"yesterday's, just after midnight", kToday - days{1}, wallClock(kToday, hours{0}, minutes{1}), true},
        {"tomorrow's, late today", kToday + days{1}, wallClock(kToday, hours{23}), false},
        // 17 hours after midnight is 18:00 on the day the clocks go forward and 16:00 on the day
        // they go back; only the wall clock gives 17:00.
        {"spring forward, 16:59", springForward, wallClock(springForward, hours{16}, minutes{59}), false},
        {"spring forward, 17:00", springForward, wallClock(springForward, hours{17}), true},
        {"fall back, 16:30", fallBack, wallClock(fallBack, hours{16}, minutes{30}), false},
        {"fall back, 17:00", fallBack, wallClock(fallBack, hours{17}), true},
    };
    const QBQueryRule overdue{Field::taskDueDate, Operator::isOverdue, ""};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QBScopedClock clock(c.now, kBerlin);
        QBTask task;
        task.dateDue = QBDateFormat::startOfDay(c.dueDay, kBerlin);
        EXPECT_EQ(QBQueryExecutor::ruleHolds(overdue, task), c.overdue);
    }
}

TEST(QueryWindows, CountCalendarDaysInTheClocksZoneAcrossDaylightSavingChanges) {
    // Thursday 28 March 2024, noon in Berlin; the clocks go forward on Sunday the 31st, so the
    // seven days from today are 167 hours long.
    const local_days thursday{year{2024} / March / 28};
    struct Case {
        const char* name;
        QBQueryRule rule;
        int dueIn;
        bool holds;
    };
    const Case cases[] = {
        {"this week, 6th day", {Field::taskDueDate, Operator::isThisWeek, ""}, 6, true},
        {"this week, 7th day", {Field::taskDueDate, Operator::isThisWeek, ""}, 7, false},
        {"next week, 7th day", {Field::taskDueDate, Operator::isNextWeek, ""}, 7, true},
        {"next week, 14th day", {Field::taskDueDate, Operator::isNextWeek, ""}, 14, false},
        {"before 7 days, 7th day", {Field::taskDueDate, Operator::beforeDaysFromToday, "7"}, 7, false},
        {"before 7 days, 6th day", {Field::taskDueDate, Operator::beforeDaysFromToday, "7"}, 6, true},
        {"before 4 days, 4th day", {Field::taskDueDate, Operator::beforeDaysFromToday, "4"}, 4, false},
    };
    QBScopedClock clock(wallClock(thursday, hours{12}), kBerlin);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QBQueryExecutor::ruleHolds(c.rule, makeTask({.dueIn = c.dueIn}, thursday)), c.holds);
    }

    // "Within the last 7 days" reaches back to the same wall-clock time a week ago (11:00 on the
    // 27th, before the change), not 168 hours (10:00 then).
    const local_days wednesdayAfter{year{2024} / April / 3};
    QBScopedClock later(wallClock(wednesdayAfter, hours{11}), kBerlin);
    const QBQueryRule lastWeek{Field::dateModified, Operator::withinLastDays, "7"};
    for (auto [minute, holds] : {std::pair{30, false}, std::pair{59, false}}) {
        const BuiltTasks built = build({.edit = modifiedAt(wallClock(wednesdayAfter - days{7}, hours{10}, minutes{minute}))});
        EXPECT_EQ(QBQueryExecutor::ruleHolds(lastWeek, built.candidate()), holds) << minute;
    }
    const BuiltTasks onTheHour = build({.edit = modifiedAt(wallClock(wednesdayAfter - days{7}, hours{11}))});
    EXPECT_TRUE(QBQueryExecutor::ruleHolds(lastWeek, onTheHour.candidate()));
}

TEST(QueryWindows, TodayIsTheDayInTheClocksZone) {
    // 23:30 UTC on 15 May is already 16 May in Berlin and still 15 May in New York.
    const QBInstant instant = QBInstant{sys_days{year{2024} / May / 15} + hours{23} + minutes{30}};
    const QBQueryRule today{Field::taskDueDate, Operator::isToday, ""};
    struct Case {
        const char* zone;
        local_days dueDay;
        bool holds;
    };
    const Case cases[] = {
        {kBerlin, local_days{year{2024} / May / 16}, true},
        {kBerlin, local_days{year{2024} / May / 15}, false},
        {"America/New_York", local_days{year{2024} / May / 15}, true},
        {"America/New_York", local_days{year{2024} / May / 16}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        QBScopedClock clock(instant, c.zone);
        QBTask task;
        task.dateDue = QBDateFormat::startOfDay(c.dueDay, c.zone);
        EXPECT_EQ(QBQueryExecutor::ruleHolds(today, task), c.holds);
    }
}

// Combining rules: the notes are fixed; each query names the titles it must find, in order.
TEST(QueryMatching, CombinersAndTaskGroupsSelectTheRightNotesInOrder) {
    QBScopedClock clock(pinnedNow(), kBerlin);
    const std::vector<std::pair<const char*, Sample>> samples = {
        {"untagged, no tasks", {}},
        {"work, p3 home + p1 garden", {.tags = {"work"}, .tasks = {{.priority = 3, .project = "home"}, {.priority = 1, .project = "garden"}}}},
        {"home, p3 garden", {.tags = {"home"}, .tasks = {{.priority = 3, .project = "garden"}}}},
        {"work/x, done p3 garden", {.tags = {"work/x"}, .tasks = {{.done = true, .priority = 3, .project = "garden"}}}},
    };
    std::vector<BuiltTasks> built;
    for (const auto& [title, sample] : samples) {
        built.push_back(build(sample));
        built.back().note.title = title;
    }
    std::vector<QBQueryExecutor::Candidate> candidates;
    for (const auto& b : built) candidates.push_back(b.candidate());

    const QBQueryRule p3{Field::taskPriority, Operator::is, "3"};
    const QBQueryRule garden{Field::taskProject, Operator::is, "garden"};
    const QBQueryRule work{Field::tag, Operator::isUnder, "work"};
    const QBQueryRule home{Field::tag, Operator::is, "home"};
    const QBQueryRule nobody{Field::tag, Operator::is, "nobody"};
    using C = QBSavedQuery::Combiner;
    struct Case {
        const char* name;
        C combiner;
        std::vector<QBQueryRule> rules;
        std::optional<QBTaskRuleGroup> group;
        std::vector<std::string> found;
    };
    const std::vector<std::string> everyone{samples[0].first, samples[1].first, samples[2].first, samples[3].first};
    const Case cases[] = {
        {"all, no rules: everything", C::all, {}, std::nullopt, everyone},
        {"any, no rules: nothing", C::any, {}, std::nullopt, {}},
        {"all, no rules, empty group: ignored", C::all, {}, QBTaskRuleGroup{}, everyone},
        {"any, no rules, empty group: ignored", C::any, {}, QBTaskRuleGroup{}, {}},
        {"all: every rule", C::all, {work, p3}, std::nullopt, {samples[1].first}},
        {"any: one rule is enough", C::any, {home, work}, std::nullopt, {samples[1].first, samples[2].first, samples[3].first}},
        {"any: none holds", C::any, {nobody}, std::nullopt, {}},
        {"rules alone may hold on different tasks", C::all, {p3, garden}, std::nullopt, {samples[1].first, samples[2].first}},
        {"a group needs one task with all of them", C::all, {}, QBTaskRuleGroup{{p3, garden}}, {samples[2].first}},
        {"a group alone decides under any", C::any, {}, QBTaskRuleGroup{{garden}}, {samples[1].first, samples[2].first, samples[3].first}},
        {"group and rules", C::all, {work}, QBTaskRuleGroup{{garden}}, {samples[1].first, samples[3].first}},
        {"group holds, rules do not", C::any, {nobody}, QBTaskRuleGroup{{garden}}, {}},
        {"group fails, rules hold", C::all, {home}, QBTaskRuleGroup{{p3, {Field::taskProject, Operator::is, "home"}}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QBSavedQuery query{.name = c.name, .combiner = c.combiner, .rules = c.rules, .taskGroup = c.group};
        std::vector<std::string> found;
        for (const auto& match : QBQueryExecutor::filter(candidates, query)) found.push_back(match.note.title);
        EXPECT_EQ(found, c.found);
        for (const auto& candidate : candidates) {
            const bool listed = std::find(c.found.begin(), c.found.end(), candidate.note.title) != c.found.end();
            EXPECT_EQ(QBQueryExecutor::matches(query, candidate), listed) << candidate.note.title;
        }
    }
}

TEST(QueryMatching, TheBuiltInQueriesFindWhatTheirNamesSay) {
    QBScopedClock clock(wallClock(kToday, hours{18}), kBerlin);  // past 17:00: today's tasks are overdue
    struct Case {
        const char* title;
        std::vector<TaskSpec> tasks;
        bool overdue, dueToday, dueThisWeek;
    };
    const Case cases[] = {
        {"due yesterday", {{.dueIn = -1}}, true, false, true},
        {"due today", {{.dueIn = 0}}, true, true, true},
        {"due in six days", {{.dueIn = 6}}, false, false, true},
        {"due in a week", {{.dueIn = 7}}, false, false, false},
        {"done today", {{.dueIn = 0, .done = true}}, false, false, false},
        {"no due date", {{}}, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const BuiltTasks built = build({.edit = [&](QBNote& n) {
                                       for (const auto& t : c.tasks) (t.done ? n.doneTaskCount : n.activeTaskCount) += 1;
                                       n.hasActiveTasks = n.activeTaskCount > 0;
                                   },
                                   .tasks = c.tasks});
        const auto found = [&](const QBUUID& id) { return QBQueryExecutor::matches(*QBSavedQuery::builtIn(id), built.candidate()); };
        EXPECT_EQ(found(QBSavedQuery::kOverdueID), c.overdue);
        EXPECT_EQ(found(QBSavedQuery::kDueTodayID), c.dueToday);
        EXPECT_EQ(found(QBSavedQuery::kDueThisWeekID), c.dueThisWeek);
    }
}

}  // namespace

#include "QBCore/query/QBQueryExecutor.hpp"

#include "QBCore/notefile/QBTaskDue.hpp"
#include "QBCore/platform/QBDateFormat.hpp"
#include "QBCore/platform/QBUnicode.hpp"
#include "QBCore/query/QBQueryValues.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>

using namespace std::chrono;

namespace {

using Field = QBQueryRule::Field;
using Operator = QBQueryRule::Operator;

// The clock's reading for one evaluation, so that every rule of every note sees the same "now",
// and the day starts the rules ask for, each worked out through the zone's rules once rather
// than once per task.
class Today {
public:
    Today() : clock_(QBClock::current()), now_(clock_->now()), zone_(clock_->timeZoneID()),
              today_(QBDateFormat::localDay(now_, zone_)) {}

    QBInstant now() const { return now_; }

    // The first moment of the calendar day `days` days after today (before it when negative).
    QBInstant startOfDayFromToday(int days) { return startOfDay(today_ + std::chrono::days{days}); }

    QBInstant startOfDay(local_days day) {
        auto [it, added] = dayStarts_.try_emplace(day);
        if (added) it->second = QBDateFormat::startOfDay(day, zone_);
        return it->second;
    }

    // Now, `days` calendar days ago: the same wall-clock time on that day.
    QBInstant daysAgo(int days) {
        auto [it, added] = daysAgo_.try_emplace(days);
        if (added) it->second = QBDateFormat::addDays(now_, -days, zone_);
        return it->second;
    }

    // Whether a task due on the day `due` falls on (in this zone) is overdue now: its day at
    // 17:00 has come. That holds for every day before today and for no day after it, so only
    // today's 17:00 needs the zone's rules.
    bool isOverdue(QBInstant due) {
        if (due >= startOfDayFromToday(1)) return false;
        if (due < startOfDayFromToday(0)) return true;
        if (!todayDueMoment_) todayDueMoment_ = QBTaskDue::dueMoment(today_, zone_);
        return now_ >= *todayDueMoment_;
    }

private:
    std::shared_ptr<const QBClock> clock_;
    QBInstant now_;
    std::string zone_;
    local_days today_;
    std::map<local_days, QBInstant> dayStarts_;
    std::map<int, QBInstant> daysAgo_;
    std::optional<QBInstant> todayDueMoment_;
};

// A date against "within last N days", "before day", "after day" — the tests note dates and task
// due dates share.
bool dateHolds(QBInstant date, const QBQueryRule& rule, Today& today) {
    switch (rule.op) {
    case Operator::withinLastDays: return date >= today.daysAgo(QBQueryValues::dayCount(rule.value));
    case Operator::before: {
        auto day = QBQueryValues::day(rule.value);
        return day && date < today.startOfDay(*day);
    }
    case Operator::after: {
        auto day = QBQueryValues::day(rule.value);  // the day itself is not after it
        return day && date >= today.startOfDay(*day + days{1});
    }
    default: return false;
    }
}

bool dueHolds(const QBQueryRule& rule, const QBTask& task, Today& today) {
    if (!task.dateDue) return false;
    const QBInstant due = *task.dateDue;
    const bool open = !task.isComplete;
    auto within = [&](int fromDay, int toDay) {
        return today.startOfDayFromToday(fromDay) <= due && due < today.startOfDayFromToday(toDay);
    };
    switch (rule.op) {
    case Operator::isOverdue: return open && today.isOverdue(due);
    case Operator::isToday: return open && within(0, 1);
    case Operator::isThisWeek: return open && within(0, 7);  // a rolling seven days from today
    case Operator::isNextWeek: return open && within(7, 14);
    case Operator::beforeDaysFromToday: return due < today.startOfDayFromToday(QBQueryValues::dayCount(rule.value));
    case Operator::withinLastDays: return dateHolds(due, rule, today) && due <= today.now();
    case Operator::before:
    case Operator::after: return dateHolds(due, rule, today);
    default: return false;
    }
}

bool priorityHolds(const QBQueryRule& rule, const QBTask& task) {
    if (task.isComplete) return false;
    const std::int64_t wanted = QBQueryValues::priority(rule.value);
    switch (rule.op) {
    case Operator::is: return task.priority == wanted;
    case Operator::isNot: return task.priority > 0 && task.priority != wanted;  // "no priority" is not another priority
    default: return false;
    }
}

bool projectHolds(const QBQueryRule& rule, const QBTask& task) {
    // An empty project is no project, as "is none" counts it.
    const bool has = task.project && !task.project->empty();
    const std::string_view project = has ? std::string_view(*task.project) : std::string_view();
    switch (rule.op) {
    case Operator::is: return has && QBQueryValues::equalsIgnoringCase(project, rule.value);
    case Operator::isNot: return has && !QBQueryValues::equalsIgnoringCase(project, rule.value);
    case Operator::contains: return has && QBQueryValues::containsIgnoringCase(project, rule.value);
    case Operator::doesNotContain: return has && !QBQueryValues::containsIgnoringCase(project, rule.value);
    case Operator::isUnder: return QBQueryValues::isUnder(project, rule.value);
    case Operator::notUnder: return !QBQueryValues::isUnder(project, rule.value);
    case Operator::isNone: return !has;
    default: return false;
    }
}

bool contextHolds(const QBQueryRule& rule, const QBTask& task) {
    const auto& contexts = task.contexts;
    auto any = [&](auto&& test) { return std::any_of(contexts.begin(), contexts.end(), test); };
    switch (rule.op) {
    case Operator::is:
    case Operator::isNot: {
        // Contexts are kept lower-cased, so the value is lower-cased to meet them.
        const std::string wanted = QBUnicode::toLower(rule.value);
        const bool found = any([&](const std::string& context) { return context == wanted; });
        return rule.op == Operator::is ? found : !found;
    }
    case Operator::contains:
    case Operator::doesNotContain: {
        const bool found = any([&](const std::string& c) { return QBQueryValues::containsIgnoringCase(c, rule.value); });
        return rule.op == Operator::contains ? found : !found;
    }
    // Contexts may be nested like tags and projects ("errands/town"); "is under" reads them so.
    case Operator::isUnder:
    case Operator::notUnder: {
        const bool found = any([&](const std::string& context) { return QBQueryValues::isUnder(context, rule.value); });
        return rule.op == Operator::isUnder ? found : !found;
    }
    case Operator::isNone: return contexts.empty();
    default: return false;
    }
}

bool taskHolds(const QBQueryRule& rule, const QBTask& task, Today& today) {
    switch (rule.field) {
    case Field::taskDueDate: return dueHolds(rule, task, today);
    case Field::taskPriority: return priorityHolds(rule, task);
    case Field::taskCompletion:
        if (rule.op == Operator::isTrue) return task.isComplete;
        if (rule.op == Operator::isFalse) return !task.isComplete;
        return false;
    case Field::taskProject: return projectHolds(rule, task);
    case Field::taskContext: return contextHolds(rule, task);
    default: return false;
    }
}

// The positive form of a negated project or context rule, whose note-level meaning is "the note
// has tasks and none satisfies the positive rule". A note without tasks therefore matches none
// of them: a negation says something about the note's tasks, and it has none to say it of.
std::optional<Operator> positiveOf(const QBQueryRule& rule) {
    if (rule.field != Field::taskProject && rule.field != Field::taskContext) return std::nullopt;
    switch (rule.op) {
    case Operator::isNot: return Operator::is;
    case Operator::doesNotContain: return Operator::contains;
    case Operator::notUnder: return Operator::isUnder;
    default: return std::nullopt;
    }
}

bool taskFieldHolds(const QBQueryRule& rule, const QBQueryExecutor::Candidate& candidate, Today& today) {
    const auto& tasks = candidate.tasks;
    if (rule.field == Field::taskCompletion && rule.op == Operator::isFalse) return candidate.note.hasActiveTasks;
    if (auto positive = positiveOf(rule)) {
        const QBQueryRule asked{rule.field, *positive, rule.value};
        return !tasks.empty() &&
               std::none_of(tasks.begin(), tasks.end(), [&](const QBTask& task) { return taskHolds(asked, task, today); });
    }
    return std::any_of(tasks.begin(), tasks.end(), [&](const QBTask& task) { return taskHolds(rule, task, today); });
}

bool flagHolds(const QBQueryRule& rule, bool flag) {
    if (rule.op == Operator::isTrue) return flag;
    if (rule.op == Operator::isFalse) return !flag;
    return false;
}

bool textHolds(const QBQueryRule& rule, std::string_view text) {
    if (rule.op == Operator::contains) return QBQueryValues::containsIgnoringCase(text, rule.value);
    if (rule.op == Operator::doesNotContain) return !QBQueryValues::containsIgnoringCase(text, rule.value);
    return false;
}

bool tagHolds(const QBQueryRule& rule, std::span<const std::string> tags) {
    auto any = [&](auto&& test) { return std::any_of(tags.begin(), tags.end(), test); };
    switch (rule.op) {
    case Operator::is: return any([&](const std::string& tag) { return tag == rule.value; });
    case Operator::isNot: return !any([&](const std::string& tag) { return tag == rule.value; });
    case Operator::isUnder: return any([&](const std::string& tag) { return QBQueryValues::isUnder(tag, rule.value); });
    case Operator::notUnder: return !any([&](const std::string& tag) { return QBQueryValues::isUnder(tag, rule.value); });
    default: return false;
    }
}

bool sizeHolds(const QBQueryRule& rule, std::int64_t size) {
    auto limit = QBQueryValues::parseSize(rule.value);
    if (!limit) return false;  // no 64-bit size is comparable with one that does not fit
    if (rule.op == Operator::greaterThan) return size > *limit;
    if (rule.op == Operator::lessThan) return size < *limit;
    return false;
}

bool noteHolds(const QBQueryRule& rule, const QBQueryExecutor::Candidate& candidate, Today& today) {
    const QBNote& note = candidate.note;
    switch (rule.field) {
    case Field::tag: return tagHolds(rule, candidate.tags);
    case Field::content: return textHolds(rule, note.text);
    case Field::title: return textHolds(rule, note.title);
    case Field::dateModified: return dateHolds(note.modifiedDate, rule, today);
    case Field::dateCreated: return dateHolds(note.creationDate, rule, today);
    case Field::isFavourite: return flagHolds(rule, note.isFavourite);
    case Field::hasTasks: return flagHolds(rule, note.activeTaskCount + note.doneTaskCount > 0);
    case Field::isDailyNote: return flagHolds(rule, note.dailyDate.has_value());
    // Whether trashed notes are candidates at all is the caller's choice; this field never
    // narrows the result.
    case Field::isTrashed: return rule.op == Operator::isTrue || rule.op == Operator::isFalse;
    case Field::isArchived: return flagHolds(rule, note.status == "archived");
    case Field::size: return sizeHolds(rule, note.size);
    case Field::taskDueDate:
    case Field::taskPriority:
    case Field::taskCompletion:
    case Field::taskProject:
    case Field::taskContext: return taskFieldHolds(rule, candidate, today);
    }
    return false;
}

bool matchesAt(const QBSavedQuery& query, const QBQueryExecutor::Candidate& candidate, Today& today) {
    const auto holds = [&](const QBQueryRule& rule) { return noteHolds(rule, candidate, today); };
    if (query.taskGroup && !query.taskGroup->rules.empty()) {
        const auto& group = query.taskGroup->rules;
        const bool someTask = std::any_of(candidate.tasks.begin(), candidate.tasks.end(), [&](const QBTask& task) {
            return std::all_of(group.begin(), group.end(), [&](const QBQueryRule& rule) { return taskHolds(rule, task, today); });
        });
        if (!someTask) return false;
        if (query.rules.empty()) return true;  // the group alone decides
    }
    if (query.combiner == QBSavedQuery::Combiner::any) return std::any_of(query.rules.begin(), query.rules.end(), holds);
    return std::all_of(query.rules.begin(), query.rules.end(), holds);
}

}  // namespace

bool QBQueryExecutor::matches(const QBSavedQuery& query, const Candidate& candidate) {
    Today today;
    return matchesAt(query, candidate, today);
}

std::vector<QBQueryExecutor::Candidate> QBQueryExecutor::filter(std::span<const Candidate> candidates, const QBSavedQuery& query) {
    Today today;
    std::vector<Candidate> out;
    for (const Candidate& candidate : candidates)
        if (matchesAt(query, candidate, today)) out.push_back(candidate);
    return out;
}

bool QBQueryExecutor::ruleHolds(const QBQueryRule& rule, const Candidate& candidate) {
    Today today;
    return noteHolds(rule, candidate, today);
}

bool QBQueryExecutor::ruleHolds(const QBQueryRule& rule, const QBTask& task) {
    Today today;
    return taskHolds(rule, task, today);
}

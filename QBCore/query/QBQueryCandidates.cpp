#include "QBCore/query/QBQueryCandidates.hpp"

#include <algorithm>

namespace {

using Field = QBQueryRule::Field;
using Operator = QBQueryRule::Operator;
using Requirement = QBIndexContext::NoteScan::Requirement;

// How much a requirement narrows: a stronger one implies every weaker one it is compared with here.
int strength(Requirement r) {
    switch (r) {
    case Requirement::none: return 0;
    case Requirement::anyTask: return 1;
    case Requirement::openTask:
    case Requirement::completedTask:
    case Requirement::taskWithDueDate: return 2;
    case Requirement::openTaskWithDueDate: return 3;
    }
    return 0;
}

// What one rule says about the tasks a single task must be (task level) — and so what the note
// must own. Rules over stored counts or flags (hasTasks, "taskCompletion is false", which reads
// hasActiveTasks) imply nothing about task rows and give none.
Requirement implied(const QBQueryRule& rule) {
    switch (rule.field) {
    case Field::taskDueDate:
        switch (rule.op) {
        case Operator::isOverdue:
        case Operator::isToday:
        case Operator::isThisWeek:
        case Operator::isNextWeek: return Requirement::openTaskWithDueDate;
        default: return Requirement::taskWithDueDate;  // every other due rule needs a due date, or never holds
        }
    case Field::taskPriority: return Requirement::openTask;  // "is" and "is not" look at open tasks only
    case Field::taskCompletion: return rule.op == Operator::isTrue ? Requirement::completedTask : Requirement::none;
    // Positive rules need a task that holds them; negated ones need the note to have tasks.
    case Field::taskProject:
    case Field::taskContext: return Requirement::anyTask;
    default: return Requirement::none;
    }
}

// Within one task group every rule holds for the same task, so an open-task rule and a due-date
// rule together ask for an open task with a due date.
Requirement combinedForOneTask(const std::vector<QBQueryRule>& rules) {
    bool open = false, due = false, done = false, any = false;
    for (const auto& rule : rules) {
        switch (implied(rule)) {
        case Requirement::none: break;
        case Requirement::anyTask: any = true; break;
        case Requirement::openTask: open = true; break;
        case Requirement::completedTask: done = true; break;
        case Requirement::taskWithDueDate: due = true; break;
        case Requirement::openTaskWithDueDate: open = due = true; break;
        }
        // A task-level "taskCompletion is false" is about the task itself, unlike the note rule.
        if (rule.field == Field::taskCompletion && rule.op == Operator::isFalse) open = true;
    }
    if (open && due) return Requirement::openTaskWithDueDate;
    if (due) return Requirement::taskWithDueDate;
    if (open && !done) return Requirement::openTask;
    if (done && !open) return Requirement::completedTask;
    if (open || done || any) return Requirement::anyTask;
    return Requirement::none;
}

}  // namespace

QBQueryCandidates::Scan QBQueryCandidates::scanFor(const QBSavedQuery& query) {
    Scan scan;
    scan.withTaskTexts = false;  // no rule reads a task's text
    scan.withText = std::any_of(query.rules.begin(), query.rules.end(), [](const QBQueryRule& r) { return r.field == Field::content; });

    Requirement best = Requirement::none;
    auto consider = [&](Requirement r) {
        if (strength(r) > strength(best)) best = r;
    };
    const bool group = query.taskGroup && !query.taskGroup->rules.empty();
    if (group) consider(combinedForOneTask(query.taskGroup->rules));
    // With a group, note rules are checked too (unless there are none); every one must hold
    // under "all", so each is a requirement of its own.
    if (query.combiner == QBSavedQuery::Combiner::all) {
        for (const auto& rule : query.rules) consider(implied(rule));
    } else if (!query.rules.empty()) {
        // Under "any" only what every rule requires is required: here, at most "has a task".
        const bool everyNeedsTask = std::all_of(query.rules.begin(), query.rules.end(),
                                                [](const QBQueryRule& r) { return implied(r) != Requirement::none; });
        if (everyNeedsTask) consider(Requirement::anyTask);
    }
    scan.requirement = best;
    return scan;
}

QBQueryCandidates QBQueryCandidates::load(QBIndexContext& context, const Scan& scan) {
    QBQueryCandidates out;
    out.notes_ = context.scanNotes(scan);
    const auto tasks = context.scanTasks(scan);
    const auto tags = context.scanTagTexts(scan);
    out.tags_.resize(out.notes_.size());
    out.tasks_.resize(out.notes_.size());
    // All three lists are in note order: one merge pass places every task and tag.
    std::size_t ti = 0, gi = 0;
    for (std::size_t i = 0; i < out.notes_.size(); ++i) {
        const QBRowID pk = out.notes_[i].rowID;
        while (ti < tasks.size() && tasks[ti].note < pk) ++ti;
        while (ti < tasks.size() && tasks[ti].note == pk) out.tasks_[i].push_back(tasks[ti++]);
        while (gi < tags.size() && tags[gi].first < pk) ++gi;
        while (gi < tags.size() && tags[gi].first == pk) out.tags_[i].push_back(tags[gi++].second);
    }
    out.candidates_.reserve(out.notes_.size());
    for (std::size_t i = 0; i < out.notes_.size(); ++i) out.candidates_.push_back({out.notes_[i], out.tags_[i], out.tasks_[i]});
    return out;
}

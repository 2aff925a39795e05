#include "QBCore/query/QBSavedQuery.hpp"

#include <array>

using namespace std::chrono;

namespace {

// 2001-01-01 00:00:00 UTC plus `offset` seconds.
QBInstant seededDate(int offset) { return QBInstant{sys_days{year{2001} / January / 1} + seconds{offset}}; }

using Field = QBQueryRule::Field;
using Operator = QBQueryRule::Operator;

const std::array<QBSavedQuery, 3>& definitions() {
    static const std::array<QBSavedQuery, 3> queries{{
        {.id = QBSavedQuery::kOverdueID,
         .name = "Overdue",
         .rules = {{Field::taskDueDate, Operator::isOverdue, ""}},
         .createdDate = seededDate(0),
         .symbolName = "exclamationmark.circle",
         .tintColorName = "red"},
        {.id = QBSavedQuery::kDueTodayID,
         .name = "Due Today",
         .rules = {{Field::taskDueDate, Operator::isToday, ""}},
         .createdDate = seededDate(1),
         .symbolName = "calendar",
         .tintColorName = "orange"},
        {.id = QBSavedQuery::kDueThisWeekID,
         .name = "Due This Week",
         .rules = {{Field::taskCompletion, Operator::isFalse, ""}, {Field::taskDueDate, Operator::beforeDaysFromToday, "7"}},
         .createdDate = seededDate(2),
         .symbolName = "calendar.badge.clock",
         .tintColorName = "blue"},
    }};
    return queries;
}

}  // namespace

std::string_view QBSavedQuery::caseName(Combiner combiner) { return combiner == Combiner::any ? "any" : "all"; }

std::optional<QBSavedQuery::Combiner> QBSavedQuery::parseCombiner(std::string_view name) {
    if (name == "all") return Combiner::all;
    if (name == "any") return Combiner::any;
    return std::nullopt;
}

std::span<const QBSavedQuery> QBSavedQuery::builtIns() { return definitions(); }

std::span<const QBUUID> QBSavedQuery::builtInIDs() {
    static const std::array<QBUUID, 3> ids{kOverdueID, kDueTodayID, kDueThisWeekID};
    return ids;
}

const QBSavedQuery* QBSavedQuery::builtIn(const QBUUID& id) {
    for (const auto& query : definitions())
        if (query.id == id) return &query;
    return nullptr;
}

std::string QBSavedQuery::defaultSymbolName(const QBUUID& id) {
    if (const auto* query = builtIn(id)) return *query->symbolName;
    return "magnifyingglass";
}

QBSavedQuery QBSavedQuery::withBuiltInRules() const {
    QBSavedQuery out = *this;
    if (const auto* definition = builtIn(id)) {
        out.combiner = definition->combiner;
        out.rules = definition->rules;
        out.taskGroup = definition->taskGroup;
    }
    return out;
}

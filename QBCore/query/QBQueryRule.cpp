#include "QBCore/query/QBQueryRule.hpp"

#include <array>
#include <functional>

namespace {

using Field = QBQueryRule::Field;
using Operator = QBQueryRule::Operator;

struct FieldName {
    Field field;
    std::string_view caseName;
    std::string_view label;
};

struct OperatorName {
    Operator op;
    std::string_view caseName;
    std::string_view label;
};

// Indexed by the enumeration's value; the static_asserts below keep the order honest.
constexpr std::array<FieldName, 16> kFields{{
    {Field::tag, "tag", "Tag"},
    {Field::content, "content", "Content"},
    {Field::title, "title", "Title"},
    {Field::dateModified, "dateModified", "Date Modified"},
    {Field::dateCreated, "dateCreated", "Date Created"},
    {Field::isFavourite, "isFavourite", "Is Favourite"},
    {Field::hasTasks, "hasTasks", "Has Tasks"},
    {Field::isDailyNote, "isDailyNote", "Is Daily Note"},
    {Field::isTrashed, "isTrashed", "Is Trashed"},
    {Field::isArchived, "isArchived", "Is Archived"},
    {Field::size, "size", "Size"},
    {Field::taskDueDate, "taskDueDate", "Task Due Date"},
    {Field::taskPriority, "taskPriority", "Task Priority"},
    {Field::taskCompletion, "taskCompletion", "Task Completion"},
    {Field::taskProject, "taskProject", "Task Project"},
    {Field::taskContext, "taskContext", "Task Context"},
}};

constexpr std::array<OperatorName, 19> kOperators{{
    {Operator::is, "is", "is"},
    {Operator::isNot, "isNot", "is not"},
    {Operator::contains, "contains", "contains"},
    {Operator::doesNotContain, "doesNotContain", "does not contain"},
    {Operator::withinLastDays, "withinLastDays", "within last N days"},
    {Operator::before, "before", "before"},
    {Operator::after, "after", "after"},
    {Operator::isTrue, "isTrue", "is true"},
    {Operator::isFalse, "isFalse", "is false"},
    {Operator::isOverdue, "isOverdue", "is overdue"},
    {Operator::isToday, "isToday", "is today"},
    {Operator::isThisWeek, "isThisWeek", "is this week"},
    {Operator::isNextWeek, "isNextWeek", "is next week"},
    {Operator::beforeDaysFromToday, "beforeDaysFromToday", "before N days from today"},
    {Operator::greaterThan, "greaterThan", "greater than"},
    {Operator::lessThan, "lessThan", "less than"},
    {Operator::isUnder, "isUnder", "is under"},
    {Operator::notUnder, "notUnder", "is not under"},
    {Operator::isNone, "isNone", "is none"},
}};

constexpr bool fieldsInOrder() {
    for (std::size_t i = 0; i < kFields.size(); ++i)
        if (static_cast<std::size_t>(kFields[i].field) != i) return false;
    return true;
}
constexpr bool operatorsInOrder() {
    for (std::size_t i = 0; i < kOperators.size(); ++i)
        if (static_cast<std::size_t>(kOperators[i].op) != i) return false;
    return true;
}
static_assert(fieldsInOrder() && static_cast<std::size_t>(Field::taskContext) + 1 == kFields.size());
static_assert(operatorsInOrder() && static_cast<std::size_t>(Operator::isNone) + 1 == kOperators.size());

constexpr std::array<Field, kFields.size()> kAllFields = [] {
    std::array<Field, kFields.size()> out{};
    for (std::size_t i = 0; i < kFields.size(); ++i) out[i] = kFields[i].field;
    return out;
}();
constexpr std::array<Operator, kOperators.size()> kAllOperators = [] {
    std::array<Operator, kOperators.size()> out{};
    for (std::size_t i = 0; i < kOperators.size(); ++i) out[i] = kOperators[i].op;
    return out;
}();

}  // namespace

std::span<const Field> QBQueryRule::allFields() { return kAllFields; }
std::span<const Operator> QBQueryRule::allOperators() { return kAllOperators; }

std::string_view QBQueryRule::caseName(Field field) { return kFields.at(static_cast<std::size_t>(field)).caseName; }
std::string_view QBQueryRule::caseName(Operator op) { return kOperators.at(static_cast<std::size_t>(op)).caseName; }
std::string_view QBQueryRule::label(Field field) { return kFields.at(static_cast<std::size_t>(field)).label; }
std::string_view QBQueryRule::label(Operator op) { return kOperators.at(static_cast<std::size_t>(op)).label; }

std::optional<Field> QBQueryRule::parseField(std::string_view name) {
    for (const auto& entry : kFields)
        if (entry.caseName == name) return entry.field;
    return std::nullopt;
}

std::optional<Operator> QBQueryRule::parseOperator(std::string_view name) {
    for (const auto& entry : kOperators)
        if (entry.caseName == name) return entry.op;
    return std::nullopt;
}

std::size_t std::hash<QBQueryRule>::operator()(const QBQueryRule& rule) const noexcept {
    std::size_t h = std::hash<std::string>{}(rule.value);
    h ^= (static_cast<std::size_t>(rule.field) * 0x9E3779B97F4A7C15ull) + (h << 6) + (h >> 2);
    h ^= (static_cast<std::size_t>(rule.op) * 0xC2B2AE3D27D4EB4Full) + (h << 6) + (h >> 2);
    return h;
}

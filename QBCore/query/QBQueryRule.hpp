#pragma once
// One rule of a saved query: a field of a note or of its tasks, an operator, and a free-text
// value (a tag, a word, a day "yyyy-MM-dd", a number, a size such as "10 KB"; empty for
// operators that take none). Rules are plain values; what they mean is QBQueryExecutor's.
//
// Fields and operators are stored by case name, so the names below are part of the file format:
// renaming a case breaks every saved query that uses it. Labels are what the query builder shows.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct QBQueryRule {
    enum class Field {
        tag,
        content,
        title,
        dateModified,
        dateCreated,
        isFavourite,
        hasTasks,
        isDailyNote,
        isTrashed,
        isArchived,
        size,
        taskDueDate,
        taskPriority,
        taskCompletion,
        taskProject,
        taskContext,
    };

    enum class Operator {
        is,
        isNot,
        contains,
        doesNotContain,
        withinLastDays,
        before,
        after,
        isTrue,
        isFalse,
        isOverdue,
        isToday,
        isThisWeek,
        isNextWeek,
        beforeDaysFromToday,
        greaterThan,
        lessThan,
        isUnder,
        notUnder,
        isNone,
    };

    Field field = Field::tag;
    Operator op = Operator::is;
    std::string value;

    static std::span<const Field> allFields();        // in declaration order
    static std::span<const Operator> allOperators();  // in declaration order

    static std::string_view caseName(Field field);      // "taskDueDate"
    static std::string_view caseName(Operator op);      // "beforeDaysFromToday"
    static std::string_view label(Field field);         // "Task Due Date"
    static std::string_view label(Operator op);         // "before N days from today"
    // Exact, case-sensitive case names; nullopt for anything else.
    static std::optional<Field> parseField(std::string_view name);
    static std::optional<Operator> parseOperator(std::string_view name);

    friend bool operator==(const QBQueryRule&, const QBQueryRule&) = default;
};

template <>
struct std::hash<QBQueryRule> {
    std::size_t operator()(const QBQueryRule& rule) const noexcept;
};

// "Has a task where ALL of:" — rules that must hold together for one and the same task.
struct QBTaskRuleGroup {
    std::vector<QBQueryRule> rules;

    friend bool operator==(const QBTaskRuleGroup&, const QBTaskRuleGroup&) = default;
};

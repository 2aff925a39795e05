#pragma once
// A computed expression: a small formula over one note's facts — counts, dates, user property
// values — shown as a computed column of a database view or as a derived property's value. The
// tree is a plain value with structural equality; what it shows is QBComputedEvaluator's, and
// its stored form is QBComputedExpressionJSON's.
//
// Case names (of the expression, its operands and every enumeration below) are part of the
// stored form: renaming one breaks every view and schema that uses it. Labels and symbols are
// what the column builder shows.
#include "QBCore/platform/QBUUID.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

enum class ComparisonOp { equal, notEqual, greaterThan, lessThan, greaterOrEqual, lessOrEqual };
enum class AggregateOp { sum, average, min, max, count };
enum class TaskFilter { active, completed, overdue, all };
enum class DateUnit { minutes, hours, days, weeks };

// A number of the note: one of its built-in figures, a user property read as a number, or a constant.
struct Operand {
    enum class BuiltInField {
        wordCount,
        activeTaskCount,
        doneTaskCount,
        overdueTaskCount,
        totalTaskCount,
        daysSinceModified,
        daysUntilDue,
        taskCompletionPercent,
    };
    struct Property {
        std::string name;
        friend bool operator==(const Property&, const Property&) = default;
    };
    struct Constant {
        double value = 0;
        friend bool operator==(const Constant&, const Constant&) = default;
    };
    enum class Kind { builtInField, property, constant };  // in the order of the variant

    std::variant<BuiltInField, Property, Constant> value;

    static Operand builtIn(BuiltInField field) { return {field}; }
    static Operand property(std::string name) { return {Property{std::move(name)}}; }
    static Operand constant(double value) { return {Constant{value}}; }

    Kind kind() const { return static_cast<Kind>(value.index()); }

    static std::span<const BuiltInField> allBuiltInFields();  // in declaration order
    static std::string_view caseName(Kind kind);             // "builtInField"
    static std::string_view caseName(BuiltInField field);    // "wordCount"
    static std::string_view label(BuiltInField field);       // "Words"
    static std::optional<Kind> parseKind(std::string_view name);
    static std::optional<BuiltInField> parseBuiltInField(std::string_view name);

    friend bool operator==(const Operand&, const Operand&) = default;
};

// An instant of the note: its modified or creation date, a user property read as a date, or now.
struct DateOperand {
    enum class BuiltInDate { dateModified, dateCreated };
    struct Property {
        std::string name;
        friend bool operator==(const Property&, const Property&) = default;
    };
    struct Now {
        friend bool operator==(const Now&, const Now&) = default;
    };
    enum class Kind { builtInDate, property, now };  // in the order of the variant

    std::variant<BuiltInDate, Property, Now> value;

    static DateOperand builtIn(BuiltInDate date) { return {date}; }
    static DateOperand property(std::string name) { return {Property{std::move(name)}}; }
    static DateOperand now() { return {Now{}}; }

    Kind kind() const { return static_cast<Kind>(value.index()); }

    static std::string_view caseName(Kind kind);          // "builtInDate"
    static std::string_view caseName(BuiltInDate date);  // "dateModified"
    static std::optional<Kind> parseKind(std::string_view name);
    static std::optional<BuiltInDate> parseBuiltInDate(std::string_view name);

    friend bool operator==(const DateOperand&, const DateOperand&) = default;
};

struct QBComputedExpression {
    enum class MathOp { add, subtract, multiply, divide };

    // The cases, each a struct of its fields. The four without fields are the builder's presets.
    struct DaysUntilDue {
        friend bool operator==(const DaysUntilDue&, const DaysUntilDue&) = default;
    };
    struct DaysSinceModified {
        friend bool operator==(const DaysSinceModified&, const DaysSinceModified&) = default;
    };
    struct TotalTaskCount {
        friend bool operator==(const TotalTaskCount&, const TotalTaskCount&) = default;
    };
    struct TaskCompletionPercent {
        friend bool operator==(const TaskCompletionPercent&, const TaskCompletionPercent&) = default;
    };
    struct PropertyMath {
        std::string propertyName;
        MathOp operation = MathOp::add;
        double operand = 0;  // the right-hand side: property − operand, property ÷ operand
        friend bool operator==(const PropertyMath&, const PropertyMath&) = default;
    };
    struct Comparison {
        Operand lhs;
        ComparisonOp op = ComparisonOp::equal;
        Operand rhs;
        friend bool operator==(const Comparison&, const Comparison&) = default;
    };
    struct FieldMath {
        Operand lhs;
        MathOp op = MathOp::add;
        Operand rhs;
        friend bool operator==(const FieldMath&, const FieldMath&) = default;
    };
    struct Aggregate {
        AggregateOp op = AggregateOp::sum;
        Operand source;
        friend bool operator==(const Aggregate&, const Aggregate&) = default;
    };
    struct TaskList {
        TaskFilter filter = TaskFilter::all;
        friend bool operator==(const TaskList&, const TaskList&) = default;
    };
    struct DateDifference {
        DateOperand from;
        DateOperand to;
        DateUnit unit = DateUnit::days;
        friend bool operator==(const DateDifference&, const DateDifference&) = default;
    };
    struct DateOffset {
        DateOperand base;
        double amount = 0;
        DateUnit unit = DateUnit::days;
        friend bool operator==(const DateOffset&, const DateOffset&) = default;
    };

    // The case names, in the order of the variant.
    enum class Kind {
        daysUntilDue,
        daysSinceModified,
        totalTaskCount,
        taskCompletionPercent,
        propertyMath,
        comparison,
        fieldMath,
        aggregate,
        taskList,
        dateDifference,
        dateOffset,
    };

    std::variant<DaysUntilDue, DaysSinceModified, TotalTaskCount, TaskCompletionPercent, PropertyMath, Comparison,
                 FieldMath, Aggregate, TaskList, DateDifference, DateOffset>
        value;

    Kind kind() const { return static_cast<Kind>(value.index()); }
    std::string_view label() const { return label(kind()); }  // "Date Difference"

    static std::span<const Kind> allKinds();  // in declaration order
    static std::string_view caseName(Kind kind);
    static std::string_view label(Kind kind);
    static std::optional<Kind> parseKind(std::string_view name);

    // Case names, labels and symbols of the enumerations, and exact case-sensitive parsing.
    static std::string_view caseName(MathOp op);        // "subtract"
    static std::string_view symbol(MathOp op);          // "−" (U+2212), "×", "÷", "+"
    static std::string_view caseName(ComparisonOp op);  // "greaterOrEqual"
    static std::string_view symbol(ComparisonOp op);    // "≥"
    static std::string_view caseName(AggregateOp op);   // "average"
    static std::string_view label(AggregateOp op);      // "Average"
    static std::string_view caseName(TaskFilter filter);
    static std::string_view label(TaskFilter filter);
    static std::string_view caseName(DateUnit unit);
    static std::string_view label(DateUnit unit);
    static std::optional<MathOp> parseMathOp(std::string_view name);
    static std::optional<ComparisonOp> parseComparisonOp(std::string_view name);
    static std::optional<AggregateOp> parseAggregateOp(std::string_view name);
    static std::optional<TaskFilter> parseTaskFilter(std::string_view name);
    static std::optional<DateUnit> parseDateUnit(std::string_view name);

    friend bool operator==(const QBComputedExpression&, const QBComputedExpression&) = default;
};

// A computed column of a database view: its identity (the view's sort and grouping refer to it
// by id, so editing the expression keeps them), its header and its formula.
struct QBComputedColumn {
    QBUUID id = QBUUID::random();
    std::string label;
    QBComputedExpression expression;

    friend bool operator==(const QBComputedColumn&, const QBComputedColumn&) = default;
};

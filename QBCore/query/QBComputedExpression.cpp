#include "QBCore/query/QBComputedExpression.hpp"

#include <array>

namespace {

using ExprKind = QBComputedExpression::Kind;
using MathOp = QBComputedExpression::MathOp;
using BuiltInField = Operand::BuiltInField;
using BuiltInDate = DateOperand::BuiltInDate;

// One enumeration case: its stored name and what the builder shows for it (a label or a symbol).
template <typename E>
struct Name {
    E value;
    std::string_view caseName;
    std::string_view shown;
};

// Every table is indexed by the enumeration's value; the static_asserts keep the order honest,
// so a case added in the header but not here fails to compile rather than shows the wrong name.
template <typename E, std::size_t N>
constexpr bool inOrder(const std::array<Name<E>, N>& table) {
    for (std::size_t i = 0; i < N; ++i)
        if (static_cast<std::size_t>(table[i].value) != i) return false;
    return true;
}

template <typename E, std::size_t N>
std::optional<E> parse(const std::array<Name<E>, N>& table, std::string_view name) {
    for (const auto& tableEntry : table)
        if (tableEntry.caseName == name) return tableEntry.value;
    return std::nullopt;
}

template <typename E, std::size_t N>
const Name<E>& tableEntry(const std::array<Name<E>, N>& table, E value) {
    return table[static_cast<std::size_t>(value)];
}

constexpr std::array<Name<ExprKind>, 11> kKinds{{
    {ExprKind::daysUntilDue, "daysUntilDue", "Days Until Due"},
    {ExprKind::daysSinceModified, "daysSinceModified", "Days Since Modified"},
    {ExprKind::totalTaskCount, "totalTaskCount", "Total Task Count"},
    {ExprKind::taskCompletionPercent, "taskCompletionPercent", "Task Completion %"},
    {ExprKind::propertyMath, "propertyMath", "Property Math"},
    {ExprKind::comparison, "comparison", "Comparison"},
    {ExprKind::fieldMath, "fieldMath", "Field Math"},
    {ExprKind::aggregate, "aggregate", "Aggregate"},
    {ExprKind::taskList, "taskList", "Task List"},
    {ExprKind::dateDifference, "dateDifference", "Date Difference"},
    {ExprKind::dateOffset, "dateOffset", "Date Offset"},
}};
static_assert(inOrder(kKinds) && static_cast<std::size_t>(ExprKind::dateOffset) + 1 == kKinds.size());
static_assert(std::variant_size_v<decltype(QBComputedExpression::value)> == kKinds.size());
static_assert(std::is_same_v<std::variant_alternative_t<static_cast<std::size_t>(ExprKind::dateOffset), decltype(QBComputedExpression::value)>,
                             QBComputedExpression::DateOffset>);

constexpr std::array<Name<MathOp>, 4> kMathOps{{
    {MathOp::add, "add", "+"},
    {MathOp::subtract, "subtract", "\u2212"},
    {MathOp::multiply, "multiply", "\u00D7"},
    {MathOp::divide, "divide", "\u00F7"},
}};
static_assert(inOrder(kMathOps) && static_cast<std::size_t>(MathOp::divide) + 1 == kMathOps.size());

constexpr std::array<Name<ComparisonOp>, 6> kComparisonOps{{
    {ComparisonOp::equal, "equal", "="},
    {ComparisonOp::notEqual, "notEqual", "\u2260"},
    {ComparisonOp::greaterThan, "greaterThan", ">"},
    {ComparisonOp::lessThan, "lessThan", "<"},
    {ComparisonOp::greaterOrEqual, "greaterOrEqual", "\u2265"},
    {ComparisonOp::lessOrEqual, "lessOrEqual", "\u2264"},
}};
static_assert(inOrder(kComparisonOps) && static_cast<std::size_t>(ComparisonOp::lessOrEqual) + 1 == kComparisonOps.size());

constexpr std::array<Name<AggregateOp>, 5> kAggregateOps{{
    {AggregateOp::sum, "sum", "Sum"},
    {AggregateOp::average, "average", "Average"},
    {AggregateOp::min, "min", "Min"},
    {AggregateOp::max, "max", "Max"},
    {AggregateOp::count, "count", "Count"},
}};
static_assert(inOrder(kAggregateOps) && static_cast<std::size_t>(AggregateOp::count) + 1 == kAggregateOps.size());

constexpr std::array<Name<TaskFilter>, 4> kTaskFilters{{
    {TaskFilter::active, "active", "Active"},
    {TaskFilter::completed, "completed", "Completed"},
    {TaskFilter::overdue, "overdue", "Overdue"},
    {TaskFilter::all, "all", "All"},
}};
static_assert(inOrder(kTaskFilters) && static_cast<std::size_t>(TaskFilter::all) + 1 == kTaskFilters.size());

constexpr std::array<Name<DateUnit>, 4> kDateUnits{{
    {DateUnit::minutes, "minutes", "Minutes"},
    {DateUnit::hours, "hours", "Hours"},
    {DateUnit::days, "days", "Days"},
    {DateUnit::weeks, "weeks", "Weeks"},
}};
static_assert(inOrder(kDateUnits) && static_cast<std::size_t>(DateUnit::weeks) + 1 == kDateUnits.size());

constexpr std::array<Name<BuiltInField>, 8> kBuiltInFields{{
    {BuiltInField::wordCount, "wordCount", "Words"},
    {BuiltInField::activeTaskCount, "activeTaskCount", "Active Tasks"},
    {BuiltInField::doneTaskCount, "doneTaskCount", "Done Tasks"},
    {BuiltInField::overdueTaskCount, "overdueTaskCount", "Overdue Tasks"},
    {BuiltInField::totalTaskCount, "totalTaskCount", "Total Tasks"},
    {BuiltInField::daysSinceModified, "daysSinceModified", "Days Since Modified"},
    {BuiltInField::daysUntilDue, "daysUntilDue", "Days Until Due"},
    {BuiltInField::taskCompletionPercent, "taskCompletionPercent", "Task Completion %"},
}};
static_assert(inOrder(kBuiltInFields) &&
              static_cast<std::size_t>(BuiltInField::taskCompletionPercent) + 1 == kBuiltInFields.size());

constexpr std::array<Name<Operand::Kind>, 3> kOperandKinds{{
    {Operand::Kind::builtInField, "builtInField", ""},
    {Operand::Kind::property, "property", ""},
    {Operand::Kind::constant, "constant", ""},
}};
static_assert(inOrder(kOperandKinds) && std::variant_size_v<decltype(Operand::value)> == kOperandKinds.size());

constexpr std::array<Name<DateOperand::Kind>, 3> kDateOperandKinds{{
    {DateOperand::Kind::builtInDate, "builtInDate", ""},
    {DateOperand::Kind::property, "property", ""},
    {DateOperand::Kind::now, "now", ""},
}};
static_assert(inOrder(kDateOperandKinds) && std::variant_size_v<decltype(DateOperand::value)> == kDateOperandKinds.size());

constexpr std::array<Name<BuiltInDate>, 2> kBuiltInDates{{
    {BuiltInDate::dateModified, "dateModified", ""},
    {BuiltInDate::dateCreated, "dateCreated", ""},
}};
static_assert(inOrder(kBuiltInDates));

template <typename E, std::size_t N>
constexpr std::array<E, N> values(const std::array<Name<E>, N>& table) {
    std::array<E, N> out{};
    for (std::size_t i = 0; i < N; ++i) out[i] = table[i].value;
    return out;
}
constexpr auto kAllKinds = values(kKinds);
constexpr auto kAllBuiltInFields = values(kBuiltInFields);

}  // namespace

std::span<const BuiltInField> Operand::allBuiltInFields() { return kAllBuiltInFields; }
std::string_view Operand::caseName(Kind kind) { return tableEntry(kOperandKinds, kind).caseName; }
std::string_view Operand::caseName(BuiltInField field) { return tableEntry(kBuiltInFields, field).caseName; }
std::string_view Operand::label(BuiltInField field) { return tableEntry(kBuiltInFields, field).shown; }
std::optional<Operand::Kind> Operand::parseKind(std::string_view name) { return parse(kOperandKinds, name); }
std::optional<BuiltInField> Operand::parseBuiltInField(std::string_view name) { return parse(kBuiltInFields, name); }

std::string_view DateOperand::caseName(Kind kind) { return tableEntry(kDateOperandKinds, kind).caseName; }
std::string_view DateOperand::caseName(BuiltInDate date) { return tableEntry(kBuiltInDates, date).caseName; }
std::optional<DateOperand::Kind> DateOperand::parseKind(std::string_view name) { return parse(kDateOperandKinds, name); }
std::optional<BuiltInDate> DateOperand::parseBuiltInDate(std::string_view name) { return parse(kBuiltInDates, name); }

std::span<const ExprKind> QBComputedExpression::allKinds() { return kAllKinds; }
std::string_view QBComputedExpression::caseName(ExprKind kind) { return tableEntry(kKinds, kind).caseName; }
std::string_view QBComputedExpression::label(ExprKind kind) { return tableEntry(kKinds, kind).shown; }
std::optional<ExprKind> QBComputedExpression::parseKind(std::string_view name) { return parse(kKinds, name); }

std::string_view QBComputedExpression::caseName(MathOp op) { return tableEntry(kMathOps, op).caseName; }
std::string_view QBComputedExpression::symbol(MathOp op) { return tableEntry(kMathOps, op).shown; }
std::string_view QBComputedExpression::caseName(ComparisonOp op) { return tableEntry(kComparisonOps, op).caseName; }
std::string_view QBComputedExpression::symbol(ComparisonOp op) { return tableEntry(kComparisonOps, op).shown; }
std::string_view QBComputedExpression::caseName(AggregateOp op) { return tableEntry(kAggregateOps, op).caseName; }
std::string_view QBComputedExpression::label(AggregateOp op) { return tableEntry(kAggregateOps, op).shown; }
std::string_view QBComputedExpression::caseName(TaskFilter filter) { return tableEntry(kTaskFilters, filter).caseName; }
std::string_view QBComputedExpression::label(TaskFilter filter) { return tableEntry(kTaskFilters, filter).shown; }
std::string_view QBComputedExpression::caseName(DateUnit unit) { return tableEntry(kDateUnits, unit).caseName; }
std::string_view QBComputedExpression::label(DateUnit unit) { return tableEntry(kDateUnits, unit).shown; }
std::optional<MathOp> QBComputedExpression::parseMathOp(std::string_view name) { return parse(kMathOps, name); }
std::optional<ComparisonOp> QBComputedExpression::parseComparisonOp(std::string_view name) {
    return parse(kComparisonOps, name);
}
std::optional<AggregateOp> QBComputedExpression::parseAggregateOp(std::string_view name) {
    return parse(kAggregateOps, name);
}
std::optional<TaskFilter> QBComputedExpression::parseTaskFilter(std::string_view name) { return parse(kTaskFilters, name); }
std::optional<DateUnit> QBComputedExpression::parseDateUnit(std::string_view name) { return parse(kDateUnits, name); }

#include "QBCore/query/QBComputedExpressionJSON.hpp"

#include <cmath>

using json = nlohmann::json;
using Expr = QBComputedExpression;

namespace {

std::string keyPath(std::string_view where, std::string_view key) {
    return where.empty() ? std::string(key) : std::string(where) + "." + std::string(key);
}

std::string shown(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

[[noreturn]] void failAt(const std::string& message, std::string where) {
    throw QBComputedExpressionError("computed expression: " + message, std::move(where));
}

[[noreturn]] void badValueAt(std::string_view where, std::string_view key, const json& value, std::string_view expected) {
    const std::string at = keyPath(where, key);
    failAt("“" + at + "” is " + shown(value) + ", expected " + std::string(expected), at);
}

// ---- Writing

json jsonNumber(double value) {
    if (!std::isfinite(value))
        throw QBComputedExpressionError("computed expression: the number " + std::to_string(value) + " cannot be stored", "");
    // Whole values up to 2^53 are exact as integers; beyond that a double says it as well.
    constexpr double kExactLimit = 9007199254740992.0;
    if (value == std::trunc(value) && std::fabs(value) <= kExactLimit) return static_cast<std::int64_t>(value);
    return value;
}

json tagged(std::string_view caseName, json fields) { return json{{std::string(caseName), std::move(fields)}}; }

json encodeOperand(const Operand& operand) {
    const auto name = Operand::caseName(operand.kind());
    return std::visit(
        [&](const auto& payload) -> json {
            using T = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<T, Operand::BuiltInField>)
                return tagged(name, {{"_0", Operand::caseName(payload)}});
            else if constexpr (std::is_same_v<T, Operand::Property>)
                return tagged(name, {{"name", payload.name}});
            else
                return tagged(name, {{"_0", jsonNumber(payload.value)}});
        },
        operand.value);
}

json encodeDateOperand(const DateOperand& operand) {
    const auto name = DateOperand::caseName(operand.kind());
    return std::visit(
        [&](const auto& payload) -> json {
            using T = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<T, DateOperand::BuiltInDate>)
                return tagged(name, {{"_0", DateOperand::caseName(payload)}});
            else if constexpr (std::is_same_v<T, DateOperand::Property>)
                return tagged(name, {{"name", payload.name}});
            else
                return tagged(name, json::object());
        },
        operand.value);
}

json encodeFields(const Expr::PropertyMath& c) {
    return {{"propertyName", c.propertyName}, {"operation", Expr::caseName(c.operation)}, {"operand", jsonNumber(c.operand)}};
}
json encodeFields(const Expr::Comparison& c) {
    return {{"lhs", encodeOperand(c.lhs)}, {"op", Expr::caseName(c.op)}, {"rhs", encodeOperand(c.rhs)}};
}
json encodeFields(const Expr::FieldMath& c) {
    return {{"lhs", encodeOperand(c.lhs)}, {"op", Expr::caseName(c.op)}, {"rhs", encodeOperand(c.rhs)}};
}
json encodeFields(const Expr::Aggregate& c) { return {{"op", Expr::caseName(c.op)}, {"source", encodeOperand(c.source)}}; }
json encodeFields(const Expr::TaskList& c) { return {{"filter", Expr::caseName(c.filter)}}; }
json encodeFields(const Expr::DateDifference& c) {
    return {{"from", encodeDateOperand(c.from)}, {"to", encodeDateOperand(c.to)}, {"unit", Expr::caseName(c.unit)}};
}
json encodeFields(const Expr::DateOffset& c) {
    return {{"base", encodeDateOperand(c.base)}, {"amount", jsonNumber(c.amount)}, {"unit", Expr::caseName(c.unit)}};
}
template <typename Preset>
json encodeFields(const Preset&) {
    return json::object();
}

// ---- Reading

// The one key of a union object and the object of fields under it.
std::pair<std::string, const json*> unionCase(const json& value, std::string_view where) {
    if (!value.is_object()) failAt("“" + std::string(where.empty() ? "expression" : where) + "” is " + shown(value) +
                                     ", expected an object with one key",
                                 std::string(where));
    if (value.size() != 1) throw QBComputedExpressionError(QBComputedExpressionJSON::kInvalidKeyCount, std::string(where));
    const auto it = value.begin();
    if (!it->is_object()) badValueAt(where, it.key(), *it, "an object of the case's fields");
    return {it.key(), &*it};
}

const json& requiredKey(const json& object, std::string_view where, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) {
        const std::string at = keyPath(where, key);
        failAt("missing key “" + at + "”", at);
    }
    return *it;
}

std::string requiredText(const json& object, std::string_view where, const char* key) {
    const json& value = requiredKey(object, where, key);
    if (!value.is_string()) badValueAt(where, key, value, "a string");
    return value.get<std::string>();
}

double requiredNumber(const json& object, std::string_view where, const char* key) {
    const json& value = requiredKey(object, where, key);
    if (!value.is_number()) badValueAt(where, key, value, "a number");
    return value.get<double>();
}

template <typename E, typename Parse>
E requiredCase(const json& object, std::string_view where, const char* key, Parse parse, std::string_view expected) {
    const json& value = requiredKey(object, where, key);
    if (value.is_string())
        if (auto parsed = parse(value.get<std::string>())) return *parsed;
    badValueAt(where, key, value, expected);
}

[[noreturn]] void unknownCase(std::string_view where, const std::string& name, std::string_view expected) {
    const std::string at = keyPath(where, name);
    failAt("unknown case “" + name + "” at “" + std::string(where.empty() ? "expression" : where) + "”, expected " +
             std::string(expected),
         at);
}

Operand decodeOperand(const json& object, std::string_view outer, const char* key) {
    const std::string where = keyPath(outer, key);
    const auto [name, fields] = unionCase(requiredKey(object, outer, key), where);
    const std::string inner = keyPath(where, name);
    auto kind = Operand::parseKind(name);
    if (!kind) unknownCase(where, name, "\"builtInField\", \"property\" or \"constant\"");
    switch (*kind) {
    case Operand::Kind::builtInField:
        return Operand::builtIn(requiredCase<Operand::BuiltInField>(*fields, inner, "_0", Operand::parseBuiltInField,
                                                                     "a built-in field such as \"wordCount\""));
    case Operand::Kind::property: return Operand::property(requiredText(*fields, inner, "name"));
    case Operand::Kind::constant: return Operand::constant(requiredNumber(*fields, inner, "_0"));
    }
    unknownCase(where, name, "an operand");
}

DateOperand decodeDateOperand(const json& object, std::string_view outer, const char* key) {
    const std::string where = keyPath(outer, key);
    const auto [name, fields] = unionCase(requiredKey(object, outer, key), where);
    const std::string inner = keyPath(where, name);
    auto kind = DateOperand::parseKind(name);
    if (!kind) unknownCase(where, name, "\"builtInDate\", \"property\" or \"now\"");
    switch (*kind) {
    case DateOperand::Kind::builtInDate:
        return DateOperand::builtIn(requiredCase<DateOperand::BuiltInDate>(*fields, inner, "_0", DateOperand::parseBuiltInDate,
                                                                            "\"dateModified\" or \"dateCreated\""));
    case DateOperand::Kind::property: return DateOperand::property(requiredText(*fields, inner, "name"));
    case DateOperand::Kind::now: return DateOperand::now();
    }
    unknownCase(where, name, "a date operand");
}

constexpr std::string_view kMathOpsExpected = "\"add\", \"subtract\", \"multiply\" or \"divide\"";
constexpr std::string_view kComparisonOpsExpected = "a comparison such as \"greaterThan\"";
constexpr std::string_view kAggregateOpsExpected = "\"sum\", \"average\", \"min\", \"max\" or \"count\"";
constexpr std::string_view kTaskFiltersExpected = "\"active\", \"completed\", \"overdue\" or \"all\"";
constexpr std::string_view kDateUnitsExpected = "\"minutes\", \"hours\", \"days\" or \"weeks\"";

Expr decodeExpression(const json& value, std::string_view where) {
    const auto [name, fieldsPointer] = unionCase(value, where);
    const json& f = *fieldsPointer;
    const std::string at = keyPath(where, name);
    auto kind = Expr::parseKind(name);
    if (!kind) unknownCase(where, name, "an expression such as \"comparison\"");
    switch (*kind) {
    case Expr::Kind::daysUntilDue: return {Expr::DaysUntilDue{}};
    case Expr::Kind::daysSinceModified: return {Expr::DaysSinceModified{}};
    case Expr::Kind::totalTaskCount: return {Expr::TotalTaskCount{}};
    case Expr::Kind::taskCompletionPercent: return {Expr::TaskCompletionPercent{}};
    case Expr::Kind::propertyMath:
        return {Expr::PropertyMath{
            .propertyName = requiredText(f, at, "propertyName"),
            .operation = requiredCase<Expr::MathOp>(f, at, "operation", Expr::parseMathOp, kMathOpsExpected),
            .operand = requiredNumber(f, at, "operand"),
        }};
    case Expr::Kind::comparison:
        return {Expr::Comparison{
            .lhs = decodeOperand(f, at, "lhs"),
            .op = requiredCase<ComparisonOp>(f, at, "op", Expr::parseComparisonOp, kComparisonOpsExpected),
            .rhs = decodeOperand(f, at, "rhs"),
        }};
    case Expr::Kind::fieldMath:
        return {Expr::FieldMath{
            .lhs = decodeOperand(f, at, "lhs"),
            .op = requiredCase<Expr::MathOp>(f, at, "op", Expr::parseMathOp, kMathOpsExpected),
            .rhs = decodeOperand(f, at, "rhs"),
        }};
    case Expr::Kind::aggregate:
        return {Expr::Aggregate{
            .op = requiredCase<AggregateOp>(f, at, "op", Expr::parseAggregateOp, kAggregateOpsExpected),
            .source = decodeOperand(f, at, "source"),
        }};
    case Expr::Kind::taskList:
        return {Expr::TaskList{.filter = requiredCase<TaskFilter>(f, at, "filter", Expr::parseTaskFilter, kTaskFiltersExpected)}};
    case Expr::Kind::dateDifference:
        return {Expr::DateDifference{
            .from = decodeDateOperand(f, at, "from"),
            .to = decodeDateOperand(f, at, "to"),
            .unit = requiredCase<DateUnit>(f, at, "unit", Expr::parseDateUnit, kDateUnitsExpected),
        }};
    case Expr::Kind::dateOffset:
        return {Expr::DateOffset{
            .base = decodeDateOperand(f, at, "base"),
            .amount = requiredNumber(f, at, "amount"),
            .unit = requiredCase<DateUnit>(f, at, "unit", Expr::parseDateUnit, kDateUnitsExpected),
        }};
    }
    unknownCase(where, name, "an expression");
}

}  // namespace

json QBComputedExpressionJSON::encode(const QBComputedExpression& expression) {
    return std::visit([&](const auto& c) { return tagged(Expr::caseName(expression.kind()), encodeFields(c)); },
                      expression.value);
}

json QBComputedExpressionJSON::encode(const QBComputedColumn& column) {
    return {{"id", column.id.string()}, {"label", column.label}, {"expression", encode(column.expression)}};
}

QBComputedExpression QBComputedExpressionJSON::decode(const json& value) { return decodeExpression(value, ""); }

QBComputedColumn QBComputedExpressionJSON::decodeColumn(const json& object) {
    if (!object.is_object()) failAt("the computed column " + shown(object) + " is not an object", "");
    QBComputedColumn column;
    const std::string id = requiredText(object, "", "id");
    auto parsed = QBUUID::parse(id);
    if (!parsed) badValueAt("", "id", id, "a UUID");
    column.id = *parsed;
    column.label = requiredText(object, "", "label");
    column.expression = decodeExpression(requiredKey(object, "", "expression"), "expression");
    return column;
}

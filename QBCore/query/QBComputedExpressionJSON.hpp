#pragma once
// The stored form of computed expressions and computed columns, embedded in database-view and
// property-schema files. Every tagged union — the expression, `Operand`, `DateOperand` — is an
// object with exactly one key, the case name, whose value is an object of the case's fields
// (`_0` for a single unnamed payload, {} for a case without fields):
//
//   {"comparison": {"lhs": {"builtInField": {"_0": "wordCount"}}, "op": "greaterThan",
//                   "rhs": {"constant": {"_0": 500}}}}
//
// Enumerations are written by case name; numbers as JSON numbers (whole values as integers, the
// way other writers of these files do, so 500 is not written 500.0). A column is
// {"id": upper-case UUID text, "label": …, "expression": …}.
//
// Reading ignores keys it does not know inside a case's object and is strict about everything
// that decides what the expression computes: a union object with zero or several keys, an unknown
// case name, a missing field, a value of the wrong kind or an unknown enumeration case throws
// QBComputedExpressionError. A column that reads as some other formula would show wrong figures
// without a word.
#include "QBCore/query/QBComputedExpression.hpp"

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>

struct QBComputedExpressionError : std::runtime_error {
    // Where the fault is, as a path of keys from the expression or column object
    // ("comparison.lhs", "expression.dateOffset.unit"); empty for the object itself.
    std::string path;

    QBComputedExpressionError(std::string message, std::string path)
        : std::runtime_error(std::move(message)), path(std::move(path)) {}
};

namespace QBComputedExpressionJSON {

// The message of a union object with zero or several keys, exactly; the error's `path` says where.
inline constexpr const char* kInvalidKeyCount = "Invalid number of keys found, expected one.";

// Throws QBComputedExpressionError for a number that JSON cannot hold (infinite or NaN), which
// only an expression built in code can carry; writing it as null would make the file unreadable.
nlohmann::json encode(const QBComputedExpression& expression);
nlohmann::json encode(const QBComputedColumn& column);

QBComputedExpression decode(const nlohmann::json& json);  // throws QBComputedExpressionError
QBComputedColumn decodeColumn(const nlohmann::json& json);

}  // namespace QBComputedExpressionJSON

#pragma once
// The stored form of a database view: keys equal the field names, sorted and pretty (QBJSON),
// ISO 8601 UTC dates, upper-case UUIDs, optionals written only when present. Column kinds are
// one-key objects ({"builtIn": {"_0": "title"}}, {"userProperty": {"name": …}},
// {"computed": {"_0": column}}, {"item": {"_0": field}}).
//
// Reading ignores unknown keys and lets older files lack what has an obvious default (no
// property filters, no columns, ascending sort, combiner "all"); what decides the rows — an
// unknown rule field, column kind or operator — throws QBDatabaseViewError naming the key, so a
// view is never shown with filters silently dropped.
#include "QBCore/query/QBDatabaseView.hpp"

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>
#include <string_view>

struct QBDatabaseViewError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

namespace QBDatabaseViewJSON {
nlohmann::json encode(const QBDatabaseView& view);
std::string text(const QBDatabaseView& view);
QBDatabaseView decode(const nlohmann::json& json);  // throws QBDatabaseViewError
QBDatabaseView parse(std::string_view text);
}  // namespace QBDatabaseViewJSON

#pragma once
// The stored form of a template: a JSON object keyed by field name, written pretty with sorted
// keys (QBJSON), dates as ISO 8601 UTC, ids as upper-case UUID text, parameter types by case
// name, absent optionals omitted.
//
// Reading ignores keys it does not know and reads missing lists, maps and flags as empty, so a
// hand-written file needs little more than its id and name; a value of the wrong kind, a bad id,
// date or parameter type throws QBTemplateError naming the key and the value.
#include "QBCore/templates/QBTemplate.hpp"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace QBTemplateJSON {
nlohmann::json encode(const QBTemplate& value);
std::string text(const QBTemplate& value);  // the file's bytes, final newline included

QBTemplate decode(const nlohmann::json& json);  // throws QBTemplateError
QBTemplate parse(std::string_view text);        // also throws when the text is not JSON
}  // namespace QBTemplateJSON

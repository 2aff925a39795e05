#pragma once
// The stored form of a saved query: a JSON object keyed by field name, written pretty with sorted
// keys (QBJSON), `createdDate` as ISO 8601 UTC, `id` as upper-case UUID text, enumerations by
// case name, absent optionals omitted.
//
// Reading is tolerant of what is not ours to judge — unknown keys are ignored, missing optional
// keys (and null ones) read as absent — and strict about what decides the result: a missing
// required key, a value of the wrong kind, an unknown field, operator or combiner, a bad id or
// date throws QBSavedQueryError naming the key and the value. A query whose rules we cannot read
// must not load as a query that finds something else.
#include "QBCore/query/QBSavedQuery.hpp"

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>
#include <string_view>

struct QBSavedQueryError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

namespace QBSavedQueryJSON {
nlohmann::json encode(const QBSavedQuery& query);
std::string text(const QBSavedQuery& query);  // the file's bytes, final newline included

QBSavedQuery decode(const nlohmann::json& json);  // throws QBSavedQueryError
QBSavedQuery parse(std::string_view text);        // the file's bytes; throws also when they are not JSON

// Rules in the same form inside other documents (database views): the array under `key` of `object`.
nlohmann::json encodeRules(const std::vector<QBQueryRule>& rules);
std::vector<QBQueryRule> decodeRules(const nlohmann::json& object, const char* key);  // throws QBSavedQueryError
}  // namespace QBSavedQueryJSON

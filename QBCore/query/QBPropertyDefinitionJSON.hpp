#pragma once
// The stored form of a property definition: a JSON object keyed by field name, `createdDate` as
// ISO 8601 UTC with whole seconds, `id` as upper-case UUID text, `type` by case name, absent
// optionals omitted (and `isRequired` when false). Keys this version does not know are kept in
// `otherKeys` and written back.
//
// Decoding is strict about what decides the meaning — a missing required key, a value of the
// wrong kind, an unknown type, a bad id or date throws QBPropertyDefinitionError naming the key
// and the value — and reads absent or null optionals as absent.
#include "QBCore/query/QBPropertyDefinition.hpp"

#include <nlohmann/json.hpp>

#include <stdexcept>

struct QBPropertyDefinitionError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

namespace QBPropertyDefinitionJSON {
nlohmann::json encode(const QBPropertyDefinition& definition);
QBPropertyDefinition decode(const nlohmann::json& json);  // throws QBPropertyDefinitionError
}  // namespace QBPropertyDefinitionJSON

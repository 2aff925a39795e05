#pragma once
// One property of a collection's schema: the front matter key it governs (`name`), its type, the
// choices of the select types, limits for the editor to apply, and the formula of a derived
// property. Definitions are plain values; QBPropertySchemaStore keeps them.
//
// `expression` is carried as the JSON it was stored as, untouched: it is written back exactly as
// read, so a formula survives every edit of the schema made by code that does not evaluate it.
// (It becomes the computed-expression type once that exists here; the file format stays.)
//
// `otherKeys` holds the keys of a stored definition that this version does not know, so that a
// file written by a newer version keeps them when this one rewrites the schema.
#include "QBCore/platform/QBClock.hpp"
#include "QBCore/platform/QBUUID.hpp"
#include "QBCore/query/QBPropertyType.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct QBPropertyDefinition {
    QBUUID id = QBUUID::random();
    std::string name;  // the front matter key
    QBPropertyType type = QBPropertyType::text;
    std::vector<std::string> options;  // the choices of singleSelect and multiSelect, in order
    QBInstant createdDate = QBNow();   // the schema's sort key
    std::optional<nlohmann::json> expression;
    bool isRequired = false;
    std::optional<double> minValue;  // number and rating
    std::optional<double> maxValue;
    std::optional<std::int64_t> maxLength;  // in Unicode scalars
    nlohmann::json otherKeys = nlohmann::json::object();

    friend bool operator==(const QBPropertyDefinition&, const QBPropertyDefinition&) = default;
};

template <>
struct std::hash<QBPropertyDefinition> {
    // Equal definitions have equal ids and names; that is enough to spread them.
    std::size_t operator()(const QBPropertyDefinition& d) const noexcept {
        return std::hash<QBUUID>{}(d.id) ^ (std::hash<std::string>{}(d.name) << 1);
    }
};

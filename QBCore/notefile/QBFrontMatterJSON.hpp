#pragma once
// The JSON form of the front matter values: keys are the field names, instants and days are
// ISO 8601 UTC (a day as its midnight), absent optionals are omitted.
#include "QBCore/notefile/QBFileFrontMatter.hpp"
#include "QBCore/notefile/SalvagedFields.hpp"

#include <nlohmann/json.hpp>

namespace QBFrontMatterJSON {
nlohmann::json encode(const TaskEntry& entry);
nlohmann::json encode(const QBFileFrontMatter& frontMatter);
nlohmann::json encode(const SalvagedFields& fields);
// Throws std::invalid_argument naming the first field that is missing or malformed.
TaskEntry decodeTaskEntry(const nlohmann::json& value);
QBFileFrontMatter decode(const nlohmann::json& value);
}  // namespace QBFrontMatterJSON

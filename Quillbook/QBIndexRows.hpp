#pragma once
// How the command line shows index rows: as JSON with the entities' own field names (dates in
// ISO 8601, absent optionals left out) and as one line of text. Shared by the listings and the
// overview so a note or task looks the same everywhere.
#include "QBCore/index/lookup/QBIndexListing.hpp"

#include <nlohmann/json.hpp>

#include <string>

namespace QBIndexRows {
nlohmann::json noteJSON(const QBNote& note);
// The tag's fields plus "noteCount".
nlohmann::json tagJSON(const QBIndexListing::TagCount& row);
// The task's fields plus "note" (its note's id) and "noteTitle".
nlohmann::json taskJSON(const QBIndexListing::TaskRow& row);
// The link's fields plus "note" (its source note's id).
nlohmann::json linkJSON(const QBBackLink& link, const QBUUID& sourceNoteID);

// "[ ] text  — Note title  due 2026-12-11  priority 3  project p  @context"; the due day in `zoneID`.
std::string taskLine(const QBIndexListing::TaskRow& row, const std::string& zoneID);
}  // namespace QBIndexRows

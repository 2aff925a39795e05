#pragma once
// How the command line shows a line diff: a unified-diff layout with changed words marked, and
// the JSON form of diff lines and summaries under the model's field names. Shared by
// `quillbook diff` and `quillbook conflicts show`.
#include "QBCore/index/conflicts/QBLineDiff.hpp"
#include "QBCore/index/conflicts/QBPropertyDiff.hpp"

#include <nlohmann/json.hpp>

#include <ostream>
#include <string>
#include <vector>

namespace QBDiffPrinter {

nlohmann::json lineJSON(const QBLineDiff::DiffLine& line);
nlohmann::json linesJSON(const std::vector<QBLineDiff::DiffLine>& lines);
nlohmann::json summaryJSON(const QBLineDiff::DiffSummary& summary);
// Tagged-union form: {"added": {"key": ..., "value": ...}}, {"modified": {"key", "mine", "theirs"}}.
nlohmann::json propertyChangeJSON(const QBPropertyDiff::PropertyChange& change);
nlohmann::json propertySummaryJSON(const QBPropertyDiff::PropertyDiffSummary& summary);

// Hunks of changed lines with up to three lines of context, headed "--- mineName" and
// "+++ theirName"; a replaced line's changed words read [-old-] and {+new+}. Prints nothing for
// identical texts.
void printUnified(std::ostream& out, const QBLineDiff::DiffResult& diff, const std::string& mineName,
                  const std::string& theirName);

// One line per property that differs: "+ key: value" (only theirs), "- key: value" (only mine),
// "~ key: mine → theirs". Unchanged properties are left out.
void printPropertyChanges(std::ostream& out, const std::vector<QBPropertyDiff::PropertyChange>& changes);

}  // namespace QBDiffPrinter

#pragma once
// Comparison and merge of two versions' front matter: the title and the user properties. The
// title is compared under the key "title", a missing title counting as empty. Pure computation.
#include "QBCore/notefile/QBFileFrontMatter.hpp"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace QBPropertyDiff {

struct PropertyChange {
    enum class Kind { added, removed, modified, unchanged };
    Kind kind = Kind::unchanged;
    std::string key;
    std::string value;   // added (theirs), removed (mine), unchanged
    std::string mine;    // modified
    std::string theirs;  // modified

    static PropertyChange added(std::string key, std::string value);
    static PropertyChange removed(std::string key, std::string value);
    static PropertyChange modified(std::string key, std::string mine, std::string theirs);
    static PropertyChange unchanged(std::string key, std::string value);
    friend bool operator==(const PropertyChange&, const PropertyChange&) = default;
};
const char* name(PropertyChange::Kind kind);  // "added", "removed", "modified", "unchanged"

struct PropertyDiffSummary {
    int added = 0;
    int removed = 0;
    int modified = 0;
    bool identical = true;
    friend bool operator==(const PropertyDiffSummary&, const PropertyDiffSummary&) = default;
};

struct PropertyDiffResult {
    std::vector<PropertyChange> changes;  // title first, then keys in ascending order
    PropertyDiffSummary summary;
};

struct PropertyConflict {
    std::string key;
    std::string mine;
    std::string theirs;
    friend bool operator==(const PropertyConflict&, const PropertyConflict&) = default;
};

struct PropertyMergeResult {
    std::map<std::string, std::string> properties;
    std::optional<std::string> title;
    std::vector<PropertyConflict> conflicts;  // mine was kept for each of these
};

PropertyDiffResult diff(const QBFileFrontMatter& mine, const QBFileFrontMatter& theirs);
// Everything either side has; where both have different values, mine wins and a conflict is noted.
PropertyMergeResult merge(const QBFileFrontMatter& mine, const QBFileFrontMatter& theirs);

}  // namespace QBPropertyDiff

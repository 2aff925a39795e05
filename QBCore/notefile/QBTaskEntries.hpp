#pragma once
// Carrying task identities across edits. Each task line of a body gets the id of the previous
// entry that matches it — first by position with a matching hash, then by hash wherever the line
// moved, then (for entries written without a hash) by position alone — or a fresh id.
#include "QBCore/notefile/QBFileFrontMatter.hpp"
#include "QBCore/projects/QBProjectTerms.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace QBTaskEntries {

// A task line of the body as the matcher sees it.
struct LiveTask {
    int lineIndex = 0;
    std::vector<std::string> candidateHashes;  // [primary] or [primary, legacy]
};

// The task lines of a body split at line feeds, in line order.
std::vector<LiveTask> liveTasks(std::string_view body, const std::vector<std::string>& projectKeywords);

// Two hashes match when the shorter is a prefix of the longer.
bool hashesMatch(std::string_view a, std::string_view b);

// Assigns previous entries to live task lines; each line is claimed at most once.
TaskEntryMatch match(const std::vector<TaskEntry>& previous, const std::vector<LiveTask>& live);

// One entry per task line of `body`, in line order, keeping the ids of matched previous entries.
std::vector<TaskEntry> entriesForBody(std::string_view body, const std::vector<TaskEntry>& previous,
                                      const std::vector<std::string>& projectKeywords);

}  // namespace QBTaskEntries

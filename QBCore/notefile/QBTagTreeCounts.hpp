#pragma once
// How many notes carry each tag path, counting a note under every level of its tags: a note
// tagged "a/b/c" counts for "a", "a/b" and "a/b/c", and counts once per path however many of its
// tags share it.
#include <map>
#include <set>
#include <string>
#include <vector>

namespace QBTagTreeCounts {

std::map<std::string, int> count(const std::vector<std::set<std::string>>& tagSetsPerNote);

}  // namespace QBTagTreeCounts

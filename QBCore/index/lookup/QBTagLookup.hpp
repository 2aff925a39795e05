#pragma once
// Finding a tag's index row by its text, whichever normalisation form the text arrives in
// (a file written on another system may carry decomposed accents).
#include "QBCore/index/store/QBIndexContext.hpp"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace QBTagLookup {
// The stored tag equal to the text as given, in NFC or in NFD; the last one fetched (newest
// row) when several match.
std::optional<QBTag> find(std::string_view text, QBIndexContext& context);

// Tags already found or made during one pass over many notes (a build), so each tag is looked
// up once. Only what exists is remembered: tag rows go only when the whole index is cleared,
// which no pass overlaps (it takes the build lock).
class Cache {
public:
    std::optional<QBTag> find(std::string_view text, QBIndexContext& context);
    void remember(const QBTag& tag) { tags_.insert_or_assign(tag.text, tag); }

private:
    std::map<std::string, QBTag, std::less<>> tags_;
};

// True when the text holds combining marks (Mn, Mc, Me): then NFC and NFD differ.
bool containsCombiningMarks(std::string_view text);
// Every tag lower-cased, for case-insensitive comparisons.
std::set<std::string> lowercased(const std::set<std::string>& tags);
}  // namespace QBTagLookup

#pragma once
// Every title of a collection in memory, for passes that resolve many links at once (a note with
// many links, a whole build). Built on first use from one fetch of the notes outside the trash;
// lives for one pass and never outlives its context.
//
// A title maps to all of its notes, not to one: a title shared by two notes resolves to neither,
// exactly as a single lookup (QBLinkTitleMatches) decides, so the choice between the two paths
// never changes a result.
#include "QBCore/index/store/QBIndexContext.hpp"
#include "QBCore/index/lookup/QBLinkTitleMatches.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class QBTitleIndex {
public:
    explicit QBTitleIndex(QBIndexContext& context) : context(context) {}

    QBIndexContext& context;

    // The notes whose title has this key (QBTitleKey::key), in row order.
    const std::vector<QBUUID>& notes(const std::string& titleKey);
    // The note when exactly one has that title.
    std::optional<QBUUID> lookup(std::string_view title);
    // The same answer QBLinkTitleMatches::find gives, from memory.
    QBLinkTitleMatches matches(std::string_view reference);
    // Reverse: the title of a note (not in the trash).
    std::optional<std::string> title(const QBUUID& note);

    // Keeps a long-lived pass current when it adds, renames, trashes or removes a note itself:
    // `title` none means the note no longer counts.
    void noteChanged(const QBUUID& note, std::optional<std::string> title);
    // Forget everything; the next question fetches afresh.
    void invalidate();
    bool isBuilt() const { return byTitle_.has_value(); }

private:
    void build();
    void remove(const QBUUID& note);
    std::optional<std::unordered_map<std::string, std::vector<QBUUID>>> byTitle_;
    std::unordered_map<QBUUID, std::string> titleByNote_;
};

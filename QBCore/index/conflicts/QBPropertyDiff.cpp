#include "QBCore/index/conflicts/QBPropertyDiff.hpp"

namespace QBPropertyDiff {

PropertyChange PropertyChange::added(std::string key, std::string value) {
    return {Kind::added, std::move(key), std::move(value), {}, {}};
}
PropertyChange PropertyChange::removed(std::string key, std::string value) {
    return {Kind::removed, std::move(key), std::move(value), {}, {}};
}
PropertyChange PropertyChange::modified(std::string key, std::string mine, std::string theirs) {
    return {Kind::modified, std::move(key), {}, std::move(mine), std::move(theirs)};
}
PropertyChange PropertyChange::unchanged(std::string key, std::string value) {
    return {Kind::unchanged, std::move(key), std::move(value), {}, {}};
}

const char* name(PropertyChange::Kind kind) {
    switch (kind) {
        case PropertyChange::Kind::added: return "added";
        case PropertyChange::Kind::removed: return "removed";
        case PropertyChange::Kind::modified: return "modified";
        case PropertyChange::Kind::unchanged: return "unchanged";
    }
    return "unchanged";
}

PropertyDiffResult diff(const QBFileFrontMatter& mine, const QBFileFrontMatter& theirs) {
    PropertyDiffResult result;
    auto& changes = result.changes;

    const std::string myTitle = mine.title.value_or("");
    const std::string theirTitle = theirs.title.value_or("");
    if (myTitle == theirTitle) {
        if (!myTitle.empty()) changes.push_back(PropertyChange::unchanged("title", myTitle));
    } else if (theirTitle.empty()) {
        changes.push_back(PropertyChange::removed("title", myTitle));
    } else if (myTitle.empty()) {
        changes.push_back(PropertyChange::added("title", theirTitle));
    } else {
        changes.push_back(PropertyChange::modified("title", myTitle, theirTitle));
    }

    // Both maps are ordered by key, so one merge-walk visits the union in ascending order.
    auto m = mine.userProperties.begin();
    auto t = theirs.userProperties.begin();
    const auto mEnd = mine.userProperties.end();
    const auto tEnd = theirs.userProperties.end();
    while (m != mEnd || t != tEnd) {
        if (t == tEnd || (m != mEnd && m->first < t->first)) {
            changes.push_back(PropertyChange::removed(m->first, m->second));
            ++m;
        } else if (m == mEnd || t->first < m->first) {
            changes.push_back(PropertyChange::added(t->first, t->second));
            ++t;
        } else {
            if (m->second == t->second) changes.push_back(PropertyChange::unchanged(m->first, m->second));
            else changes.push_back(PropertyChange::modified(m->first, m->second, t->second));
            ++m, ++t;
        }
    }

    for (const auto& change : changes) {
        if (change.kind == PropertyChange::Kind::added) ++result.summary.added;
        else if (change.kind == PropertyChange::Kind::removed) ++result.summary.removed;
        else if (change.kind == PropertyChange::Kind::modified) ++result.summary.modified;
    }
    result.summary.identical = result.summary.added == 0 && result.summary.removed == 0 && result.summary.modified == 0;
    return result;
}

PropertyMergeResult merge(const QBFileFrontMatter& mine, const QBFileFrontMatter& theirs) {
    PropertyMergeResult result;

    if (!mine.title) result.title = theirs.title;
    else if (theirs.title == mine.title) result.title = mine.title;
    else if (mine.title->empty()) result.title = theirs.title;
    else if (!theirs.title || theirs.title->empty()) result.title = mine.title;
    else {
        result.title = mine.title;
        result.conflicts.push_back({"title", *mine.title, *theirs.title});
    }

    result.properties = theirs.userProperties;
    for (const auto& [key, value] : mine.userProperties) {
        auto [it, added] = result.properties.insert_or_assign(key, value);
        (void)it;
        if (!added) {
            const std::string& theirValue = theirs.userProperties.at(key);
            if (theirValue != value) result.conflicts.push_back({key, value, theirValue});
        }
    }
    return result;
}

}  // namespace QBPropertyDiff

#include "QBCore/index/conflicts/QBPropertyDiff.hpp"

#include <gtest/gtest.h>

using namespace QBPropertyDiff;

namespace {
QBFileFrontMatter frontMatterOf(std::optional<std::string> title, std::map<std::string, std::string> properties = {}) {
    QBFileFrontMatter fm;
    fm.title = std::move(title);
    fm.userProperties = std::move(properties);
    return fm;
}
}  // namespace

TEST(PropertyDiff, TitleIsComparedFirstWithMissingCountingAsEmpty) {
    struct Case {
        std::optional<std::string> mine, theirs;
        std::vector<PropertyChange> changes;
        PropertyDiffSummary summary;
    };
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt, {}, {0, 0, 0, true}},
        {"", std::nullopt, {}, {0, 0, 0, true}},
        {"Plan", "Plan", {PropertyChange::unchanged("title", "Plan")}, {0, 0, 0, true}},
        {"Plan", std::nullopt, {PropertyChange::removed("title", "Plan")}, {0, 1, 0, false}},
        {"Plan", "", {PropertyChange::removed("title", "Plan")}, {0, 1, 0, false}},
        {std::nullopt, "Plan", {PropertyChange::added("title", "Plan")}, {1, 0, 0, false}},
        {"Plan", "Plans", {PropertyChange::modified("title", "Plan", "Plans")}, {0, 0, 1, false}},
    };
    for (const auto& c : cases) {
        const PropertyDiffResult result = diff(frontMatterOf(c.mine), frontMatterOf(c.theirs));
        EXPECT_EQ(result.changes, c.changes) << c.mine.value_or("<none>") << " / " << c.theirs.value_or("<none>");
        EXPECT_EQ(result.summary, c.summary);
    }
}

TEST(PropertyDiff, PropertiesAreComparedOverTheUnionOfKeysInOrder) {
    const auto mine = frontMatterOf("T", {{"status", "draft"}, {"area", "home"}, {"owner", "me"}, {"z", "1"}});
    const auto theirs = frontMatterOf("T", {{"status", "done"}, {"area", "home"}, {"due", "2024-06-01"}, {"z", "1"}});
    const PropertyDiffResult result = diff(mine, theirs);
    const std::vector<PropertyChange> expected = {
        PropertyChange::unchanged("title", "T"),
        PropertyChange::unchanged("area", "home"),
        PropertyChange::added("due", "2024-06-01"),
        PropertyChange::removed("owner", "me"),
        PropertyChange::modified("status", "draft", "done"),
        PropertyChange::unchanged("z", "1"),
    };
    EXPECT_EQ(result.changes, expected);
    EXPECT_EQ(result.summary, (PropertyDiffSummary{1, 1, 1, false}));

    // Other front matter fields are not part of the comparison.
    auto other = mine;
    other.isFavourite = true;
    other.foldedIndices = {3};
    EXPECT_TRUE(diff(mine, other).summary.identical);
}

TEST(PropertyDiff, MergeTakesEitherSideAndKeepsMineOnConflict) {
    struct TitleCase {
        std::optional<std::string> mine, theirs, merged;
        bool conflict;
    };
    const std::vector<TitleCase> titles = {
        {std::nullopt, std::nullopt, std::nullopt, false},
        {std::nullopt, "Theirs", "Theirs", false},
        {"Same", "Same", "Same", false},
        {"", "Theirs", "Theirs", false},
        {"", std::nullopt, std::nullopt, false},  // an empty mine yields to theirs, even a missing one
        {"Mine", std::nullopt, "Mine", false},
        {"Mine", "", "Mine", false},
        {"Mine", "Theirs", "Mine", true},
    };
    for (const auto& c : titles) {
        const PropertyMergeResult result = merge(frontMatterOf(c.mine), frontMatterOf(c.theirs));
        EXPECT_EQ(result.title, c.merged) << c.mine.value_or("<none>") << " / " << c.theirs.value_or("<none>");
        const std::vector<PropertyConflict> conflicts =
            c.conflict ? std::vector<PropertyConflict>{{"title", *c.mine, *c.theirs}} : std::vector<PropertyConflict>{};
        EXPECT_EQ(result.conflicts, conflicts);
    }

    const auto mine = frontMatterOf("T", {{"status", "draft"}, {"area", "home"}, {"owner", "me"}});
    const auto theirs = frontMatterOf("T", {{"status", "done"}, {"area", "home"}, {"due", "2024-06-01"}, {"b", "x"}});
    const PropertyMergeResult result = merge(mine, theirs);
    EXPECT_EQ(result.properties, (std::map<std::string, std::string>{
                                     {"area", "home"}, {"b", "x"}, {"due", "2024-06-01"}, {"owner", "me"}, {"status", "draft"}}));
    EXPECT_EQ(result.conflicts, (std::vector<PropertyConflict>{{"status", "draft", "done"}}));

    // Conflicts come title first, then keys in ascending order.
    const PropertyMergeResult both = merge(frontMatterOf("A", {{"b", "1"}, {"a", "1"}}), frontMatterOf("B", {{"b", "2"}, {"a", "2"}}));
    EXPECT_EQ(both.conflicts, (std::vector<PropertyConflict>{{"title", "A", "B"}, {"a", "1", "2"}, {"b", "1", "2"}}));
}

// Tag names typed by the user, and note counts per tag level.
#include "QBCore/notefile/QBTagNameRules.hpp"
#include "QBCore/notefile/QBTagTreeCounts.hpp"

#include <gtest/gtest.h>

namespace {

TEST(TagName, RulesInOrderWithTheirMessages) {
    const std::string slashes = "Use single slashes between levels, e.g. apple/core-data.";
    const std::string letter = "A tag must start with a letter.";
    const std::string spaces = "Tags can\u2019t contain spaces.";
    const std::string characters = "Tags can only contain letters, numbers, hyphens and slashes.";
    struct Case {
        const char* name;
        std::optional<std::string> message;
    };
    const Case cases[] = {
        {"", "Enter a name."},
        {"a//b", slashes},
        {"/a", slashes},
        {"a/", slashes},
        {"/9", slashes},  // the slash rule comes before the letter rule
        {"9lives", letter},
        {"-a", letter},
        {" a", letter},  // the letter rule comes before the spaces rule
        {"a b", spaces},
        {"a\tb", spaces},
        {"a\nb", spaces},
        {"a\u2028b", spaces},
        {"a_b", characters},
        {"a#b", characters},
        {"a.b", characters},
        {"a:b", characters},
        {"a\xff", characters},
        {"apple/core-data", std::nullopt},
        {"a1/2b", std::nullopt},
        {"caf\u00e9", std::nullopt},
        {"cafe\u0301", std::nullopt},  // decomposed: the accent stays in the tag
        {"\u65e5\u672c/\u6771\u4eac", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(QBTagNameRules::validate(c.name), c.message) << c.name;
}

TEST(TagName, TreeCountsCountEachNoteOncePerLevel) {
    const auto counts = QBTagTreeCounts::count({
        {"work/projects", "work"},
        {"work/projects/q1", "work/projects/q2"},
        {"home"},
        {},
    });
    const std::map<std::string, int> expected = {
        {"work", 2}, {"work/projects", 2}, {"work/projects/q1", 1}, {"work/projects/q2", 1}, {"home", 1},
    };
    EXPECT_EQ(counts, expected);
}

}  // namespace

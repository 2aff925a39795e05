#include "QBCore/notefile/QBFrontMatter.hpp"
#include "QBCore/notefile/QBSyncError.hpp"
#include "QBCore/platform/QBISO8601.hpp"

#include <gtest/gtest.h>

using namespace std::string_literals;

namespace {
const std::string kID = "3F2504E0-4F89-41D3-9A0C-0305E82C3301";
const std::string kTaskID = "8C4F0C1E-1111-4222-8333-944455556666";
const std::string kHead = "---\nid: " + kID + "\ncreated: 2024-05-01T09:30:00Z\n";

QBFrontMatter::Parsed parse(const std::string& text) { return QBFrontMatter::parse(text); }

void expectInvalid(const std::string& text) {
    try {
        QBFrontMatter::parse(text);
        ADD_FAILURE() << "accepted: " << text;
    } catch (const QBSyncError& e) {
        EXPECT_EQ(e.kind(), QBSyncError::Case::invalidFrontMatter) << text;
        EXPECT_EQ(e.url(), "unknown");
    }
}
}  // namespace

TEST(FrontMatterReader, RejectsTextWithoutAValidBlock) {
    const std::string cases[] = {
        "",
        "# Just markdown\n",
        "---",
        "---\n",
        "text\n---\nid: " + kID + "\ncreated: 2024-05-01T09:30:00Z\n---\n",  // first line is not the delimiter
        kHead + "body without a closing line\n",                             // never closed
        "---\nid: " + kID + "\n---\nbody",                                     // no created
        "---\ncreated: 2024-05-01T09:30:00Z\n---\n",                          // no id
        "---\nid: not-a-uuid\ncreated: 2024-05-01T09:30:00Z\n---\n",          // unparsable id
        "---\nid: " + kID + "\ncreated: yesterday\n---\n",                    // unparsable created
        "---\nid: " + kID + "\0\ncreated: 2024-05-01T09:30:00Z\n---\n"s,  // NUL in the id
        "--- x\n" + kHead.substr(4) + "---\n",
    };
    for (const auto& text : cases) expectInvalid(text);
}

TEST(FrontMatterReader, FieldRulesAndTolerances) {
    const auto p = parse(
        "  ---\n"
        "   id: not-a-uuid\n"
        "  id: " + kID + "\n"
        "id: garbage\n"  // a later bad id line does not undo a good one
        "\tcreated:  2024-05-01T09:30:00Z \n"
        "title:\n"
        "qb-cursor: abc\n"
        "qb-folded: 1, x, 3\n"
        "qb-tasks: 4:" + kTaskID + ":abcd1234, nocolons, 7:" + kTaskID + ", 9:not-uuid:ff, 2:" + kTaskID + ":\n"
        "qb-favourite: TRUE\n"
        "qb-name-locked: yes\n"
        "qb-daily: 2024-02-29\n"
        "qb-unknown: ignored\n"
        "ID: upper case keys are properties\n"
        "status: Archived\n"
        "manuscript-role: Chapters\n"
        "no colon here\n"
        "empty:\n"
        "project: Apollo: phase 2\n"
        "project: Gemini\n"
        "---\nbody");
    const auto& fm = p.frontMatter;
    EXPECT_EQ(fm.id.string(), kID);
    EXPECT_EQ(fm.created, *QBISO8601::parse("2024-05-01T09:30:00Z"));
    EXPECT_FALSE(fm.title);
    EXPECT_EQ(fm.cursorIndex, 0);
    EXPECT_EQ(fm.foldedIndices, (std::vector<int>{1, 3}));
    ASSERT_EQ(fm.taskEntries.size(), 3u);
    EXPECT_EQ(fm.taskEntries[0], (TaskEntry{4, *QBUUID::parse(kTaskID), "abcd1234"}));
    EXPECT_EQ(fm.taskEntries[1], (TaskEntry{7, *QBUUID::parse(kTaskID), std::nullopt}));
    EXPECT_EQ(fm.taskEntries[2], (TaskEntry{2, *QBUUID::parse(kTaskID), std::nullopt}));
    EXPECT_TRUE(fm.isFavourite);
    EXPECT_FALSE(fm.nameLocked);  // only "true", in any case, sets a flag
    EXPECT_TRUE(fm.isBook);       // from manuscript-role "Chapters"
    EXPECT_TRUE(fm.isArchived);   // from status "Archived"
    EXPECT_EQ(fm.dailyDate, std::chrono::sys_days{std::chrono::year{2024} / 2 / 29});
    EXPECT_EQ(fm.userProperties, (std::map<std::string, std::string>{{"ID", "upper case keys are properties"},
                                                                     {"status", "Archived"},
                                                                     {"manuscript-role", "Chapters"},
                                                                     {"project", "Gemini"}}));
    EXPECT_EQ(p.body, "body");
}

TEST(FrontMatterReader, UnprefixedKeysAreFrontMatterNotProperties) {
    const auto fm = parse(kHead + "tasks: 3:" + kTaskID + "\nfolded: 5\ncursor: 9\ndaily: 2024-01-02\nhash: abc\n---\n").frontMatter;
    EXPECT_TRUE(fm.userProperties.empty());
    EXPECT_EQ(fm.taskEntries, (std::vector<TaskEntry>{{3, *QBUUID::parse(kTaskID), std::nullopt}}));
    EXPECT_EQ(fm.foldedIndices, std::vector<int>{5});
    EXPECT_EQ(fm.cursorIndex, 9);
    EXPECT_EQ(fm.dailyDate, std::chrono::sys_days{std::chrono::year{2024} / 1 / 2});
    EXPECT_EQ(fm.contentHash, "abc");
}

TEST(FrontMatterReader, TagRankBlockConsumesIndentedLinesOnly) {
    const auto fm = parse(kHead +
                          "qb-tag-rank: ignored rest\n"
                          "  work: 3\n"
                          "\tidea : 1 \n"
                          "  no colon line\n"
                          "  empty:\n"
                          "  title: not a title\n"  // consumed by the block, so not read as the title
                          "after: property\n"
                          "  indented: property again\n"
                          "---\n")
                         .frontMatter;
    EXPECT_EQ(fm.tagRanks, (std::map<std::string, std::string>{{"work", "3"}, {"idea", "1"}, {"title", "not a title"}}));
    EXPECT_FALSE(fm.title);
    EXPECT_EQ(fm.userProperties, (std::map<std::string, std::string>{{"after", "property"}, {"indented", "property again"}}));
    // An indented closing delimiter still ends the block (and the tag ranks with it).
    const auto p = parse(kHead + "qb-tag-rank:\n  a: 1\n  ---\nbody");
    EXPECT_EQ(p.frontMatter.tagRanks.size(), 1u);
    EXPECT_EQ(p.body, "body");
}

TEST(FrontMatterReader, BodyLineBreaksBOMAndIndentation) {
    struct Case { std::string text, body; };
    const Case cases[] = {
        {kHead + "---\n\n\nFirst\n", "First\n"},                       // leading blank lines dropped
        {kHead + "---", ""},                                           // nothing after the block
        {kHead + "---\nno trailing newline", "no trailing newline"},
        {"\xEF\xBB\xBF" + kHead + "---\nafter a BOM", "after a BOM"},  // byte-order mark skipped
        {"---\r\nid: " + kID + "\r\ncreated: 2024-05-01T09:30:00Z\r\n---\r\na\r\nb\r\n\r\nc", "a\nb\n\nc"},  // CR LF is one break
        {kHead + "---\na\rb\x0B" "c\xC2\x85" "d\xE2\x80\xA8" "e", "a\nb\nc\nd\ne"},  // every other break is one too
        {kHead + "---\n   - item\n        - deep\n\t  - mixed\n  ```\n    code\n  ```\n  x", "\t- item\n\t\t- deep\n\t\t- mixed\n\t```\n    code\n  ```\n\tx"},
        {kHead + "---\nNUL\0inside"s, "NUL\0inside"s},
    };
    for (const auto& c : cases) EXPECT_EQ(parse(c.text).body, c.body) << c.text;
}

TEST(FrontMatterReader, DuplicatedKeysLaterLineWins) {
    const auto fm = parse(kHead + "title: One\ntitle: Two\nqb-cursor: 1\nqb-cursor: 2\nqb-folded: 1\nqb-folded: 4,5\nk: a\nk: b\n---\n").frontMatter;
    EXPECT_EQ(fm.title, "Two");
    EXPECT_EQ(fm.cursorIndex, 2);
    EXPECT_EQ(fm.foldedIndices, (std::vector<int>{4, 5}));
    EXPECT_EQ(fm.userProperties.at("k"), "b");
}

TEST(FrontMatterReader, ThousandsOfTaskEntries) {
    std::string tasks = "qb-tasks: ";
    for (int i = 0; i < 5000; ++i) tasks += (i ? "," : "") + std::to_string(i) + ":" + QBUUID::random().string() + ":0badf00d";
    const auto fm = parse(kHead + tasks + ",junk,,:\n---\n").frontMatter;
    ASSERT_EQ(fm.taskEntries.size(), 5000u);
    EXPECT_EQ(fm.taskEntries.back().paragraphIndex, 4999);
}

// `quillbook history` as a user runs it: a line another program replaced is listed, shown,
// compared and restored; the restore keeps the text it replaced; bad names are refused.
#include "support/QBTestCollections.hpp"
#include "support/QBTestSupport.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

constexpr auto& historyQuillbook = QBRunQuillbook;

class HistoryCommand : public ::testing::Test {
public:
    QBTempHome home;
    QBTempDir dir;
    std::string path;

    void SetUp() override {
        QBRegisterTestCollection(dir.path(), "Notes");
        path = " --path '" + dir.path().string() + "'";
    }
    static std::string note(const std::string& body) {
        return "---\nid: 0D7E1C2B-3A4F-4B5C-8D6E-7F8091A2B3C4\ncreated: 2026-01-02T03:04:05Z\n---\n" + body;
    }
    std::string body() {
        const std::string text = dir.read("Plan.md");
        return text.substr(text.find("\n---\n") + 5);
    }
};

TEST_F(HistoryCommand, ALineASyncToolDroppedIsFoundAndRestoredWithTwoCommands) {
    dir.write("Plan.md", note("# Plan\nthe quick fox\nkeep me\n"));
    ASSERT_EQ(historyQuillbook("index" + path).status, 0);
    // Another device's version wins a race: "keep me" is gone from the file.
    dir.write("Plan.md", note("# Plan\nthe slow fox\n"));

    const auto listed = historyQuillbook("history Plan --json" + path);
    ASSERT_EQ(listed.status, 0) << listed.out;
    const auto versions = nlohmann::json::parse(listed.out);
    ASSERT_EQ(versions.size(), 1u);
    EXPECT_EQ(versions[0]["source"], "outside");
    EXPECT_EQ(versions[0]["title"], "Plan");
    EXPECT_EQ(versions[0]["lineCount"], 3);
    EXPECT_EQ(versions[0]["noteID"], "0D7E1C2B-3A4F-4B5C-8D6E-7F8091A2B3C4");
    EXPECT_EQ(versions[0]["linesAdded"], 3);
    EXPECT_TRUE(versions[0].contains("dateCreated"));
    const std::string id = versions[0]["id"];

    const auto text = historyQuillbook("history Plan" + path);
    EXPECT_EQ(text.out.substr(0, 12), "@1\t" + id.substr(0, 8) + "\t") << text.out;
    EXPECT_NE(text.out.find("\toutside\t+3 -0\t3 lines\n"), std::string::npos) << text.out;

    EXPECT_EQ(historyQuillbook("history show Plan @1" + path).out, "# Plan\nthe quick fox\nkeep me\n");
    EXPECT_EQ(historyQuillbook("history show Plan " + id.substr(0, 6) + path).out, "# Plan\nthe quick fox\nkeep me\n");
    EXPECT_EQ(historyQuillbook("history diff Plan @1" + path).out,
              "--- " + id.substr(0, 8) + "\n+++ current\n@@ -1,3 +1,2 @@\n # Plan\n-the [-quick-] fox\n+the {+slow+} fox\n-keep me\n");
    const auto diffJSON = nlohmann::json::parse(historyQuillbook("history diff Plan @1 --json" + path).out);
    EXPECT_EQ(diffJSON["diffSummary"]["linesDeleted"], 1);

    const auto restored = historyQuillbook("history restore Plan @1" + path);
    ASSERT_EQ(restored.status, 0) << restored.out;
    EXPECT_EQ(body(), "# Plan\nthe quick fox\nkeep me\n");
    EXPECT_NE(dir.read("Plan.md").find("id: 0D7E1C2B-3A4F-4B5C-8D6E-7F8091A2B3C4"), std::string::npos);  // front matter kept

    // The text the restore replaced is the newest version now, and the two compare.
    const auto after = nlohmann::json::parse(historyQuillbook("history Plan --json" + path).out);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0]["source"], "own");
    EXPECT_EQ(historyQuillbook("history show Plan @1" + path).out, "# Plan\nthe slow fox\n");
    EXPECT_EQ(historyQuillbook("history diff Plan @2 @1" + path).out,
              "--- " + id.substr(0, 8) + "\n+++ " + after[0]["id"].get<std::string>().substr(0, 8) +
                  "\n@@ -1,3 +1,2 @@\n # Plan\n-the [-quick-] fox\n+the {+slow+} fox\n-keep me\n");
    EXPECT_NE(historyQuillbook("history diff Plan @1" + path).out.find("\n+keep me\n"), std::string::npos);
}

TEST_F(HistoryCommand, ADeletedNoteIsStillFoundByItsTitle) {
    dir.write("Plan.md", note("kept after the delete\n"));
    ASSERT_EQ(historyQuillbook("index" + path).status, 0);
    std::filesystem::remove(dir.path() / "Plan.md");
    ASSERT_EQ(historyQuillbook("index" + path).status, 0);
    EXPECT_EQ(historyQuillbook("history show plan @1" + path).out, "kept after the delete\n");
    const auto restore = historyQuillbook("history restore Plan @1" + path);
    EXPECT_NE(restore.status, 0);
    EXPECT_NE(restore.out.find("has no file now"), std::string::npos) << restore.out;
}

TEST_F(HistoryCommand, BadNamesAreRefusedNamingThem) {
    dir.write("Plan.md", note("one\n"));
    ASSERT_EQ(historyQuillbook("index" + path).status, 0);
    struct Case {
        std::string arguments, message;
    };
    for (const auto& c : std::vector<Case>{{"history Nowhere", "Nowhere"},
                                           {"history show Plan @1", "no versions"},
                                           {"history show Plan", "VERSION is required"},
                                           {"history", "name a note"}}) {
        const auto run = historyQuillbook(c.arguments + path);
        EXPECT_NE(run.status, 0) << c.arguments;
        EXPECT_NE(run.out.find(c.message), std::string::npos) << c.arguments << ": " << run.out;
    }
    dir.write("Plan.md", note("two\n"));
    const auto run = historyQuillbook("history show Plan @2" + path);
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.out.find("'@2': the note has only 1 version"), std::string::npos) << run.out;
    EXPECT_EQ(historyQuillbook("history show Plan @1" + path).out, "one\n");
}

}  // namespace

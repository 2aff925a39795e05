// The diff and merge commands, run as a user would run them.
#include "support/QBTestSupport.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

struct CommandRun : QBCommandRun {
    std::string err;
};

CommandRun quillbook(const QBTempDir& dir, const std::string& arguments) {
    CommandRun run{QBRunShell("cd '" + dir.path().string() + "' && '" + QB_QUILLBOOK_BINARY + "' " + arguments + " 2>stderr.txt"), {}};
    run.err = dir.read("stderr.txt");
    return run;
}

class LineDiffCommand : public ::testing::Test {
protected:
    void SetUp() override {
        dir.write("mine.md", "# Plan\nthe quick fox\nkeep\nold end\n");
        dir.write("theirs.md", "# Plan\r\nthe slow fox\r\nkeep\r\nnew end\r\nextra\r\n");
    }
    QBTempDir dir;
};

}  // namespace

TEST_F(LineDiffCommand, DiffPrintsUnifiedLinesWithChangedWordsMarked) {
    const CommandRun run = quillbook(dir, "diff mine.md theirs.md");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "--- mine.md\n+++ theirs.md\n@@ -1,4 +1,5 @@\n # Plan\n-the [-quick-] fox\n+the {+slow+} fox\n keep\n"
              "-[-old-] end\n+{+new+} end\n+extra\n");

    dir.write("same.md", "# Plan\r\nthe quick fox\r\nkeep\r\nold end");
    EXPECT_EQ(quillbook(dir, "diff mine.md same.md").out, "");  // line breaks alone are no difference
}

TEST_F(LineDiffCommand, DiffJSONUsesTheModelsFieldNames) {
    const CommandRun run = quillbook(dir, "diff mine.md theirs.md --json");
    ASSERT_EQ(run.status, 0) << run.err;
    const auto json = nlohmann::json::parse(run.out);
    EXPECT_EQ(json["summary"], (nlohmann::json{{"linesAdded", 1}, {"linesDeleted", 0}, {"linesModified", 2}, {"identical", false}}));
    ASSERT_EQ(json["lines"].size(), 7u);
    EXPECT_EQ(json["lines"][0], (nlohmann::json{{"type", "equal"}, {"myLineNumber", 1}, {"theirLineNumber", 1}, {"text", "# Plan"}}));
    EXPECT_EQ(json["lines"][1], (nlohmann::json{{"type", "replace"}, {"myLineNumber", 2}, {"text", "the quick fox"},
                                                {"wordChanges", {{{"type", "delete"}, {"range", {{"location", 4}, {"length", 5}}}}}}}));
    EXPECT_EQ(json["lines"][6], (nlohmann::json{{"type", "insert"}, {"theirLineNumber", 5}, {"text", "extra"}}));
}

TEST_F(LineDiffCommand, MergeAppliesOneTakePerConflictOrOneForAll) {
    CommandRun run = quillbook(dir, "merge mine.md theirs.md --take theirs --take both");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "# Plan\nthe slow fox\nkeep\nold end\nnew end\nextra\n");

    run = quillbook(dir, "merge --take theirs mine.md theirs.md");
    EXPECT_EQ(run.out, "# Plan\nthe slow fox\nkeep\nnew end\nextra\n");

    dir.write("longer.md", "# Plan\nthe quick fox\nkeep\nold end\nmore\n");
    run = quillbook(dir, "merge mine.md longer.md");  // no conflicts, nothing to choose
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "# Plan\nthe quick fox\nkeep\nold end\nmore\n");
}

TEST_F(LineDiffCommand, MergeRefusesWhenResolutionsAreMissingOrInvalid) {
    CommandRun run = quillbook(dir, "merge mine.md theirs.md");
    EXPECT_NE(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("have 2 conflicts but 0 resolutions were given"), std::string::npos) << run.err;

    dir.write("three.md", "A\nkeep\nB\nkeep too\nC\n");
    dir.write("three-theirs.md", "a\nkeep\nb\nkeep too\nc\n");
    run = quillbook(dir, "merge three.md three-theirs.md --take theirs --take mine");
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find("have 3 conflicts but 2 resolutions were given"), std::string::npos) << run.err;

    run = quillbook(dir, "merge mine.md theirs.md --take everything");
    EXPECT_NE(run.status, 0);
    EXPECT_EQ(run.out, "");
}

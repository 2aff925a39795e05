// The bulk fold commands: which rows each folds, one undo step each, and restoring saved folds.
#include "FoldingTestSupport.hpp"

#include <gtest/gtest.h>

namespace {

const std::string kOutline =
    "# A\n"
    "## A1\n"
    "- x\n"
    "\t- y\n"
    "### A1a\n"
    "deep\n"
    "## A2\n"
    "text\n"
    "# B\n"
    "- z\n"
    "\t- w\n";

TEST(FoldingBulk, FoldAllIsOneStepAndUndoRestoresRowsExactly) {
    QBTestDocument doc(kOutline);
    const auto ids = rowIDs(doc.core);
    doc.core.foldAll();
    EXPECT_EQ(visibleText(doc), "# A\n# B\n");
    EXPECT_EQ(fullBody(doc.core), kOutline);
    doc.mutator.endEvent();
    EXPECT_EQ(doc.mutator.undoActionName(), "Fold All");
    // Every row that could fold is folded, nested inside its parent's section.
    const auto saved = doc.core.savableState(0);
    EXPECT_EQ(saved.foldedIndices, (std::vector<int>{0, 1, 2, 4, 6, 8, 9}));

    doc.mutator.undo();
    EXPECT_EQ(visibleText(doc), kOutline);
    EXPECT_EQ(rowIDs(doc.core), ids);
    EXPECT_TRUE(doc.core.foldedSections.empty());
    doc.mutator.redo();
    EXPECT_EQ(visibleText(doc), "# A\n# B\n");
    EXPECT_EQ(doc.core.foldedSections.size(), 2u);

    doc.core.unfoldAll();
    doc.mutator.endEvent();
    EXPECT_EQ(doc.mutator.undoActionName(), "Unfold All");
    EXPECT_EQ(visibleText(doc), kOutline);
    EXPECT_EQ(rowIDs(doc.core), ids);
    for (const auto& p : doc.core.paragraphs) EXPECT_FALSE(p.childrenAreFolded);
    EXPECT_TRUE(doc.core.foldedSections.empty());
}

TEST(FoldingBulk, NothingToDoRegistersNoStep) {
    QBTestDocument doc("plain\ntext\n");
    doc.core.foldAll();
    doc.core.unfoldAll();
    doc.core.foldToLevel(1);
    doc.mutator.endEvent();
    EXPECT_FALSE(doc.mutator.canUndo());
}

struct LevelCase {
    const char* name;
    int level;
    bool toLevel;  // Fold to Level, else Fold Headings
    const char* visible;
};

class FoldLevels : public ::testing::TestWithParam<LevelCase> {};

TEST_P(FoldLevels, FoldsTheChosenHeadings) {
    const LevelCase& c = GetParam();
    QBTestDocument doc(kOutline);
    if (c.toLevel) doc.core.foldToLevel(c.level);
    else doc.core.foldHeadings(c.level);
    EXPECT_EQ(visibleText(doc), c.visible);
    EXPECT_EQ(fullBody(doc.core), kOutline);
    doc.mutator.endEvent();
    EXPECT_EQ(doc.mutator.undoActionName(), c.toLevel ? "Fold to Level" : "Fold Headings");
    doc.mutator.undo();
    EXPECT_EQ(visibleText(doc), kOutline);
}

INSTANTIATE_TEST_SUITE_P(
    Levels, FoldLevels,
    ::testing::Values(LevelCase{"ToLevel1", 1, true, "# A\n# B\n"},
                      // Level-1 headings stay open; every heading of levels 2..6 is folded.
                      LevelCase{"ToLevel2", 2, true, "# A\n## A1\n## A2\n# B\n- z\n\t- w\n"},
                      LevelCase{"ToLevel3", 3, true, "# A\n## A1\n- x\n\t- y\n### A1a\n## A2\ntext\n# B\n- z\n\t- w\n"},
                      LevelCase{"Headings2", 2, false, "# A\n## A1\n## A2\n# B\n- z\n\t- w\n"},
                      LevelCase{"Headings3", 3, false, "# A\n## A1\n- x\n\t- y\n### A1a\n## A2\ntext\n# B\n- z\n\t- w\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FoldingBulk, FoldToLevelFirstOpensWhatWasFolded) {
    QBTestDocument doc(kOutline);
    doc.core.fold(rowNamed(doc.core, "- x"));
    doc.core.foldToLevel(2);
    doc.core.unfold(rowNamed(doc.core, "## A1"));
    // "- x" was unfolded by the command: it comes back open.
    EXPECT_EQ(visibleText(doc), "# A\n## A1\n- x\n\t- y\n### A1a\n## A2\n# B\n- z\n\t- w\n");
}

TEST(FoldingBulk, UnfoldHeadingsOpensOneLevelOnly) {
    QBTestDocument doc(kOutline);
    doc.core.foldAll();
    doc.core.unfoldHeadings(1);
    EXPECT_EQ(visibleText(doc), "# A\n## A1\n## A2\n# B\n- z\n");
    doc.core.unfoldHeadings(2);
    EXPECT_EQ(visibleText(doc), "# A\n## A1\n- x\n### A1a\n## A2\ntext\n# B\n- z\n");
    doc.mutator.endEvent();
    EXPECT_EQ(doc.mutator.undoActionName(), "Unfold Headings");
}

TEST(FoldingBulk, FoldAndUnfoldCompletely) {
    QBTestDocument doc("# A\n- x\n\t- y\n\t\t- z\n- w\n");
    // Caret on "\t\t- z" (no children): the nearest open row above that holds it is "\t- y".
    doc.core.foldCompletely(doc.offsetOfRow(3) + 2);
    EXPECT_EQ(visibleText(doc), "# A\n- x\n\t- y\n- w\n");
    doc.core.unfold(2);
    // Caret on "- x": it and everything inside fold.
    doc.core.foldCompletely(doc.offsetOfRow(1));
    EXPECT_EQ(visibleText(doc), "# A\n- x\n- w\n");
    doc.core.unfold(1);
    EXPECT_EQ(visibleText(doc), "# A\n- x\n\t- y\n- w\n");  // "\t- y" came back folded
    doc.core.fold(1);
    doc.core.unfoldCompletely(doc.offsetOfRow(1));
    EXPECT_EQ(visibleText(doc), "# A\n- x\n\t- y\n\t\t- z\n- w\n");
    for (const auto& p : doc.core.paragraphs) EXPECT_FALSE(p.childrenAreFolded);
    doc.mutator.endEvent();
    EXPECT_EQ(doc.mutator.undoActionName(), "Unfold Completely");
}

TEST(FoldingBulk, RestoredFoldsFollowTheSingleFoldRules) {
    // Fences, tables and comments fold on load too, innermost first.
    const std::string body =
        "# A\n```\ncode\n```\n| h | i |\n| - | - |\n| 1 | 2 |\n<!--\nnote\n-->\n- x\n\t- y\n# B\n";
    QBTestDocument source(body);
    source.core.foldAll();
    const auto saved = source.core.savableState(0);
    QBTestDocument loaded(saved.body);
    loaded.core.restoreFolds(saved.foldedIndices);
    EXPECT_EQ(visibleText(loaded), visibleText(source));
    EXPECT_EQ(loaded.core.savableState(0).foldedIndices, saved.foldedIndices);
    loaded.core.unfold(0);
    EXPECT_EQ(visibleText(loaded), "# A\n```\n| h | i |\n<!--\n- x\n# B\n");

    QBTestDocument junk(body);
    junk.core.restoreFolds({-1, 2, 400});  // no children, out of range: skipped
    EXPECT_EQ(visibleText(junk), body);
}

TEST(FoldingBulk, SavedCursorCountsFoldedTextAboveTheCaret) {
    QBTestDocument doc("# A\nhidden\n# B\nshown\n");
    doc.core.fold(0);
    const std::size_t caret = doc.offsetOfRow(2) + 2;  // in "shown"
    EXPECT_EQ(doc.core.savableState(caret).cursorIndex, 15 + 2);
    EXPECT_EQ(doc.core.visibleLocation(17), caret);
    EXPECT_EQ(doc.core.visibleLocation(6), 3u);  // inside hidden text: the end of the owner's line
}

TEST(FoldingBulk, IntegrityCheckReportsOrphansAndDangling) {
    QBLogCapture log;
    QBTestDocument doc("# A\nx\n# B\ny\n");
    doc.core.fold(0);
    const QBUUID owner = doc.row(0).id;
    doc.core.paragraphs[0].id = QBUUID::random();  // the owner row is gone: its section is orphaned
    doc.core.paragraphs[0].childrenAreFolded = false;
    doc.core.paragraphs[1].childrenAreFolded = true;
    const auto result = doc.core.checkFoldIntegrity("test");
    EXPECT_EQ(result.orphans, 1u);
    EXPECT_EQ(result.dangling, 1u);
    EXPECT_TRUE(log.contains("fold integrity (test): ORPHAN foldedSection " + owner.string() +
                             " — no paragraph with this id (children=1)"));
    EXPECT_TRUE(log.contains("fold integrity (test): DANGLING paragraph 1 (id " + doc.row(1).id.string() +
                             ") has childrenAreFolded=true but no foldedSection"));
    EXPECT_TRUE(log.contains("fold integrity (test): 1 orphan(s), 1 dangling — paragraphs=3 foldedSections=1 "
                             "hoistStack.depth=0"));
    EXPECT_TRUE(log.contains("fold-break (test): orphanFS=1 orphanChildren=1 orphanIDs=" + owner.string() +
                             " dangling=1 danglingIdx=1 → RECOVERABLE (orphan section holds content)"));
    // The orphan's text is still saved rather than lost.
    EXPECT_EQ(doc.core.savableState(0).body, "# A\n# B\ny\nx\n");
}

}  // namespace

// Folding one row: which rows each kind hides, nesting, the terminator a fold adds at the end of
// the note, undo, and the refusals.
#include "FoldingTestSupport.hpp"

#include <gtest/gtest.h>

namespace {

struct FoldCase {
    const char* name;
    const char* body;
    std::size_t row;
    std::size_t hidden;
    const char* visibleAfter;
};

class FoldRule : public ::testing::TestWithParam<FoldCase> {};

TEST_P(FoldRule, HidesTheRowsItsKindClaimsAndUnfoldRestoresThemExactly) {
    const FoldCase& c = GetParam();
    QBTestDocument doc(c.body);
    const auto ids = rowIDs(doc.core);
    EXPECT_EQ(doc.core.fold(c.row), c.hidden);
    EXPECT_EQ(visibleText(doc), c.visibleAfter);
    EXPECT_EQ(fullBody(doc.core), c.body);
    if (c.hidden == 0) {
        EXPECT_FALSE(doc.mutator.canUndo());  // a refused fold registers no step
        EXPECT_TRUE(doc.core.foldedSections.empty());
        return;
    }
    EXPECT_TRUE(doc.row(c.row).childrenAreFolded);
    ASSERT_EQ(doc.core.foldedSections.size(), 1u);
    EXPECT_EQ(doc.core.foldedSections[0].paragraphs.size(), c.hidden);
    EXPECT_EQ(doc.mutator.undoActionName(), "Fold");
    doc.core.unfold(c.row);
    EXPECT_EQ(visibleText(doc), c.body);
    EXPECT_EQ(rowIDs(doc.core), ids);
    EXPECT_TRUE(doc.core.foldedSections.empty());
    EXPECT_FALSE(doc.row(c.row).childrenAreFolded);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, FoldRule,
    ::testing::Values(
        FoldCase{"HeadingToNextSameLevel", "# A\ntext\n## B\nmore\n# C\nend\n", 0, 3, "# A\n# C\nend\n"},
        FoldCase{"SubheadingStopsAtHigherLevel", "# A\n## B\nmore\n# C\n", 1, 1, "# A\n## B\n# C\n"},
        FoldCase{"ListRowTakesDeeperAndEmptyRows", "- a\n\t- b\n\n\t\t- c\n- d\n", 0, 3, "- a\n- d\n"},
        FoldCase{"ListRowStopsAtHeading", "- a\n\t- b\n# H\n", 0, 1, "- a\n# H\n"},
        FoldCase{"SpaceIndentedChildren", "- a\n    - b\n- c\n", 0, 1, "- a\n- c\n"},
        FoldCase{"FenceThroughClosingFence", "```\ncode\n# not a heading\n```\nafter\n", 0, 3, "```\nafter\n"},
        FoldCase{"CommentThroughCloser", "<!--\nhidden\n-->\nafter\n", 0, 2, "<!--\nafter\n"},
        FoldCase{"TableHeaderTakesItsTable", "| a | b |\n| --- | --- |\n| 1 | 2 |\nafter\n", 0, 2,
                 "| a | b |\nafter\n"},
        FoldCase{"UnpairedFenceHasNoChildren", "```\ncode\n", 0, 0, "```\ncode\n"},
        FoldCase{"LastRowNeverFolds", "text\n# A", 1, 0, "text\n# A"},
        FoldCase{"RowWithoutChildren", "text\nmore\n", 0, 0, "text\nmore\n"},
        FoldCase{"SiblingIsNoChild", "- a\n- b\n", 0, 0, "- a\n- b\n"},
        FoldCase{"OutOfRange", "# A\nx\n", 9, 0, "# A\nx\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Folding, SectionEndingTheNoteGetsATerminatorThatUnfoldTakesBack) {
    QBTestDocument doc("# A\nintro\n## B\nlast line");
    ASSERT_EQ(doc.core.fold(2), 1u);
    EXPECT_EQ(visibleText(doc), "# A\nintro\n## B\n");
    const auto& hidden = doc.core.foldedSections.at(0);
    EXPECT_EQ(*hidden.paragraphs.at(0).text, u"last line\n");
    EXPECT_EQ(hidden.paragraphs.at(0).attrText->string, u"last line\n");
    EXPECT_EQ(hidden.characters, 10u);
    // Saved and unfolded, the note is exactly what it was.
    EXPECT_EQ(doc.core.savableState(0).body, "# A\nintro\n## B\nlast line");
    doc.core.unfold(2);
    EXPECT_EQ(visibleText(doc), "# A\nintro\n## B\nlast line");

    // Folded inside an outer fold, the added terminator still comes off when the outer one opens.
    doc.core.fold(2);
    doc.core.fold(0);
    EXPECT_EQ(visibleText(doc), "# A\n");
    EXPECT_EQ(doc.core.savableState(0).body, "# A\nintro\n## B\nlast line");
    doc.core.unfoldAll();
    EXPECT_EQ(visibleText(doc), "# A\nintro\n## B\nlast line");
}

TEST(Folding, TextTypedAfterAFoldAtTheEndKeepsTheTerminatorAsRealText) {
    QBTestDocument doc("# A\nbody");
    doc.core.fold(0);
    doc.type(doc.mutator.length(), 0, "# B");
    EXPECT_EQ(visibleText(doc), "# A\n# B");
    EXPECT_EQ(fullBody(doc.core), "# A\nbody\n# B");
    doc.core.unfold(0);
    EXPECT_EQ(visibleText(doc), "# A\nbody\n# B");
}

TEST(Folding, OwnerThatLostItsTerminatorStillGetsItsRowsOnTheirOwnLines) {
    QBTestDocument doc("# A\nbody\n");
    doc.core.fold(0);
    doc.type(3, 1, "");  // delete the heading's line feed while folded
    EXPECT_EQ(visibleText(doc), "# A");
    EXPECT_EQ(fullBody(doc.core), "# A\nbody\n");
    doc.core.unfold(0);
    EXPECT_EQ(visibleText(doc), "# A\nbody\n");
}

TEST(Folding, NestedFoldIsFlattenedAndRebuilt) {
    const std::string body = "# H\n- a\n\t- b\n\t\t- c\n- d\n# I\n";
    QBTestDocument doc(body);
    const QBUUID a = doc.row(1).id;
    ASSERT_EQ(doc.core.fold(1), 2u);
    ASSERT_EQ(doc.core.fold(0), 2u);  // "- a" and "- d" are its visible children
    ASSERT_EQ(doc.core.foldedSections.size(), 1u);
    EXPECT_EQ(doc.core.foldedSections[0].paragraphs.size(), 4u);  // a, b, c, d: flat
    EXPECT_EQ(visibleText(doc), "# H\n# I\n");
    EXPECT_EQ(doc.core.savableState(0).foldedIndices, (std::vector<int>{0, 1}));

    doc.core.unfold(0);
    EXPECT_EQ(visibleText(doc), "# H\n- a\n- d\n# I\n");
    EXPECT_TRUE(doc.row(1).childrenAreFolded);
    EXPECT_EQ(doc.row(1).id, a);
    ASSERT_EQ(doc.core.foldedSections.size(), 1u);
    EXPECT_EQ(doc.core.foldedSections[0].id, a);
    doc.core.unfold(1);
    EXPECT_EQ(visibleText(doc), body);
}

TEST(Folding, NestedFoldKeepsItsOwnRowsWhenItsLineChangedWhileFolded) {
    // "- a" becomes plain text while folded: re-running the rules would give it no rows, but
    // its fold still owns exactly the rows it hid.
    QBTestDocument doc("# H\n- a\n\t- b\n- c\n# I\n");
    doc.core.fold(1);
    doc.type(4, 2, "");  // "- a" -> "a"
    ASSERT_EQ(visibleText(doc), "# H\na\n- c\n# I\n");
    doc.core.fold(0);
    doc.core.unfold(0);
    EXPECT_EQ(visibleText(doc), "# H\na\n- c\n# I\n");
    doc.core.unfold(1);
    EXPECT_EQ(visibleText(doc), "# H\na\n\t- b\n- c\n# I\n");
}

TEST(Folding, UndoAndRedoOfAFold) {
    QBTestDocument doc("# A\nx\n# B\ny\n");
    doc.core.fold(0);
    doc.mutator.endEvent();
    doc.mutator.undo();
    EXPECT_EQ(visibleText(doc), "# A\nx\n# B\ny\n");
    EXPECT_FALSE(doc.row(0).childrenAreFolded);
    EXPECT_EQ(doc.mutator.redoActionName(), "Fold");
    doc.mutator.redo();
    EXPECT_EQ(visibleText(doc), "# A\n# B\ny\n");
    EXPECT_TRUE(doc.row(0).childrenAreFolded);
    doc.core.unfold(0);
    doc.mutator.endEvent();
    EXPECT_EQ(doc.mutator.undoActionName(), "Unfold");
    doc.mutator.undo();
    EXPECT_EQ(visibleText(doc), "# A\n# B\ny\n");
}

TEST(Folding, SuppressedRegistrationLeavesNoStep) {
    QBTestDocument doc("# A\nx\n");
    doc.core.suppressUndoRegistration = true;
    doc.core.fold(0);
    doc.core.unfold(0);
    doc.mutator.endEvent();
    EXPECT_FALSE(doc.mutator.canUndo());
}

TEST(Folding, RefusedUnfoldsAreLoggedAndChangeNothing) {
    QBLogCapture log;
    QBTestDocument doc("# A\nx\n");
    doc.core.unfold(7);
    EXPECT_TRUE(log.contains("unfold(to:) out-of-bounds — to=7 paragraphs.count=2"));
    doc.core.paragraphs[0].childrenAreFolded = true;  // dangling: marked without a section
    doc.core.unfold(0);
    EXPECT_TRUE(log.contains("unfold(to:) no FoldedSection — paragraph[0] (id " + doc.row(0).id.string() +
                             ") has childrenAreFolded=true but no matching foldedSection"));
    doc.core.paragraphs[0].range.length = 99;
    doc.core.unfold(0);
    EXPECT_TRUE(log.contains("unfold(to:) stale range — paragraph[0] range={0, 99} docLen=6"));
    EXPECT_EQ(visibleText(doc), "# A\nx\n");
}

TEST(Folding, FoldedCommentOpenerPairsWithNoLaterCloser) {
    // Its own closer is hidden; pairing it with the next visible closer would turn everything
    // in between into comment text.
    QBTestDocument doc("<!--\na\n-->\n# H\n- [ ] t\n<!--\nb\n-->\n");
    ASSERT_EQ(doc.core.fold(0), 2u);
    const std::size_t h = rowNamed(doc.core, "# H");
    EXPECT_EQ(doc.row(h).type, ParagraphType::heading(1));
    EXPECT_FALSE(doc.row(h).inComment);
    EXPECT_TRUE(doc.row(h).hasChildren);
    EXPECT_EQ(doc.core.taskSummary().total, 1);
}

TEST(Folding, HiddenTasksStillCountForTheirOwner) {
    QBTestDocument doc("# A\n- [ ] one\n- [x] two\n# B\n");
    doc.core.fold(0);
    EXPECT_EQ(doc.row(0).childTasks, 2);
    EXPECT_EQ(doc.row(0).childTasksComplete, 1);
    EXPECT_EQ(doc.core.taskSummary().total, 2);
}

}  // namespace

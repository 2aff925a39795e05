// Hoisting: what is cut away and kept, nesting, undo matched by token, the saved state while
// hoisted, and the edges an unhoist has to mend.
#include "FoldingTestSupport.hpp"

#include "QBCore/platform/QBNotificationCenter.hpp"

#include <gtest/gtest.h>

namespace {

const std::string kNote = "# A\na\n## B\nb\n### B1\nb1\n# C\nc\n";

TEST(Hoist, CutsAroundTheSectionAndTheSavedStateIsStillTheWholeNote) {
    QBTestDocument doc(kNote);
    int posted = 0;
    QBObservation observation("com.quillbook.hoistChanged", [&](const QBNotification&) { ++posted; });
    ASSERT_TRUE(doc.core.hoist(2));
    EXPECT_EQ(visibleText(doc), "## B\nb\n### B1\nb1\n");
    ASSERT_EQ(doc.core.hoistStack.size(), 1u);
    const HoistState& h = doc.core.hoistStack[0];
    EXPECT_EQ(h.prefixCharCount, 6u);
    EXPECT_EQ(h.suffixCharCount, 6u);
    EXPECT_EQ(h.prefixParagraphs.size(), 2u);
    EXPECT_EQ(h.suffixParagraphs.size(), 2u);
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(doc.mutator.undoActionName(), "Hoist");

    const auto state = doc.core.savableState(5);  // the start of "b"
    EXPECT_EQ(state.body, kNote);
    EXPECT_EQ(state.cursorIndex, 11);  // caret + the hoisted prefix
    EXPECT_EQ(fullBody(doc.core), kNote);

    // Nested hoist: the prefixes add up.
    ASSERT_TRUE(doc.core.hoist(2));
    EXPECT_EQ(visibleText(doc), "### B1\nb1\n");
    EXPECT_EQ(doc.core.savableState(7).cursorIndex, 7 + 6 + 7);
    EXPECT_EQ(doc.core.savableState(0).body, kNote);

    auto exit = doc.core.unhoist();
    ASSERT_TRUE(exit);
    EXPECT_EQ(exit->prefixLength, 7u);
    EXPECT_EQ(exit->suffixLength, 0u);
    EXPECT_FALSE(exit->addedLineBreak);
    EXPECT_TRUE(exit->ownStep);
    doc.core.unhoist();
    EXPECT_EQ(visibleText(doc), kNote);
    EXPECT_TRUE(doc.core.hoistStack.empty());
    EXPECT_EQ(posted, 4);
    EXPECT_FALSE(doc.core.unhoist());
}

TEST(Hoist, Refusals) {
    QBTestDocument doc("# A\ntext\n- list\n\t- child\n");
    EXPECT_FALSE(doc.core.hoist(0));   // the whole note: nothing would be cut away
    EXPECT_FALSE(doc.core.hoist(2));   // not a heading
    EXPECT_FALSE(doc.core.hoist(40));  // out of range
    EXPECT_TRUE(doc.core.hoistStack.empty());
    EXPECT_FALSE(doc.mutator.canUndo());
}

TEST(Hoist, UndoAndRedoFollowTheStack) {
    QBTestDocument doc(kNote);
    doc.core.hoist(2);
    doc.mutator.endEvent();
    doc.mutator.undo();
    EXPECT_EQ(visibleText(doc), kNote);
    EXPECT_TRUE(doc.core.hoistStack.empty());
    doc.mutator.redo();
    EXPECT_EQ(visibleText(doc), "## B\nb\n### B1\nb1\n");
    ASSERT_EQ(doc.core.hoistStack.size(), 1u);
    doc.core.unhoist();
    doc.mutator.endEvent();
    EXPECT_EQ(doc.mutator.undoActionName(), "Unhoist");
    doc.mutator.undo();  // re-enters the hoist
    EXPECT_EQ(visibleText(doc), "## B\nb\n### B1\nb1\n");
    EXPECT_EQ(doc.core.savableState(0).body, kNote);
}

TEST(Hoist, UndoMeantForAnotherDepthIsSkipped) {
    QBLogCapture log;
    QBTestDocument doc(kNote);
    doc.core.hoist(2);
    doc.mutator.endEvent();
    doc.core.hoistUndoSuppressed = true;
    auto exit = doc.core.unhoist();  // leaves without a step of its own
    EXPECT_FALSE(exit->ownStep);
    doc.mutator.undo();
    EXPECT_TRUE(log.contains("hoist undo skipped — stack depth 0, expected 1"));
    EXPECT_EQ(visibleText(doc), kNote);
}

TEST(Hoist, ReentryIsSkippedWhenTheRowsNoLongerMeetTheText) {
    QBLogCapture log;
    QBTestDocument doc(kNote);
    doc.core.hoist(2);
    doc.core.unhoist();
    doc.mutator.endEvent();
    doc.core.paragraphs.erase(doc.core.paragraphs.begin());  // rows out of step behind the core's back
    doc.mutator.undo();
    EXPECT_TRUE(log.contains("hoist re-entry skipped — rows do not meet its edges:"));
    EXPECT_TRUE(doc.core.hoistStack.empty());
}

TEST(Hoist, FoldsOfCutRowsWaitInTheStash) {
    const std::string body = "# A\na\n# B\nb\n## B1\nb1\n# C\nc\n";
    QBTestDocument doc(body);
    doc.core.fold(0);  // "# A" hides "a"
    ASSERT_TRUE(doc.core.hoist(rowNamed(doc.core, "# B")));
    EXPECT_TRUE(doc.core.foldedSections.empty());
    ASSERT_EQ(doc.core.hoistStack[0].stashedFoldedSections.size(), 1u);
    EXPECT_EQ(doc.core.hoistStack[0].prefixCharCount, 4u);  // only the visible "# A\n" was cut
    doc.core.fold(0);  // fold inside the hoisted view
    EXPECT_EQ(visibleText(doc), "# B\n");
    const auto state = doc.core.savableState(0);
    EXPECT_EQ(state.body, body);
    EXPECT_EQ(state.foldedIndices, (std::vector<int>{0, 2}));
    EXPECT_EQ(state.cursorIndex, 6);  // the hidden "a\n" above the caret counts too
    doc.core.unhoist();
    EXPECT_EQ(visibleText(doc), "# A\n# B\n# C\nc\n");
    EXPECT_EQ(doc.core.foldedSections.size(), 2u);
    EXPECT_EQ(doc.core.checkFoldIntegrity("test").orphans, 0u);
}

TEST(Hoist, UnhoistJoinsTheSuffixWithALineBreakWhenTheTextLostItsLast) {
    QBTestDocument doc("# A\na\n# B\nb\n# C\nc\n");
    doc.core.hoist(2);
    doc.type(doc.mutator.length() - 1, 1, "");  // "# B\nb"
    auto exit = doc.core.unhoist();
    ASSERT_TRUE(exit);
    EXPECT_TRUE(exit->addedLineBreak);
    EXPECT_EQ(visibleText(doc), "# A\na\n# B\nb\n# C\nc\n");
    EXPECT_EQ(exit->selection.location, doc.mutator.selection().location);
}

TEST(Hoist, DeletedRootKeepsTheSelection) {
    QBTestDocument doc("# A\na\n# B\nb\n# C\n");
    doc.core.hoist(2);
    doc.type(0, 4, "");  // delete "# B\n"
    doc.mutator.setSelection({1, 0});
    auto exit = doc.core.unhoist();
    EXPECT_TRUE(doc.core.lastUnhoistKeptSelection);
    EXPECT_EQ(exit->selection, (QBTextRange{7, 0}));
    EXPECT_EQ(visibleText(doc), "# A\na\nb\n# C\n");
}

TEST(Hoist, ShowRowLeavesHoistsAndOpensFoldsAsOneStep) {
    QBTestDocument doc("# A\n- a\n\t- deep\n# B\nb\n");
    const QBUUID deep = doc.row(2).id;
    doc.core.fold(1);
    doc.core.fold(0);
    doc.core.hoist(rowNamed(doc.core, "# B"));
    doc.mutator.endEvent();
    const std::string hidden = visibleText(doc);
    auto index = doc.core.showRow(deep);
    ASSERT_TRUE(index);
    EXPECT_EQ(QBUnicode::toUTF8(doc.core.lineText(*index)), "\t- deep");
    EXPECT_TRUE(doc.core.hoistStack.empty());
    doc.mutator.endEvent();
    EXPECT_EQ(doc.mutator.undoActionName(), "Show Row");
    doc.mutator.undo();
    EXPECT_EQ(visibleText(doc), hidden);
    EXPECT_EQ(doc.core.hoistStack.size(), 1u);
    EXPECT_FALSE(doc.core.showRow(QBUUID::random()));
}

TEST(Hoist, PendingFoldsAndHoistsSurviveNewText) {
    QBTestDocument doc(kNote);
    doc.core.fold(rowNamed(doc.core, "### B1"));
    doc.core.hoist(rowNamed(doc.core, "## B"));
    // Text changed elsewhere: a new first line shifts every row.
    doc.core.reload(QBUnicode::toUTF16("new\n" + kNote));
    ASSERT_EQ(doc.core.hoistStack.size(), 1u);
    EXPECT_EQ(visibleText(doc), "## B\nb\n### B1\n");
    EXPECT_EQ(fullBody(doc.core), "new\n" + kNote);
}

}  // namespace

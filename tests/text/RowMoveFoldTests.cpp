// Moving folded rows: they travel with their hidden rows, fold again where they land, and undo
// brings back the text, the row ids and the folds exactly.
#include "RowMoveSupport.hpp"

#include <gtest/gtest.h>

namespace {
using D = QBRowMoveDirection;

TEST(RowMoveFolds, FoldedRowMovesWithItsChildrenAndIsFoldedAgain) {
    RowMoveDoc doc("- a\n\t- a1\n\t- a2\n- b\n");
    ASSERT_EQ(doc.core.fold(0), 2u);
    doc.mutator.endEvent();
    const auto before = RowMoveCoreState::of(doc.core);
    ASSERT_EQ(doc.move(0, D::down).kind, QBRowMoveOutcome::Kind::moved);
    EXPECT_EQ(doc.text(), "- b\n- a\n");
    EXPECT_TRUE(doc.row(1).childrenAreFolded);
    EXPECT_EQ(QBUnicode::toUTF8(doc.core.fullText()), "- b\n- a\n\t- a1\n\t- a2\n");
    EXPECT_EQ(doc.mutator.undoActionName(), "Move Row Down");
    doc.mutator.undo();
    EXPECT_EQ(RowMoveCoreState::of(doc.core), before);
    doc.mutator.undo();  // the fold is its own, earlier step
    EXPECT_EQ(doc.text(), "- a\n\t- a1\n\t- a2\n- b\n");
}

TEST(RowMoveFolds, HiddenRowsAreShiftedAndCountedInTheChecks) {
    RowMoveDoc doc("- p\n\t- a\n\t\t- a1\n# H\n");
    ASSERT_EQ(doc.core.fold(1), 1u);
    doc.mutator.endEvent();
    const auto before = RowMoveCoreState::of(doc.core);
    ASSERT_EQ(doc.moveTo(doc.caret(1), 2).kind, QBRowMoveOutcome::Kind::moved);
    EXPECT_EQ(doc.text(), "- p\n# H\n- a\n");
    EXPECT_EQ(QBUnicode::toUTF8(doc.core.fullText()), "- p\n# H\n- a\n\t- a1\n");
    EXPECT_TRUE(doc.row(2).childrenAreFolded);
    doc.mutator.undo();
    EXPECT_EQ(RowMoveCoreState::of(doc.core), before);

    // A level-6 heading hidden in the fold still forbids going one level deeper.
    RowMoveDoc deep("##### A\n###### B\nb\n##### T\n");
    ASSERT_GT(deep.core.fold(0), 0u);
    const auto outcome = deep.moveTo(deep.caret(0), 1);
    EXPECT_EQ(outcome.kind, QBRowMoveOutcome::Kind::refused);
    EXPECT_EQ(outcome.message, "Headings can't go deeper than ######.");
}

TEST(RowMoveFolds, NestedFoldsSurviveAMoveAndItsUndo) {
    RowMoveDoc doc("# S\n- a\n\t- b\n\t\t- c\n# T\nt\n");
    ASSERT_EQ(doc.core.fold(2), 1u);  // b
    ASSERT_GT(doc.core.fold(0), 0u);  // S, taking b's fold in
    doc.mutator.endEvent();
    const auto before = RowMoveCoreState::of(doc.core);
    ASSERT_EQ(doc.move(0, D::down).kind, QBRowMoveOutcome::Kind::moved);
    EXPECT_EQ(doc.text(), "# T\nt\n# S\n");
    EXPECT_EQ(QBUnicode::toUTF8(doc.core.fullText()), "# T\nt\n# S\n- a\n\t- b\n\t\t- c\n");
    const auto after = RowMoveCoreState::of(doc.core);
    doc.core.unfold(2);
    EXPECT_EQ(doc.text(), "# T\nt\n# S\n- a\n\t- b\n");  // b is still folded inside
    doc.mutator.endEvent();
    doc.mutator.undo();  // the unfold
    EXPECT_EQ(RowMoveCoreState::of(doc.core), after);
    doc.mutator.undo();  // the move
    EXPECT_EQ(RowMoveCoreState::of(doc.core), before);
    doc.mutator.redo();
    EXPECT_EQ(RowMoveCoreState::of(doc.core), after);
}

TEST(RowMoveFolds, MovesAcrossAFoldedRowLeaveItsFoldAlone) {
    RowMoveDoc doc("- a\n- b\n\t- b1\n- c\n");
    ASSERT_EQ(doc.core.fold(1), 1u);
    doc.mutator.endEvent();
    ASSERT_EQ(doc.move(0, D::down).kind, QBRowMoveOutcome::Kind::moved);
    EXPECT_EQ(doc.text(), "- b\n- a\n- c\n");
    EXPECT_TRUE(doc.row(0).childrenAreFolded);
    EXPECT_EQ(QBUnicode::toUTF8(doc.core.fullText()), "- b\n\t- b1\n- a\n- c\n");
    ASSERT_EQ(doc.move(1, D::up).kind, QBRowMoveOutcome::Kind::moved);
    EXPECT_EQ(QBUnicode::toUTF8(doc.core.fullText()), "- a\n- b\n\t- b1\n- c\n");
}

TEST(RowMoveFolds, FoldThatEndsTheNoteMovesUpAndBack) {
    RowMoveDoc doc("- a\n- b\n\t- b1");
    ASSERT_EQ(doc.core.fold(1), 1u);
    doc.mutator.endEvent();
    const auto before = RowMoveCoreState::of(doc.core);
    ASSERT_EQ(QBUnicode::toUTF8(doc.core.fullText()), "- a\n- b\n\t- b1");
    ASSERT_EQ(doc.move(1, D::up).kind, QBRowMoveOutcome::Kind::moved);
    EXPECT_EQ(QBUnicode::toUTF8(doc.core.fullText()), "- b\n\t- b1\n- a");
    EXPECT_TRUE(rowsMatchText(doc.core));
    doc.mutator.undo();
    EXPECT_EQ(RowMoveCoreState::of(doc.core), before);
    doc.mutator.redo();
    EXPECT_EQ(QBUnicode::toUTF8(doc.core.fullText()), "- b\n\t- b1\n- a");
}

TEST(RowMoveFolds, FoldReplayHookSeesTheUnfoldsAndRefolds) {
    RowMoveDoc doc("- a\n\t- a1\n- b\n");
    ASSERT_EQ(doc.core.fold(0), 1u);
    doc.mutator.endEvent();
    std::vector<std::pair<std::size_t, bool>> folds;
    doc.core.foldReplayHook = [&](std::size_t index, bool folded) { folds.emplace_back(index, folded); };
    ASSERT_EQ(doc.move(0, D::down).kind, QBRowMoveOutcome::Kind::moved);
    EXPECT_EQ(folds, (std::vector<std::pair<std::size_t, bool>>{{0, false}, {1, true}}));
}

}  // namespace

// The in-memory editor's undo manager: steps, grouping, names, redo, and typing.
#include "QBCore/platform/QBMemoryTextMutator.hpp"
#include "QBTextTestSupport.hpp"

#include <gtest/gtest.h>

namespace {

// A stand-in for a core command: edits the text and registers its own inverse.
void insertCommand(QBMemoryTextMutator& m, std::u16string text, std::size_t at, const std::string& name) {
    m.setUndoActionName(name);
    m.beginEditing();
    m.insertText(text, at);
    m.endEditing();
    m.registerUndo([&m, text, at, name] {
        m.setUndoActionName(name);
        m.deleteCharacters({at, text.size()});
        m.registerUndo([&m, text, at, name] { insertCommand(m, text, at, name); });
    });
}

TEST(MemoryTextMutator, ClosuresOfOneEventAreOneStepUndoneInReverse) {
    QBMemoryTextMutator m(u"abc");
    std::vector<int> order;
    m.setUndoActionName("Fold");
    m.registerUndo([&] { order.push_back(1); });
    m.registerUndo([&] { order.push_back(2); });
    EXPECT_TRUE(m.canUndo());
    EXPECT_EQ(m.undoActionName(), "Fold");
    m.endEvent();
    m.undo();
    EXPECT_EQ(order, (std::vector<int>{2, 1}));
    EXPECT_FALSE(m.canUndo());
    EXPECT_FALSE(m.canRedo());  // nothing was registered while undoing
}

TEST(MemoryTextMutator, UndoRedoOfCommandsAndExplicitGroups) {
    QBMemoryTextMutator m(u"");
    insertCommand(m, u"one ", 0, "First");
    m.endEvent();
    m.beginUndoGrouping();
    insertCommand(m, u"two ", 4, "Second");
    m.beginUndoGrouping();  // nested groups are part of the outer step
    insertCommand(m, u"three", 8, "Second");
    m.endUndoGrouping();
    m.endUndoGrouping();
    EXPECT_EQ(m.text(), u"one two three");
    EXPECT_EQ(m.undoActionName(), "Second");

    m.undo();
    EXPECT_EQ(m.text(), u"one ");
    EXPECT_EQ(m.redoActionName(), "Second");
    m.undo();
    EXPECT_EQ(m.text(), u"");
    EXPECT_FALSE(m.canUndo());
    m.redo();
    EXPECT_EQ(m.text(), u"one ");
    m.redo();
    EXPECT_EQ(m.text(), u"one two three");
    EXPECT_FALSE(m.canRedo());
    m.undo();
    EXPECT_EQ(m.text(), u"one ");
    // A new step after an undo drops the redo history.
    insertCommand(m, u"!", 4, "Bang");
    m.endEvent();
    EXPECT_FALSE(m.canRedo());
    EXPECT_EQ(m.undoActionName(), "Bang");
}

TEST(MemoryTextMutator, ReportsUndoingAndRedoingWhileReplaying) {
    QBMemoryTextMutator m;
    std::vector<std::pair<bool, bool>> seen;
    std::function<void()> step = [&] {
        seen.emplace_back(m.isUndoing(), m.isRedoing());
        m.registerUndo(step);
    };
    m.registerUndo(step);
    m.endEvent();
    m.undo();
    m.redo();
    EXPECT_EQ(seen, (std::vector<std::pair<bool, bool>>{{true, false}, {false, true}}));
    EXPECT_FALSE(m.isUndoingOrRedoing());
}

TEST(MemoryTextMutator, TypingIsUndoableAndKeepsRowsInStep) {
    QBTestDocument doc("- item\n");
    doc.type(7, 0, "# New\n");
    doc.type(2, 4, "task");
    ASSERT_EQ(doc.core.paragraphs.size(), 2u);
    EXPECT_EQ(doc.row(1).type, ParagraphType::heading(1));
    EXPECT_EQ(doc.mutator.undoActionName(), "Typing");
    doc.mutator.undo();
    EXPECT_EQ(doc.mutator.text(), u"- item\n# New\n");
    doc.mutator.undo();
    EXPECT_EQ(doc.mutator.text(), u"- item\n");
    EXPECT_EQ(doc.core.paragraphs.size(), 1u);
    doc.mutator.redo();
    doc.mutator.redo();
    EXPECT_EQ(doc.mutator.text(), u"- task\n# New\n");
    EXPECT_EQ(doc.row(1).type, ParagraphType::heading(1));
}

TEST(MemoryTextMutator, CoreEditsRegisterNothingAndBadRangesThrow) {
    QBMemoryTextMutator m(u"abc");
    m.deleteCharacters({0, 1});
    m.insertText(u"z", 2);
    EXPECT_EQ(m.text(), u"bcz");
    EXPECT_FALSE(m.canUndo());
    EXPECT_THROW(m.deleteCharacters({2, 5}), std::out_of_range);
    EXPECT_THROW(m.insertText(u"x", 9), std::out_of_range);
    m.userReplace({10, 4}, u"!");  // typing past the end is clamped, not trusted
    EXPECT_EQ(m.text(), u"bcz!");
}

}  // namespace

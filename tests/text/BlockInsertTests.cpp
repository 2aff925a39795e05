// Placing multi-line blocks at the caret: the placement table, folded rows, capabilities, undo.
#include "InlineStyleSupport.hpp"
#include "QBCore/text/QBBlockInsertion.hpp"
#include "QBTextTestSupport.hpp"

#include <gtest/gtest.h>

namespace {

using InlineStyleSupport::marked;
using InlineStyleSupport::parseMarked;
using QBBlockInsertion::BlockKind;
using QBBlockInsertion::InsertOutcome;

struct BlockCase {
    const char* before;  // caret marked "‸"
    BlockKind kind;
    const char* after;   // with the caret the command leaves
};

void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.before << " / " << caseName(c.kind); }

class BlockPlacementTable : public ::testing::TestWithParam<BlockCase> {};

TEST_P(BlockPlacementTable, PlacesBlockAndCaret) {
    const BlockCase& c = GetParam();
    auto [text, sel] = parseMarked(c.before);
    QBTestDocument doc(QBUnicode::toUTF8(text));
    doc.mutator.setSelection(sel);
    ASSERT_EQ(QBBlockInsertion::insertBlock(doc.core, c.kind), InsertOutcome::inserted);
    EXPECT_EQ(marked(doc.mutator.text(), doc.mutator.selection()), c.after);
    EXPECT_EQ(doc.mutator.undoActionName(), QBBlockInsertion::blockTemplate(c.kind).actionName);
}

const BlockCase kBlockCases[] = {
    // A blank line is replaced, its indentation given to every non-empty block line.
    {"# Title\n\t\t‸\n- next\n", BlockKind::table,
     "# Title\n\t\t| ‸ |  |\n\t\t| --- | --- |\n\t\t|  |  |\n- next\n"},
    {"- a\n‸\n- b\n", BlockKind::codeBlock, "- a\n```\n‸\n```\n- b\n"},
    {"\t‸", BlockKind::quote, "\t> ‸\n"},
    // Next to plain text a blank line stays between, so the text is not read into the block.
    {"para\n‸\nmore\n", BlockKind::horizontalRule, "para\n\n---\n‸\nmore\n"},
    // On a line with text, after the row's block: its children, a whole code block, a table.
    {"- it‸em\n\t- child\n\t\t- grandchild\n- sibling\n", BlockKind::quote,
     "- item\n\t- child\n\t\t- grandchild\n> ‸\n- sibling\n"},
    {"```\nco‸de\n```\nafter\n", BlockKind::horizontalRule, "```\ncode\n```\n---\n\n‸after\n"},
    {"| a |\n| --- |\n| ‸b |\n", BlockKind::codeBlock, "| a |\n| --- |\n| b |\n```\n‸\n```\n"},
    {"# He‸ad\n- under\n", BlockKind::horizontalRule, "# Head\n---\n‸- under\n"},
    // At the end of an unterminated text the block starts on a line of its own.
    {"para‸", BlockKind::codeBlock, "para\n\n```\n‸\n```\n"},
};

INSTANTIATE_TEST_SUITE_P(BlockInsert, BlockPlacementTable, ::testing::ValuesIn(kBlockCases));

TEST(BlockInsert, PlacementOnAFoldedRowIsRefused) {
    QBTestDocument doc("- parent\n- other\n");
    auto rows = doc.core.paragraphs;
    rows[0].childrenAreFolded = true;
    const auto p = QBBlockInsertion::placement(u"---", 3, doc.mutator.text(), rows);
    EXPECT_EQ(p, QBBlockInsertion::Placement::refused(QBBlockInsertion::Refusal::foldedSection));
    // A blank line is replaced even under a folded row: nothing of the fold moves.
    const auto onOther = QBBlockInsertion::placement(u"---", 12, doc.mutator.text(), rows);
    EXPECT_EQ(onOther.kind, QBBlockInsertion::Placement::Kind::insert);

    doc.core.paragraphs[0].childrenAreFolded = true;
    doc.mutator.setSelection({3, 0});
    EXPECT_EQ(QBBlockInsertion::insertBlock(doc.core, BlockKind::horizontalRule), InsertOutcome::refusedFoldedSection);
    EXPECT_EQ(doc.mutator.text(), u"- parent\n- other\n");
    EXPECT_FALSE(doc.mutator.canUndo());
}

TEST(BlockInsert, TablesOnlyWhereTheDocumentOffersThem) {
    QBTestDocument doc("text\n");
    doc.core.capabilities = QBEditorCapabilities::forKind(QBDocumentKind::externalBike);
    EXPECT_EQ(QBBlockInsertion::insertBlock(doc.core, BlockKind::table), InsertOutcome::notAvailable);
    EXPECT_EQ(doc.mutator.text(), u"text\n");
    EXPECT_EQ(QBBlockInsertion::insertBlock(doc.core, BlockKind::codeBlock), InsertOutcome::inserted);
}

TEST(BlockInsert, UndoRestoresTextSelectionAndRowsAndRedoReplays) {
    const std::string body = "# Title\n\t\n- item\n";
    QBTestDocument doc(body);
    doc.mutator.setSelection({9, 0});
    ASSERT_EQ(QBBlockInsertion::insertBlock(doc.core, BlockKind::table), InsertOutcome::inserted);
    doc.mutator.endEvent();
    const std::u16string inserted(doc.mutator.text());
    ASSERT_EQ(doc.core.paragraphs.size(), 5u);
    EXPECT_TRUE(doc.row(1).inTable);

    doc.mutator.undo();
    EXPECT_EQ(doc.mutator.text(), QBUnicode::toUTF16(body));
    EXPECT_EQ(doc.mutator.selection(), (QBTextRange{9, 0}));
    QBTestDocument fresh(body);
    ASSERT_EQ(doc.core.paragraphs.size(), fresh.core.paragraphs.size());
    for (std::size_t i = 0; i < fresh.core.paragraphs.size(); ++i) {
        EXPECT_EQ(doc.row(i).range, fresh.row(i).range);
        EXPECT_EQ(doc.row(i).type, fresh.row(i).type);
    }
    doc.mutator.redo();
    EXPECT_EQ(doc.mutator.text(), inserted);
    EXPECT_TRUE(doc.row(1).inTable);
}

}  // namespace

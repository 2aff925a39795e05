// The passes after classification: code blocks, comments, tables, hasChildren, task counts, views.
#include "QBTextTestSupport.hpp"

#include <gtest/gtest.h>

namespace {
using RowKind = ParagraphType::Kind;

std::vector<RowKind> kinds(const QBDocumentCore& core) {
    std::vector<RowKind> out;
    for (const auto& p : core.paragraphs) out.push_back(p.type.kind);
    return out;
}
std::vector<bool> hasChildren(const QBDocumentCore& core) {
    std::vector<bool> out;
    for (const auto& p : core.paragraphs) out.push_back(p.hasChildren);
    return out;
}

TEST(DocumentCore, EmptyBufferHasNoRowsAndResetLeavesOne) {
    QBTestDocument doc("");
    EXPECT_TRUE(doc.core.paragraphs.empty());
    EXPECT_TRUE(doc.core.cacheValid);
    doc.core.reset();
    EXPECT_FALSE(doc.core.cacheValid);
    ASSERT_EQ(doc.core.paragraphs.size(), 1u);
    EXPECT_EQ(doc.row(0).range, (QBTextRange{0, 0}));
    EXPECT_EQ(doc.row(0).type.kind, RowKind::undefined);
}

TEST(CodeBlocks, ThreeFencesPairFirstTwoAndLeaveThirdUnpaired) {
    QBTestDocument doc("```\n# not a heading\n- [ ] not a task\n```\n# heading\n```\nafter\n");
    const auto& rows = doc.core.paragraphs;
    EXPECT_EQ(kinds(doc.core), (std::vector<RowKind>{RowKind::codeBlockFence, RowKind::undefined, RowKind::undefined, RowKind::codeBlockFence,
                                               RowKind::heading, RowKind::codeBlockFence, RowKind::undefined}));
    EXPECT_TRUE(rows[1].inCodeBlock && rows[2].inCodeBlock);
    EXPECT_FALSE(rows[0].inCodeBlock || rows[3].inCodeBlock || rows[6].inCodeBlock);
    EXPECT_TRUE(rows[5].isUnpairedFence);
    EXPECT_FALSE(rows[0].isUnpairedFence || rows[3].isUnpairedFence);
    EXPECT_TRUE(rows[0].hasChildren);
    EXPECT_FALSE(rows[5].hasChildren);  // an unpaired fence has no children
    EXPECT_EQ(doc.core.taskSummary().total, 0);
}

TEST(CodeBlocks, RemovingAFenceGivesRowsBackTheirOwnType) {
    QBTestDocument doc("```\n# inside\n```\n");
    ASSERT_EQ(doc.row(1).type.kind, RowKind::undefined);
    doc.core.codeBlockPairingChanged = false;
    doc.type(0, 4, "");  // delete the opening fence line
    ASSERT_EQ(doc.core.paragraphs.size(), 2u);
    EXPECT_EQ(doc.row(0).type, ParagraphType::heading(1));
    EXPECT_FALSE(doc.row(0).inCodeBlock);
    EXPECT_TRUE(doc.row(1).isUnpairedFence);
    EXPECT_TRUE(doc.core.codeBlockPairingChanged);
}

TEST(Comments, OpenerPairsWithNextCloserOnly) {
    QBTestDocument doc("<!--\n# hidden\n| a |\n-->\n# shown\n<!-- same line -->\n# also shown\n<!--\n# never closed\n");
    const auto& r = doc.core.paragraphs;
    EXPECT_EQ(r[0].type.kind, RowKind::htmlCommentOpen);
    EXPECT_TRUE(r[1].inComment && r[2].inComment);
    EXPECT_EQ(r[1].type.kind, RowKind::undefined);
    EXPECT_FALSE(r[2].inTable);
    EXPECT_EQ(r[3].type.kind, RowKind::htmlCommentClose);
    EXPECT_FALSE(r[3].inComment);
    EXPECT_EQ(r[4].type.kind, RowKind::heading);
    EXPECT_EQ(r[6].type.kind, RowKind::heading);
    EXPECT_EQ(r[7].type.kind, RowKind::htmlCommentOpen);
    EXPECT_FALSE(r[8].inComment);  // an opener without a closer marks nothing
    EXPECT_EQ(r[8].type.kind, RowKind::heading);
    EXPECT_TRUE(r[0].hasChildren);
    EXPECT_FALSE(r[7].hasChildren);
}

TEST(Comments, MarkersInsideCodeAreCode) {
    QBTestDocument doc("```\n<!--\n```\n# title\n-->\n");
    EXPECT_FALSE(doc.row(3).inComment);
    EXPECT_EQ(doc.row(3).type.kind, RowKind::heading);
    EXPECT_EQ(doc.row(4).type.kind, RowKind::htmlCommentClose);
}

TEST(Tables, HeaderSeparatorAndDataShareOneID) {
    QBTestDocument doc("| a | b |\n| :-- | --: |\n| 1 | 2 |\n| 3 | 4 |\ntext\n| x |\n| :: |\n");
    const auto& r = doc.core.paragraphs;
    EXPECT_EQ(r[0].tableRole, TableRole::header);
    EXPECT_EQ(r[1].tableRole, TableRole::separator);
    EXPECT_EQ(r[2].tableRole, TableRole::data);
    EXPECT_EQ(r[3].tableRole, TableRole::data);
    EXPECT_TRUE(r[0].inTable && r[3].inTable);
    EXPECT_EQ(r[0].tableID, r[3].tableID);
    EXPECT_TRUE(r[0].hasChildren);
    EXPECT_FALSE(r[2].hasChildren);
    EXPECT_FALSE(r[5].inTable);  // a cell of colons only is no separator
    EXPECT_FALSE(r[6].inTable);
}

TEST(Tables, SeparatorCellRules) {
    struct { const char* separator; bool table; } cases[] = {
        {"|---|", true}, {"| :-: | -- |", true}, {"|:--|--:|", true}, {"  |---|  ", true},
        {"|:|", false}, {"|-:-|", false}, {"|--x|", false}, {"| |", false}, {"|---|---", true},
    };
    for (const auto& c : cases) {
        QBTestDocument doc(std::string("| h |\n") + c.separator + "\n");
        EXPECT_EQ(doc.row(0).inTable, c.table) << c.separator;
    }
}

TEST(Tables, HeaderKeepsTableIDWhenADataRowIsEdited) {
    QBTestDocument doc("| a | b |\n|---|---|\n| 1 | 2 |\n");
    const QBUUID id = doc.row(0).tableID;
    const QBUUID rowID = doc.row(2).id;
    doc.type(doc.offsetOfRow(2) + 2, 1, "42");
    EXPECT_EQ(doc.row(0).tableID, id);
    EXPECT_EQ(doc.row(2).tableID, id);
    EXPECT_EQ(doc.row(2).id, rowID);  // typing keeps the row's identity
    doc.type(doc.mutator.length(), 0, "| 5 | 6 |\n");
    EXPECT_EQ(doc.row(3).tableRole, TableRole::data);
    EXPECT_EQ(doc.row(3).tableID, id);
    // Breaking the separator dissolves the table.
    doc.type(doc.offsetOfRow(1) + 1, 1, "x");
    EXPECT_FALSE(doc.row(0).inTable);
    EXPECT_FALSE(doc.row(3).inTable);
    EXPECT_TRUE(doc.core.tableGroupingChanged);
}

TEST(HasChildren, RulesByRowKind) {
    struct { const char* body; std::vector<bool> expected; } cases[] = {
        // A heading followed only by empty rows has children; a list row does not.
        {"# H\n\n\n", {true, false, false}},
        {"- a\n\n\n", {false, false, false}},
        {"# H\n## Sub\n# Next\n", {true, false, false}},
        {"## H\n# Up\n", {false, false}},
        {"- a\n\n\t- b\n- c\n", {true, false, false, false}},
        {"- a\n\t\n- b\n", {false, false, false}},
        {"- a\n# H\n\t- b\n", {false, true, false}},
        {"text\n\tdeeper\n", {true, false}},
        {"---\n\tdeeper\n", {false, false}},
        {"only row", {false}},
    };
    for (const auto& c : cases) {
        QBTestDocument doc(c.body);
        EXPECT_EQ(hasChildren(doc.core), c.expected) << c.body;
    }
}

TEST(HasChildren, ParentAcrossEmptyRowsFollowsAnEdit) {
    QBTestDocument doc("- a\n\n\n\n\nb\n");
    EXPECT_FALSE(doc.row(0).hasChildren);
    doc.type(doc.offsetOfRow(5), 0, "\t");  // indent "b" five rows below its parent
    EXPECT_TRUE(doc.row(0).hasChildren);
    doc.type(doc.offsetOfRow(5), 1, "");
    EXPECT_FALSE(doc.row(0).hasChildren);
}

TEST(TaskCounts, CountSubtreeTasksAndOverdueThroughTheSeam) {
    QBTestDocument doc("# Plan\n- [ ] a late\n\t- [x] b\n\t- [-] c\n- [/] d\n## Sub\n- [ ] e late\n# Other\n");
    doc.core.overdueTest = [](std::u16string_view text) { return text.find(u"late") != std::u16string_view::npos; };
    doc.core.updateChildTaskCounts();
    const auto& r = doc.core.paragraphs;
    EXPECT_EQ(r[0].childTasks, 5);
    EXPECT_EQ(r[0].childTasksComplete, 2);
    EXPECT_EQ(r[0].childTasksOverDue, 2);
    EXPECT_EQ(r[1].childTasks, 2);
    EXPECT_EQ(r[1].childTasksOverDue, 0);
    EXPECT_EQ(r[5].childTasks, 1);
    EXPECT_EQ(r[7].childTasks, 0);
    // Completing a task updates its ancestors.
    doc.type(doc.offsetOfRow(1) + 3, 1, "x");
    EXPECT_EQ(doc.row(0).childTasksComplete, 3);
    EXPECT_EQ(doc.row(0).childTasksOverDue, 1);  // done tasks are never overdue
    EXPECT_TRUE(doc.core.taskCountsChanged);
    const TaskSummary s = doc.core.taskSummary();
    EXPECT_EQ(s, (TaskSummary{5, 3, 1, 1, 1, 2, 1}));
}

TEST(Views, OutlineTasksAndParagraphInfo) {
    QBTestDocument doc("# Title\n- [ ] pay due:2024-05-01 priority:high\n2. second\n");
    const auto outline = doc.core.outline();
    ASSERT_EQ(outline.size(), 1u);
    EXPECT_EQ(outline[0].text, "Title");
    EXPECT_EQ(outline[0].level, 1);
    const auto tasks = doc.core.taskDisplayInfos();
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0].paragraphIndex, 1u);
    EXPECT_EQ(tasks[0].dueDate, "2024-05-01");
    EXPECT_EQ(tasks[0].priority, "high");
    EXPECT_FALSE(tasks[0].doneDate);
    EXPECT_EQ(tasks[0].text, "- [ ] pay due:2024-05-01 priority:high");
    const auto info = doc.core.paragraphInfo(2);
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->isList);
    EXPECT_EQ(info->listType, "ordered");
    EXPECT_FALSE(doc.core.paragraphInfo(3));
}

TEST(Edits, CRLFStaysOneRowWhenTypedInPieces) {
    QBTestDocument doc("a\rb\n");
    ASSERT_EQ(doc.core.paragraphs.size(), 2u);
    doc.type(2, 1, "");  // delete "b": "a\r\n" is now one line
    ASSERT_EQ(doc.core.paragraphs.size(), 1u);
    EXPECT_EQ(doc.row(0).range, (QBTextRange{0, 3}));
    doc.type(3, 0, "x");
    doc.type(1, 0, "\r");  // "a\r\r\nx"
    ASSERT_EQ(doc.core.paragraphs.size(), 3u);
    EXPECT_EQ(doc.row(1).range, (QBTextRange{2, 2}));
}

TEST(Edits, HeadingOrphanedWhileFoldedIsReported) {
    QBTestDocument doc("# H\nbody\n");
    doc.core.paragraphs[0].childrenAreFolded = true;
    doc.type(0, 2, "");
    ASSERT_EQ(doc.core.headingFoldOrphanedIndices.size(), 1u);
    EXPECT_EQ(doc.core.headingFoldOrphanedIndices[0], 0u);
}

}  // namespace

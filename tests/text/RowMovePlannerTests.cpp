// Which rows move together, every refusal, and where vertical moves and "Move To" land.
#include "RowMoveSupport.hpp"

#include <gtest/gtest.h>

namespace {
using D = QBRowMoveDirection;

struct PlannerCase {
    const char* name;
    const char* body;
    std::size_t selFirst, selLast;
    std::size_t blockFirst, blockLast;  // ignored when refused
    bool refused;
};

TEST(RowMoveBlock, SelectionsGrowToWholeSectionsAndSubtrees) {
    const PlannerCase cases[] = {
        {"heading moves its section", "# A\ntext\n## B\nb\n# C\n", 0, 0, 0, 3, false},
        {"subheading stops at same level", "# A\n## B\nb\n## C\n", 1, 1, 1, 2, false},
        {"heading through deeper heading", "# A\ntext\n## B\nb\n# C\n", 0, 2, 0, 3, false},
        {"two sibling headings", "# A\n# B\nb\n# C\n", 0, 1, 0, 2, false},
        {"selection from text into heading", "# A\ntext\n## B\nb\n", 1, 2, 0, 0, true},
        {"shallower heading after first", "## A\n# B\n", 0, 1, 0, 0, true},
        {"list row takes deeper rows across blanks", "- a\n\t- b\n\n\t- c\n- d\n", 0, 0, 0, 3, false},
        {"trailing blank stays", "- a\n\t- b\n\n- c\n", 0, 0, 0, 1, false},
        {"heading ends a subtree", "- a\n\t- b\n# H\n\t- c\n", 0, 0, 0, 1, false},
        {"sibling ends a child", "- a\n\t- b\n\t- c\n", 1, 1, 1, 1, false},
        {"lines selection extends last row", "- a\n- b\n\t- c\n- d\n", 0, 1, 0, 2, false},
        {"fence takes its code block", "- a\n```\nx\n```\n- b\n", 1, 1, 1, 3, false},
        {"table header takes its table", "| a |\n| - |\n| 1 |\ntext\n", 0, 0, 0, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RowMoveDoc doc(c.body);
        const auto units = doc.core.rowUnits();
        std::string refusal;
        const auto block = QBRowMovePlanner::movingBlock(units, c.selFirst, c.selLast, QBRowMoveRule::note, &refusal);
        if (c.refused) {
            EXPECT_FALSE(block);
            EXPECT_EQ(refusal, "To move a section, start the selection on its heading.");
            continue;
        }
        ASSERT_TRUE(block);
        EXPECT_EQ(block->first, c.blockFirst);
        EXPECT_EQ(block->last, c.blockLast);
    }
}

TEST(RowMoveRefusals, EveryMessageAsWritten) {
    enum class Op { up, moveTo };
    struct Case {
        const char* body;
        std::size_t selFirst, selLast;
        Op op;
        std::size_t target;
        QBRowMoveRule rule;
        const char* message;
    };
    const Case cases[] = {
        {"# A\ntext\n## B\n", 1, 2, Op::up, 0, QBRowMoveRule::note,
         "To move a section, start the selection on its heading."},
        {"##### A\n###### B\n##### T\n", 0, 0, Op::moveTo, 2, QBRowMoveRule::note, "Headings can't go deeper than ######."},
        {"- t\n# A\n", 1, 1, Op::moveTo, 0, QBRowMoveRule::note, "A heading can't go under a line."},
        {"- a\n\t- b\n", 0, 0, Op::moveTo, 1, QBRowMoveRule::note, "Rows can't move inside themselves."},
        // Up past its parent the selection would open the outline with an indented row.
        {"- a\n\t- b\n- c\n", 1, 2, Op::up, 0, QBRowMoveRule::bikeOutline, "These rows can't go there in a Bike outline."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        RowMoveDoc doc(c.body);
        const std::string before = doc.text();
        const auto selection = doc.lines(c.selFirst, c.selLast);
        const auto outcome = c.op == Op::up ? doc.core.moveRows(selection, D::up, c.rule)
                                            : doc.core.moveRowsTo(selection, doc.row(c.target).id, QBMoveToMode::move, c.rule);
        EXPECT_EQ(outcome.kind, QBRowMoveOutcome::Kind::refused);
        EXPECT_EQ(outcome.message, c.message);
        EXPECT_EQ(doc.text(), before);
        EXPECT_FALSE(doc.mutator.canUndo());
    }
    // The Bike refusal is the Bike rule's own: a note allows the same move.
    RowMoveDoc note("- a\n\t- b\n- c\n");
    EXPECT_EQ(note.core.moveRows(note.lines(1, 2), D::up).kind, QBRowMoveOutcome::Kind::moved);
    EXPECT_EQ(note.text(), "\t- b\n- c\n- a\n");
}

struct VerticalCase {
    const char* name;
    const char* body;
    std::size_t row;
    D direction;
    const char* expected;  // nullptr: unchanged
};

TEST(RowMoveVertical, ExchangesWithTheNeighbourBlock) {
    const VerticalCase cases[] = {
        {"row up", "- a\n- b\n- c\n", 1, D::up, "- b\n- a\n- c\n"},
        {"row down", "- a\n- b\n- c\n", 1, D::down, "- a\n- c\n- b\n"},
        {"with children past a sibling", "- a\n\t- a1\n- b\n", 0, D::down, "- b\n- a\n\t- a1\n"},
        {"past a sibling with children", "- a\n- b\n\t- b1\n- c\n", 0, D::down, "- b\n\t- b1\n- a\n- c\n"},
        {"last child out of its parent", "- a\n\t- b\n\t- c\n- d\n", 2, D::down, "- a\n\t- b\n- d\n- c\n"},
        {"first child out above its parent", "- a\n\t- b\n\t- c\n", 1, D::up, "- b\n- a\n\t- c\n"},
        {"section down", "# A\na\n# B\nb\n", 0, D::down, "# B\nb\n# A\na\n"},
        {"section up past sibling", "# A\na\n## S\ns\n# B\nb\n", 4, D::up, "# B\nb\n# A\na\n## S\ns\n"},
        {"subsection down across parent", "# X\n## A\n# B\nbt\n### D\n## C\n", 1, D::down,
         "# X\n# B\nbt\n### D\n## A\n## C\n"},
        {"subsection up across parent", "# X\nxt\n# B\nbt\n## C\nc\n", 4, D::up, "# X\nxt\n## C\nc\n# B\nbt\n"},
        {"line down into next section", "# A\n\t- x\n# B\nb\n", 1, D::down, "# A\n# B\n- x\nb\n"},
        {"line up out of its section", "# A\na\n# B\n\t- x\nb\n", 3, D::up, "# A\na\n- x\n# B\nb\n"},
        {"past a blank row", "- a\n\n- b\n", 0, D::down, "\n- a\n- b\n"},
        {"past a code block whole", "```\nx\n```\n- a\n", 3, D::up, "- a\n```\nx\n```\n"},
        {"first block up", "- a\n- b\n", 0, D::up, nullptr},
        {"last block down", "- a\n- b\n", 1, D::down, nullptr},
        {"section with only a preamble above", "intro\n# A\n", 1, D::up, nullptr},
        {"last line without terminator", "- a\n- b", 1, D::up, "- b\n- a"},
        {"first line to the end without terminator", "- a\n- b", 0, D::down, "- b\n- a"},
        {"blank row ends up last", "- a\n\n- b", 2, D::up, "- a\n- b\n\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RowMoveDoc doc(c.body);
        const auto outcome = doc.move(c.row, c.direction);
        if (!c.expected) {
            EXPECT_EQ(outcome.kind, QBRowMoveOutcome::Kind::unchanged);
            EXPECT_EQ(doc.text(), c.body);
            continue;
        }
        EXPECT_EQ(outcome.kind, QBRowMoveOutcome::Kind::moved);
        EXPECT_EQ(doc.text(), c.expected);
        EXPECT_TRUE(rowsMatchText(doc.core));
        EXPECT_EQ(doc.mutator.undoActionName(), c.direction == D::up ? "Move Row Up" : "Move Row Down");
        doc.mutator.undo();
        EXPECT_EQ(doc.text(), c.body);
    }
}

TEST(RowMoveVertical, DeepestRowPastTabLevel22IsUnchanged) {
    // Up past deeper rows only, b takes x's depth, which would push its child to 23.
    const std::string body = "# H\n\t- x\n- b\n" + std::string(22, '\t') + "- deep\n";
    RowMoveDoc doc(body);
    ASSERT_EQ(doc.row(3).tabLevel, 22);
    EXPECT_EQ(doc.move(2, D::up).kind, QBRowMoveOutcome::Kind::unchanged);
    EXPECT_EQ(doc.text(), body);
    RowMoveDoc shallow("# H\n\t- x\n- b\n\t- c\n");
    EXPECT_EQ(shallow.move(2, D::up).kind, QBRowMoveOutcome::Kind::moved);
    EXPECT_EQ(shallow.text(), "# H\n\t- b\n\t\t- c\n\t- x\n");
}

struct MoveToCase {
    const char* name;
    const char* body;
    std::size_t row;  // caret row
    std::size_t target;
    const char* expected;  // nullptr: unchanged
};

TEST(RowMoveTo, LandsUnderTheTargetWithShiftedLevels) {
    static const std::string deepTarget = std::string(22, '\t') + "- t\n- a\n";
    const MoveToCase cases[] = {
        {"list row under a heading becomes top-level", "- a\n\t- b\n\t\t- c\n# H\n", 1, 3, "- a\n# H\n- b\n\t- c\n"},
        {"list row under a depth-2 row", "- a\n\t- b\n- p\n\t\t- t\n", 1, 3, "- a\n- p\n\t\t- t\n\t\t\t- b\n"},
        {"section under a heading, one level deeper", "# A\n### B\nb\n# C\nc\n## D\n", 1, 3,
         "# A\n# C\nc\n## B\nb\n## D\n"},
        {"section under a heading at the end", "# A\n## B\nb\n# C\nc\n", 1, 3, "# A\n# C\nc\n## B\nb\n"},
        {"level-5 target with a level-5 block: level 6", "##### A\n##### T\n", 0, 1, "##### T\n###### A\n"},
        {"blank target", "- a\n\n- b\n", 0, 1, nullptr},
        {"line target at depth 22", deepTarget.c_str(), 1, 0, nullptr},
        {"into a code block", "- a\n```\nx\n```\n", 0, 2, nullptr},
        {"right under its own parent heading", "# H\n- a\n", 1, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string body = c.body;
        RowMoveDoc doc(body);
        const auto outcome = doc.moveTo(doc.caret(c.row), c.target);
        if (!c.expected) {
            EXPECT_EQ(outcome.kind, QBRowMoveOutcome::Kind::unchanged);
            EXPECT_EQ(doc.text(), body);
            continue;
        }
        EXPECT_EQ(outcome.kind, QBRowMoveOutcome::Kind::moved) << outcome.message;
        EXPECT_EQ(doc.text(), c.expected);
        EXPECT_TRUE(rowsMatchText(doc.core));
        EXPECT_EQ(doc.mutator.undoActionName(), "Move To");
        doc.mutator.undo();
        EXPECT_EQ(doc.text(), body);
    }
}

TEST(RowMoveTo, RewritesTheWholeIndentationRun) {
    // Space-indented rows shift by level, not by tab count: two spaces are one level, so moving
    // them out one level leaves no indentation (removing tabs only would leave them in place).
    RowMoveDoc doc("- p\n  - a\n    \t- a1\n# H\n");
    ASSERT_EQ(doc.row(1).tabLevel, 1);
    ASSERT_EQ(doc.row(2).tabLevel, 2);
    ASSERT_EQ(doc.moveTo(doc.caret(1), 3).kind, QBRowMoveOutcome::Kind::moved);
    EXPECT_EQ(doc.text(), "- p\n# H\n- a\n\t- a1\n");
}

TEST(RowMoveTo, FencedCodeKeepsEveryCharacter) {
    // An indented fence is no fence, and code is the user's text: a code block moving under a
    // row keeps its rows as they are, while indented look-alikes are ordinary rows and shift.
    RowMoveDoc fenced("```\n  x\n```\n- t\n");
    ASSERT_EQ(fenced.moveTo(fenced.caret(0), 3).kind, QBRowMoveOutcome::Kind::moved);
    EXPECT_EQ(fenced.text(), "- t\n```\n  x\n```\n");
    EXPECT_TRUE(fenced.row(1).hasChildren);
    RowMoveDoc plain("- t\n- a\n\t```\n\tx\n");
    ASSERT_EQ(plain.moveTo(plain.caret(1), 0).kind, QBRowMoveOutcome::Kind::moved);
    EXPECT_EQ(plain.text(), "- t\n\t- a\n\t\t```\n\t\tx\n");
}

TEST(RowMoveTargets, HeadingsAlwaysLinesOnRequestBlockLeftOut) {
    RowMoveDoc doc("intro\n# One\n- a\n\t- b\n## Two\n\n- c\n```\nx\n```\n");
    const auto headings = doc.core.moveTargets(doc.caret(2), false);
    ASSERT_EQ(headings.size(), 2u);
    EXPECT_EQ(headings[0].title, "One");
    EXPECT_EQ(headings[0].depth, 0);
    EXPECT_EQ(headings[1].title, "Two");
    EXPECT_EQ(headings[1].depth, 1);
    EXPECT_TRUE(headings[1].isHeading);

    const auto all = doc.core.moveTargets(doc.caret(2), true);  // block a, b left out; no fence rows
    std::vector<std::pair<std::string, int>> got;
    for (const auto& t : all) got.emplace_back(t.title, t.depth);
    EXPECT_EQ(got, (std::vector<std::pair<std::string, int>>{{"intro", 0}, {"One", 0}, {"Two", 1}, {"- c", 1}}));
}

TEST(RowMovePlan, ShiftsCoverEveryNonEmptyLineAndNoHeadingOnVerticalMoves) {
    RowMoveDoc doc("- a\n\t- b\n\n\t\t- c\n- d\n");
    const auto units = doc.core.rowUnits();
    const auto result = QBRowMovePlanner::planVertical(units, doc.caret(1), D::up);
    ASSERT_EQ(result.kind, QBRowMovePlanResult::Kind::plan);
    EXPECT_EQ(result.plan.first, 1u);
    EXPECT_EQ(result.plan.last, 3u);
    EXPECT_EQ(result.plan.before, 0u);
    EXPECT_EQ(result.plan.shifts.size(), 2u);  // b and c, not the blank row
    EXPECT_EQ(result.plan.shifts.at(doc.row(1).id), (QBRowShift{0, -1}));
    EXPECT_EQ(result.plan.shifts.at(doc.row(3).id), (QBRowShift{0, -1}));
    EXPECT_FALSE(result.plan.shiftsBlankLines);

    RowMoveDoc headings("# A\n## B\n# C\n");
    const auto r2 = QBRowMovePlanner::planVertical(headings.core.rowUnits(), headings.caret(0), D::down);
    ASSERT_EQ(r2.kind, QBRowMovePlanResult::Kind::plan);
    EXPECT_TRUE(r2.plan.shifts.empty());
    EXPECT_EQ(r2.plan.before, 3u);
}

}  // namespace

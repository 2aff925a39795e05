// Property: after any sequence of edits, the incrementally maintained rows equal the rows a full
// rebuild of the same text gives. Attacks the shortcuts the core takes per keystroke (fence and
// comment indexes, local table regrouping, local hasChildren).
#include "QBTextTestSupport.hpp"

#include <gtest/gtest.h>

#include <random>

namespace {

const char* const kLines[] = {
    "# Title", "## Section", "### Deep", "- item", "\t- child", "\t\t- grandchild", "- [ ] task due:2020-01-01",
    "\t- [x] done", "- [/] going", "* star", "1. one", "```", "```swift", "<!--", "-->", "<!-- x -->",
    "| a | b |", "|---|:-:|", "| 1 | 2 |", "---", "> quote", "> - quoted", "", "", "", "   ", "plain", "[^1]: n",
};
const char* const kFragments[] = {"\n", "\r", "\r\n", "#", " ", "\t", "`", "-", "|", "<!--", "-->", "x", "[ ]", "\u2028"};

void expectSameRows(const QBDocumentCore& incremental, const std::string& context) {
    QBMemoryTextMutator fresh{std::u16string(incremental.mutator.text())};
    QBDocumentCore rebuilt(fresh);
    rebuilt.overdueTest = incremental.overdueTest;
    rebuilt.rebuildParagraphs();
    ASSERT_EQ(incremental.paragraphs.size(), rebuilt.paragraphs.size()) << context;
    for (std::size_t i = 0; i < rebuilt.paragraphs.size(); ++i) {
        const Paragraph& a = incremental.paragraphs[i];
        const Paragraph& b = rebuilt.paragraphs[i];
        const std::string where = context + " row " + std::to_string(i) + " \"" +
                                  QBUnicode::toUTF8(rebuilt.rowText(i)) + "\"";
        ASSERT_EQ(a.range, b.range) << where;
        ASSERT_EQ(a.type, b.type) << where << " " << caseName(a.type.kind) << " vs " << caseName(b.type.kind);
        ASSERT_EQ(a.tabLevel, b.tabLevel) << where;
        ASSERT_EQ(a.quoteLevel, b.quoteLevel) << where;
        ASSERT_EQ(a.inCodeBlock, b.inCodeBlock) << where;
        ASSERT_EQ(a.isUnpairedFence, b.isUnpairedFence) << where;
        ASSERT_EQ(a.inComment, b.inComment) << where;
        ASSERT_EQ(a.inTable, b.inTable) << where;
        ASSERT_EQ(a.tableRole, b.tableRole) << where;
        ASSERT_EQ(a.hasChildren, b.hasChildren) << where;
        ASSERT_EQ(a.childTasks, b.childTasks) << where;
        ASSERT_EQ(a.childTasksComplete, b.childTasksComplete) << where;
        ASSERT_EQ(a.childTasksOverDue, b.childTasksOverDue) << where;
        ASSERT_EQ(a.text, b.text) << where;
        if (i > 0 && b.inTable && rebuilt.paragraphs[i - 1].inTable) {
            const bool sameTable = b.tableID == rebuilt.paragraphs[i - 1].tableID;
            ASSERT_EQ(a.tableID == incremental.paragraphs[i - 1].tableID, sameTable) << where;
        }
    }
}

class IncrementalEqualsRebuild : public ::testing::TestWithParam<unsigned> {};

TEST_P(IncrementalEqualsRebuild, AfterRandomEdits) {
    std::mt19937 rng(GetParam());
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    std::string body;
    for (int i = 0, n = 5 + static_cast<int>(pick(40)); i < n; ++i) body += std::string(kLines[pick(std::size(kLines))]) + "\n";
    QBTestDocument doc(body);
    doc.core.overdueTest = [](std::u16string_view t) { return t.find(u"2020") != std::u16string_view::npos; };
    doc.core.updateChildTaskCounts();

    for (int step = 0; step < 150; ++step) {
        const std::size_t length = doc.mutator.length();
        const std::size_t at = length ? pick(length + 1) : 0;
        std::string insert;
        std::size_t remove = 0;
        switch (pick(4)) {
            case 0: insert = std::string(kLines[pick(std::size(kLines))]) + "\n"; break;
            case 1: insert = kFragments[pick(std::size(kFragments))]; break;
            case 2: remove = std::min<std::size_t>(length - at, 1 + pick(3)); break;
            default:
                remove = std::min<std::size_t>(length - at, pick(40));
                insert = kFragments[pick(std::size(kFragments))];
                break;
        }
        doc.type(at, remove, insert);
        expectSameRows(doc.core, "seed " + std::to_string(GetParam()) + " step " + std::to_string(step));
        if (HasFatalFailure()) return;
        if (pick(10) == 0) {  // undo replays edits through the same path
            doc.mutator.undo();
            expectSameRows(doc.core, "undo at step " + std::to_string(step));
            if (HasFatalFailure()) return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, IncrementalEqualsRebuild, ::testing::Range(1u, 41u));

}  // namespace

// The markdown line syntax of a single row: type, payload, indentation and quote depth.
#include "QBTextTestSupport.hpp"
#include "QBCore/text/ParagraphLexer.hpp"

#include <gtest/gtest.h>

namespace {
using K = ParagraphType::Kind;

struct Case {
    const char* line;
    ParagraphType type;
    int tabLevel = 0;
    int quoteLevel = 0;
};

std::ostream& operator<<(std::ostream& os, const Case& c) { return os << '"' << c.line << '"'; }

class Classification : public ::testing::TestWithParam<Case> {};

TEST_P(Classification, LineGivesTypeAndLevels) {
    const Case& c = GetParam();
    QBTestDocument doc(c.line);
    ASSERT_EQ(doc.core.paragraphs.size(), 1u);
    const Paragraph& p = doc.row(0);
    EXPECT_EQ(caseName(p.type.kind), caseName(c.type.kind));
    EXPECT_EQ(p.type.payload, c.type.payload);
    EXPECT_EQ(p.tabLevel, c.tabLevel);
    EXPECT_EQ(p.quoteLevel, c.quoteLevel);
}

INSTANTIATE_TEST_SUITE_P(Headings, Classification, ::testing::Values(
    Case{"# Title", ParagraphType::heading(1)},
    Case{"# Title\n", ParagraphType::heading(1)},
    Case{"###### Six", ParagraphType::heading(6)},
    Case{"## ", ParagraphType::heading(2)},          // level 2+ needs nothing after the space
    Case{"# ", {K::undefined}},
    Case{"#Title", {K::undefined}},
    Case{"####### Seven", {K::undefined}},
    Case{"\t# Indented", {K::undefined}, 1},
    Case{"#", {K::undefined}},
    Case{"#\n", {K::undefined}}));

INSTANTIATE_TEST_SUITE_P(Lists, Classification, ::testing::Values(
    Case{"- item", {K::unordered}},
    Case{"* item", {K::unordered}},
    Case{"- - -x", {K::unordered}},
    Case{"- - -", {K::unordered}},
    Case{"*word*", {K::undefined}},
    Case{"+ plus", {K::undefined}},
    Case{"12. twelve", ParagraphType::ordered(12)},
    Case{"12.twelve", {K::undefined}},
    Case{"1) one", {K::undefined}},
    Case{"99999999999999999999. overflow", {K::undefined}},
    Case{"- [ ] open", {K::task}},
    Case{"- [ ]", {K::task}},
    Case{"- [x] done", {K::doneTask}},
    Case{"- [X] done", {K::doneTask}},
    Case{"- [/] going", {K::inProgressTask}},
    Case{"- [-] dropped", {K::cancelledTask}},
    Case{"- [ ]letter", {K::undefined}},
    Case{"- [?] odd", {K::undefined}},
    Case{"* [ ] star box", {K::unordered}},
    Case{"\t\t- [ ] deep", {K::task}, 2}));

INSTANTIATE_TEST_SUITE_P(Blocks, Classification, ::testing::Values(
    Case{"---", {K::horizontalRule}},
    Case{"-----   ", {K::horizontalRule}},
    Case{"***  ", {K::horizontalRule}},
    Case{"___", {K::horizontalRule}},
    Case{"--- x", {K::undefined}},
    Case{"```", {K::codeBlockFence}},
    Case{"```swift", {K::codeBlockFence}},
    Case{"``", {K::undefined}},
    Case{"  ```", {K::undefined}, 1},
    Case{"| a | b |", {K::tableRow}},
    Case{"[^1]: note", {K::footnoteDefinition}},
    Case{"[^]: empty label", {K::undefined}},
    Case{"[^1] no colon", {K::undefined}},
    Case{"> quote", {K::blockQuote}, 0, 1},
    Case{"> > nested", {K::blockQuote}, 0, 2},
    Case{">>> deep", {K::blockQuote}, 0, 3},
    Case{"> - quoted item", {K::unordered}, 0, 1},
    Case{"> # quoted title", ParagraphType::heading(1), 0, 1},
    Case{">no space", {K::undefined}},
    Case{"<!--", {K::htmlCommentOpen}},
    Case{"<!-- start", {K::htmlCommentOpen}},
    Case{"end -->", {K::htmlCommentClose}},
    Case{"--> <!-- both", {K::htmlCommentClose}},
    Case{"<!-- one line -->", {K::undefined}},
    Case{"\t<!--", {K::undefined}, 1},
    Case{" \t ", {K::isEmpty}, 2},
    Case{"plain text", {K::undefined}}));

TEST(Indentation, TabsAndSpacesGiveLevels) {
    struct { const char16_t* line; int level; } cases[] = {
        {u"x", 0}, {u"  x", 1}, {u"    x", 1}, {u"     x", 2}, {u"\tx", 1}, {u"\t  x", 2},
        {u"\t\t x", 3}, {u" \tx", 2}, {u"\t        x", 3},
        {u"\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\tx", 22},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParagraphLexer::indentationLevel(c.line), c.level) << QBUnicode::toUTF8(c.line);
}

TEST(ParagraphLexer, TokenStreamOfATaskLine) {
    ParagraphLexer lexer(u"\t- [x] done\n");
    std::vector<PToken::Kind> kinds;
    for (PToken t = lexer.next(); t.kind != PToken::Kind::end; t = lexer.next()) kinds.push_back(t.kind);
    using T = PToken::Kind;
    EXPECT_EQ(kinds, (std::vector<T>{T::tabLevel, T::doneTask, T::ignore, T::eol}));
}

TEST(ParagraphLexer, CRLFTerminatorKeepsIndentation) {
    // A CR LF pair is one terminator: the LF must not start a new, unindented line.
    QBTestDocument doc("\t- item\r\nnext\r\n");
    ASSERT_EQ(doc.core.paragraphs.size(), 2u);
    EXPECT_EQ(doc.row(0).tabLevel, 1);
    EXPECT_EQ(doc.row(0).range, (QBTextRange{0, 9}));
    EXPECT_EQ(doc.row(1).range, (QBTextRange{9, 6}));
}

TEST(ParagraphLexer, EveryNewlineClassCharacterEndsARow) {
    QBTestDocument doc("a\nb\rc\r\nd\u2028e\u2029f\u0085g\x0bh\x0ci");
    ASSERT_EQ(doc.core.paragraphs.size(), 9u);
    EXPECT_EQ(doc.row(2).range.length, 3u);  // "c\r\n"
    std::size_t covered = 0;
    for (const auto& p : doc.core.paragraphs) {
        EXPECT_EQ(p.range.location, covered);
        covered = p.range.end();
    }
    EXPECT_EQ(covered, doc.mutator.length());
}

}  // namespace

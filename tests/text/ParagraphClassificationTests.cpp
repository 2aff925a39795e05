// The markdown line syntax of a single row: type, payload, indentation and quote depth.
#include "QBTextTestSupport.hpp"
#include "QBCore/text/ParagraphLexer.hpp"

#include <gtest/gtest.h>

namespace {
using K = ParagraphType::Kind;

struct ClassCase {
    const char* line;
    ParagraphType type;
    int tabLevel = 0;
    int quoteLevel = 0;
};

std::ostream& operator<<(std::ostream& os, const ClassCase& c) { return os << '"' << c.line << '"'; }

class Classification : public ::testing::TestWithParam<ClassCase> {};

TEST_P(Classification, LineGivesTypeAndLevels) {
    const ClassCase& c = GetParam();
    QBTestDocument doc(c.line);
    ASSERT_EQ(doc.core.paragraphs.size(), 1u);
    const Paragraph& p = doc.row(0);
    EXPECT_EQ(caseName(p.type.kind), caseName(c.type.kind));
    EXPECT_EQ(p.type.payload, c.type.payload);
    EXPECT_EQ(p.tabLevel, c.tabLevel);
    EXPECT_EQ(p.quoteLevel, c.quoteLevel);
}

INSTANTIATE_TEST_SUITE_P(Headings, Classification, ::testing::Values(
    ClassCase{"# Title", ParagraphType::heading(1)},
    ClassCase{"# Title\n", ParagraphType::heading(1)},
    ClassCase{"###### Six", ParagraphType::heading(6)},
    ClassCase{"## ", ParagraphType::heading(2)},          // level 2+ needs nothing after the space
    ClassCase{"# ", {K::undefined}},
    ClassCase{"#Title", {K::undefined}},
    ClassCase{"####### Seven", {K::undefined}},
    ClassCase{"\t# Indented", {K::undefined}, 1},
    ClassCase{"#", {K::undefined}},
    ClassCase{"#\n", {K::undefined}}));

INSTANTIATE_TEST_SUITE_P(Lists, Classification, ::testing::Values(
    ClassCase{"- item", {K::unordered}},
    ClassCase{"* item", {K::unordered}},
    ClassCase{"- - -x", {K::unordered}},
    ClassCase{"- - -", {K::unordered}},
    ClassCase{"*word*", {K::undefined}},
    ClassCase{"+ plus", {K::undefined}},
    ClassCase{"12. twelve", ParagraphType::ordered(12)},
    ClassCase{"12.twelve", {K::undefined}},
    ClassCase{"1) one", {K::undefined}},
    ClassCase{"99999999999999999999. overflow", {K::undefined}},
    ClassCase{"- [ ] open", {K::task}},
    ClassCase{"- [ ]", {K::task}},
    ClassCase{"- [x] done", {K::doneTask}},
    ClassCase{"- [X] done", {K::doneTask}},
    ClassCase{"- [/] going", {K::inProgressTask}},
    ClassCase{"- [-] dropped", {K::cancelledTask}},
    ClassCase{"- [ ]letter", {K::undefined}},
    ClassCase{"- [?] odd", {K::undefined}},
    ClassCase{"* [ ] star box", {K::unordered}},
    ClassCase{"\t\t- [ ] deep", {K::task}, 2}));

INSTANTIATE_TEST_SUITE_P(Blocks, Classification, ::testing::Values(
    ClassCase{"---", {K::horizontalRule}},
    ClassCase{"-----   ", {K::horizontalRule}},
    ClassCase{"***  ", {K::horizontalRule}},
    ClassCase{"___", {K::horizontalRule}},
    ClassCase{"--- x", {K::undefined}},
    ClassCase{"```", {K::codeBlockFence}},
    ClassCase{"```swift", {K::codeBlockFence}},
    ClassCase{"``", {K::undefined}},
    ClassCase{"  ```", {K::undefined}, 1},
    ClassCase{"| a | b |", {K::tableRow}},
    ClassCase{"[^1]: note", {K::footnoteDefinition}},
    ClassCase{"[^]: empty label", {K::undefined}},
    ClassCase{"[^1] no colon", {K::undefined}},
    ClassCase{"> quote", {K::blockQuote}, 0, 1},
    ClassCase{"> > nested", {K::blockQuote}, 0, 2},
    ClassCase{">>> deep", {K::blockQuote}, 0, 3},
    ClassCase{"> - quoted item", {K::unordered}, 0, 1},
    ClassCase{"> # quoted title", ParagraphType::heading(1), 0, 1},
    ClassCase{">no space", {K::undefined}},
    ClassCase{"<!--", {K::htmlCommentOpen}},
    ClassCase{"<!-- start", {K::htmlCommentOpen}},
    ClassCase{"end -->", {K::htmlCommentClose}},
    ClassCase{"--> <!-- both", {K::htmlCommentClose}},
    ClassCase{"<!-- one line -->", {K::undefined}},
    ClassCase{"\t<!--", {K::undefined}, 1},
    ClassCase{" \t ", {K::isEmpty}, 2},
    ClassCase{"plain text", {K::undefined}}));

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

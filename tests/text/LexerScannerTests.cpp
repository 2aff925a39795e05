#include "QBCore/text/LexScanner.hpp"
#include "QBCore/text/LexUTF16Converter.hpp"
#include "QBCore/text/Lexer.hpp"
#include "QBCore/text/QBLineSeparators.hpp"

#include <gtest/gtest.h>

TEST(LexerScanner, PeeksPastTheEndAndRefusesToMoveThere) {
    LexScanner s("a😀");
    EXPECT_EQ(s.previous(), LexScanner::kNoCharacter);
    EXPECT_FALSE(s.stepBack());
    EXPECT_EQ(s.current(), U'a');
    EXPECT_EQ(s.next(), U'😀');
    EXPECT_EQ(s.afterNext(), LexScanner::kNoCharacter);
    EXPECT_TRUE(s.advance());
    EXPECT_EQ(s.index(), 1u);
    EXPECT_EQ(s.currentLength(), 4u);
    EXPECT_TRUE(s.advance());
    EXPECT_TRUE(s.atEnd());
    EXPECT_EQ(s.current(), LexScanner::kNoCharacter);
    EXPECT_EQ(s.previous(), U'😀');
    EXPECT_FALSE(s.advance());
    EXPECT_EQ(s.index(), 5u);
    EXPECT_TRUE(s.stepBack());
    EXPECT_EQ(s.index(), 1u);
}

// Walking back must land on the same boundaries as walking forward, also through broken bytes.
TEST(LexerScanner, BackwardWalkAgreesWithForwardWalkOnIllFormedText) {
    for (std::string text : {std::string("a\xC3\xA9\xFF\x80\xE2\x82z\xF0\x9F\x98\x80\xED\xA0\x80"), std::string("\x80\x80\x80\x80"),
                             std::string("\xF0\x9F\x98")}) {
        LexScanner s(text);
        std::vector<std::size_t> forward;
        std::vector<char32_t> scalars;
        while (!s.atEnd()) {
            forward.push_back(s.index());
            scalars.push_back(s.current());
            s.advance();
        }
        std::vector<std::size_t> backward;
        std::vector<char32_t> back;
        while (s.stepBack()) {
            backward.insert(backward.begin(), s.index());
            back.insert(back.begin(), s.current());
        }
        EXPECT_EQ(forward, backward);
        EXPECT_EQ(scalars, back);
    }
}

TEST(LexerScanner, FindsWithinTheLineOnly) {
    LexScanner s("ab]]c\nd]]");
    EXPECT_EQ(s.findInLine(U"]]"), 2u);
    s.moveTo(3);
    EXPECT_EQ(s.findInLine(U"]]"), std::string_view::npos);
    s.skipToEndOfLine();
    EXPECT_EQ(s.index(), 5u);
    EXPECT_EQ(QBLineSeparators::terminatorLength("a\r\nb", 1), 2u);
    EXPECT_EQ(QBLineSeparators::lineEnd("ab\xE2\x80\xA9", 0), 2u);
}

TEST(LexerUTF16, TokenRangesInEditorUnits) {
    const std::string text = "é😀 #tag\n**b**";
    auto tokens = LexAll(text);
    LexUTF16Converter conv(text);
    std::vector<LexUTF16Converter::Range> ranges;
    for (const LToken& t : tokens) ranges.push_back(conv.utf16Range(t));
    // tabLevel, string("é😀 "), tag, eol, tabLevel, leftBold, string, rightBold, end
    ASSERT_EQ(tokens[2].kind, LTokenKind::tag);
    EXPECT_EQ(ranges[2], (LexUTF16Converter::Range{4, 4}));
    EXPECT_EQ(ranges[1], (LexUTF16Converter::Range{0, 4}));
    EXPECT_EQ(ranges.back(), (LexUTF16Converter::Range{QBUnicode::utf16Length(text), 0}));
    // Out of order is fine too: the cursor walks back.
    EXPECT_EQ(conv.utf16Offset(2 + 4), 3u);
    EXPECT_EQ(conv.utf16Offset(2), 1u);
    LexUTF16Converter ascii("plain");
    EXPECT_EQ(ascii.utf16Range(2, 3), (LexUTF16Converter::Range{2, 3}));
}

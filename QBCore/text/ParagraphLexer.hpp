#pragma once
// The row scanner: reads one row's text (a line and its terminator, UTF-16) one Unicode scalar at a
// time and returns the PTokens that classify it. The caller loops until `end`; every path consumes
// at least one character or returns `end`, so any input terminates.
//
// The lexer keeps a view of the text: the text must outlive it.
#include "QBCore/text/PToken.hpp"

#include <cstddef>
#include <optional>
#include <string_view>

class ParagraphLexer {
public:
    explicit ParagraphLexer(std::u16string_view text) : text_(text) {}

    PToken next();

    // Indentation of a line: leading tabs T and spaces S (in any order). T when S is 0; ceil(S/4)
    // when T is 0; T + max(S, 4) div 4 when both occur. Capped at 22. `consumed` gets the number
    // of code units the indentation spans.
    static int indentationLevel(std::u16string_view line, std::size_t* consumed = nullptr);

    static constexpr int kMaxTabLevel = 22;

private:
    char32_t current() const;           // U+FFFF past the end
    char32_t peek(std::size_t ahead) const;  // the scalar `ahead` scalars after the cursor
    char32_t previous() const;          // U+FFFF at the start
    void advance();
    void stepBack();
    bool atLineEnd() const;             // newline or end of text
    void consumeNewline();
    void skipToLineEnd();

    std::optional<PToken> htmlCommentTest();
    std::optional<PToken> blockMarkerTest();
    std::optional<PToken> taskTest();
    bool onlySpacesToLineEnd(std::size_t from) const;

    std::u16string_view text_;
    std::size_t pos_ = 0;
    std::size_t lineStart_ = 0;
    bool startLine_ = true;
    bool tabScanned_ = false;
    bool isIndented_ = false;
};

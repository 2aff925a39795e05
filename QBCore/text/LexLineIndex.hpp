#pragma once
// What the inline lexer learns about the current line while it scans it, kept so that no part of a
// line is searched more than a constant number of times however many unclosed openers it holds.
//
// Every construct that looks for a closer (brackets, wiki links, footnote references, images, link
// targets, inline code) looks only within the current line: an opener without a closer on its line
// is plain text. The index remembers failed searches (a "]" search that failed from one position
// fails from every later one), matches backtick runs by length in one sweep, answers nested
// parenthesis matches from depth tables, and runs the delimiter look-ahead once per line.
//
// Positions are UTF-8 byte offsets into the lexed text. Every query must lie on the line given to
// reset(); the text must outlive the index.
#include "QBCore/text/LToken.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

enum class DelimiterKind : std::uint8_t { bold, emphasis, highlight, legacyHighlight, strikethrough };

class LexLineIndex {
public:
    static constexpr std::size_t npos = std::string_view::npos;

    explicit LexLineIndex(std::string_view text) : text_(text) {}

    void reset(std::size_t lineStart);
    std::size_t lineStart() const { return lineStart_; }
    std::size_t lineEnd();  // byte offset of the line's terminator, or the text's end

    // "[[target]]", "[^label]" or "[text]" starting at `pos` ('['), as far as the first "]".
    struct BracketSpan {
        LTokenKind kind;  // backLink, footnoteRef or bracket
        std::size_t innerStart, innerEnd, end;
    };
    std::optional<BracketSpan> bracketSpan(std::size_t pos);

    // "![alt](target)" starting at `pos` ('!').
    struct ImageSpan {
        std::size_t altStart, altEnd, targetStart, targetEnd, end;
    };
    std::optional<ImageSpan> imageSpan(std::size_t pos);

    // The ')' matching the '(' at `open`, counting nested pairs, or npos.
    std::size_t parenClose(std::size_t open);

    // Length of the run of byte `c` starting at `pos`.
    std::size_t runLength(std::size_t pos, char c);
    // Start of the backtick run that closes the run starting at `runStart` (same length), or npos.
    std::size_t codeClose(std::size_t runStart);

    // Whether the delimiter run at `pos` has a closer of `kind` later on the line by the look-ahead
    // rule: the scan stops at the line end, steps over images, brackets, link targets and code
    // spans, and pairs openers with closers by depth, the first closer at depth 0 being the match.
    bool hasCloser(std::size_t pos, DelimiterKind kind);

    // The delimiter kinds a run of `c` of length `count` stands for ("***" is bold and emphasis).
    static std::vector<DelimiterKind> kindsOfRun(char c, std::size_t count);

private:
    std::size_t bracketClose(std::size_t from);
    void buildCodeRuns();
    void buildParenTables(std::size_t from);
    void buildPairs();

    std::string_view text_;
    std::size_t lineStart_ = 0;
    std::size_t lineEnd_ = npos;

    std::size_t bracketFailFrom_ = npos;  // no ']' at or after this position on the line

    struct CodeRun {
        std::size_t pos, length, nextSame;
    };
    bool codeRunsBuilt_ = false;
    std::vector<CodeRun> codeRuns_;

    // depth_[k]: '(' minus ')' in [parenBase_, parenBase_ + k); suffixMin_[k]: min of depth_[k..].
    std::size_t parenBase_ = npos;
    std::vector<std::int32_t> depth_, suffixMin_;

    struct PairEntry {
        std::size_t pos;
        DelimiterKind kind;
        bool matched;
    };
    bool pairsBuilt_ = false;
    std::vector<PairEntry> pairs_;
};

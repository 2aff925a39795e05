#pragma once
// The inline rules shared by `Lexer` and `AltLexer`: one call of next() returns one token, and
// every text, well-formed or not, ends with `end` after a number of calls linear in its length.
//
// Each call either consumes at least one scalar or returns `end` (a `tabLevel` of an unindented
// line consumes nothing but is returned once per line), and no scan looks past the current line,
// so neither an unclosed opener nor ill-formed bytes can stall, abort or run off the text.
#include "QBCore/projects/QBProjectTerms.hpp"
#include "QBCore/text/LToken.hpp"
#include "QBCore/text/LexLineIndex.hpp"
#include "QBCore/text/LexScanner.hpp"

#include <array>
#include <bitset>
#include <memory>
#include <string_view>
#include <vector>

// The characters that interrupt plain text for the special scanner. Only the inline specials
// "`~*:[#(!=@" have rules; other characters given here are dropped, so that a configuration can
// never make the lexer discard text it has no rule for.
class LexPunctuation {
public:
    static constexpr std::string_view kInlineSpecials = "`~*:[#(!=@";

    static LexPunctuation standard();  // all inline specials
    // For readers that want tags, tasks and links but no emphasis (extraction, the note loader):
    // the standard set minus "*", so a star is plain text.
    static LexPunctuation extraction();

    explicit LexPunctuation(std::string_view characters);
    LexPunctuation without(char c) const;
    bool contains(char32_t c) const { return c < 128 && bits_[c]; }
    friend bool operator==(const LexPunctuation&, const LexPunctuation&) = default;

private:
    std::bitset<128> bits_;
};

class LexEngine {
public:
    // `terms` may be null: the default words. The text must outlive the engine.
    LexEngine(std::string_view text, std::shared_ptr<const QBProjectTermsSnapshot> terms, LexPunctuation punctuation);

    LToken next();

    const LexScanner& scanner() const { return scanner_; }
    const std::vector<LToken>& openDelimiters() const { return open_; }
    bool startLine() const { return startLine_; }
    bool tabScanned() const { return tabScanned_; }
    bool isIndented() const { return isIndented_; }
    bool currentLineIsTask() const { return currentLineIsTask_; }
    bool endOfText() const { return scanner_.atEnd() && pendingHead_ >= pending_.size(); }

private:
    struct Marker {
        std::u32string key;  // with the trailing ':'
        bool foldCase;       // project words are matched regardless of letter case
    };

    LToken make(LTokenKind kind, std::size_t from, std::size_t to, std::string text = {}, std::string value = {});
    std::string slice(std::size_t from, std::size_t to) const { return std::string(text_.substr(from, to - from)); }
    bool atNewline() const;
    std::size_t byteAt(std::size_t pos) const { return pos < text_.size() ? static_cast<unsigned char>(text_[pos]) : 0; }

    LToken produce();
    LToken endOfLine();
    LToken indentation();
    std::optional<LToken> lineStartMarker();
    std::optional<LToken> heading();
    std::optional<LToken> taskBox();
    std::optional<LToken> quote();
    std::optional<LToken> admonition();
    std::optional<LToken> fence();
    std::optional<LToken> orderedMarker();
    std::optional<LToken> htmlComment();

    LToken inlineRun();
    std::optional<LToken> special();
    std::optional<LToken> tag();
    std::optional<LToken> atSign();
    std::optional<LToken> bracketFamily();
    std::optional<LToken> image();
    std::optional<LToken> link();
    std::optional<LToken> code();
    std::optional<LToken> delimiters(char c);
    bool mayStartMarker(char32_t c) const;
    // Matches "key:value" at `pos`; `from` is where the token starts (an "@" before the key).
    std::optional<LToken> taskMeta(std::size_t from, std::size_t pos);

    std::string_view text_;
    LexScanner scanner_;
    LexLineIndex line_;
    std::shared_ptr<const QBProjectTermsSnapshot> terms_;
    LexPunctuation punctuation_;
    std::vector<Marker> markers_;
    std::vector<char32_t> markerFirsts_;

    bool startLine_ = true;
    bool tabScanned_ = false;
    bool isIndented_ = false;
    bool currentLineIsTask_ = false;
    bool afterQuote_ = false;
    std::vector<LToken> open_;  // open delimiter tokens, innermost last
    std::array<std::size_t, 5> openCount_{};  // of open_, per DelimiterKind

    std::vector<LToken> pending_;  // tokens found together, handed out one per call
    std::size_t pendingHead_ = 0;
};

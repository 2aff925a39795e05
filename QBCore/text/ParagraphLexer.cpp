#include "QBCore/text/ParagraphLexer.hpp"

#include "QBCore/platform/QBUnicode.hpp"

#include <limits>

namespace {
constexpr char32_t kNone = 0xFFFF;

// Most code units are far from the newline class; test the cheap bound first.
inline bool isNewlineUnit(char16_t u) {
    return (u <= 0x0D && u >= 0x0A) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

bool isHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Scalar at code-unit position `i` (lone surrogates stand for themselves) and its width.
char32_t scalar16At(std::u16string_view s, std::size_t i, std::size_t* width) {
    const char16_t u = s[i];
    if (isHigh(u) && i + 1 < s.size() && isLow(s[i + 1])) {
        if (width) *width = 2;
        return 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (s[i + 1] - 0xDC00);
    }
    if (width) *width = 1;
    return u;
}
}  // namespace

int ParagraphLexer::indentationLevel(std::u16string_view line, std::size_t* consumed) {
    std::size_t tabs = 0, spaces = 0, i = 0;
    for (; i < line.size(); ++i) {
        if (line[i] == u'\t') ++tabs;
        else if (line[i] == u' ') ++spaces;
        else break;
    }
    if (consumed) *consumed = i;
    std::size_t level;
    if (spaces == 0) level = tabs;
    else if (tabs == 0) level = (spaces + 3) / 4;
    else level = tabs + (spaces > 4 ? spaces : 4) / 4;
    return static_cast<int>(level > kMaxTabLevel ? kMaxTabLevel : level);
}

char32_t ParagraphLexer::current() const {
    return pos_ < text_.size() ? scalar16At(text_, pos_, nullptr) : kNone;
}

char32_t ParagraphLexer::peek(std::size_t ahead) const {
    std::size_t i = pos_;
    for (std::size_t n = 0; n < ahead; ++n) {
        if (i >= text_.size()) return kNone;
        std::size_t w;
        scalar16At(text_, i, &w);
        i += w;
    }
    return i < text_.size() ? scalar16At(text_, i, nullptr) : kNone;
}

char32_t ParagraphLexer::previous() const {
    if (pos_ == 0) return kNone;
    std::size_t i = pos_ - 1;
    if (isLow(text_[i]) && i > 0 && isHigh(text_[i - 1])) --i;
    return scalar16At(text_, i, nullptr);
}

void ParagraphLexer::advance() {
    if (pos_ >= text_.size()) return;
    std::size_t w;
    scalar16At(text_, pos_, &w);
    pos_ += w;
}

void ParagraphLexer::stepBack() {
    if (pos_ == 0) return;
    --pos_;
    if (isLow(text_[pos_]) && pos_ > 0 && isHigh(text_[pos_ - 1])) --pos_;
}

bool ParagraphLexer::atLineEnd() const {
    return pos_ >= text_.size() || isNewlineUnit(text_[pos_]);
}

// CR LF is one line terminator, as the line enumeration that made the row counts it.
void ParagraphLexer::consumeNewline() {
    if (text_[pos_] == u'\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == u'\n') ++pos_;
    ++pos_;
    lineStart_ = pos_;
}

void ParagraphLexer::skipToLineEnd() {
    while (!atLineEnd()) advance();
}

bool ParagraphLexer::onlySpacesToLineEnd(std::size_t from) const {
    for (std::size_t i = from; i < text_.size() && !isNewlineUnit(text_[i]); ++i)
        if (text_[i] != u' ') return false;
    return true;
}

PToken ParagraphLexer::next() {
    using K = PToken::Kind;
    if (pos_ >= text_.size()) return PToken::make(K::end);

    if (!tabScanned_) {
        tabScanned_ = true;
        std::size_t consumed = 0;
        const int level = indentationLevel(text_.substr(pos_), &consumed);
        pos_ += consumed;
        isIndented_ = consumed > 0;
        return PToken::make(K::tabLevel, level);
    }

    if (startLine_) {
        if (!isIndented_) {
            if (auto token = htmlCommentTest()) return *token;
        }
        if (auto token = blockMarkerTest()) return *token;
        startLine_ = false;
    }

    // Skip the rest of the line by code units; two units make two characters unless they are one
    // surrogate pair.
    const std::size_t from = pos_;
    while (pos_ < text_.size() && !isNewlineUnit(text_[pos_])) ++pos_;
    const std::size_t units = pos_ - from;
    const bool oneScalar = units == 2 && isHigh(text_[from]) && isLow(text_[from + 1]);
    if (units >= 2 && !oneScalar) {
        stepBack();
        return PToken::make(K::ignore);
    }
    if (pos_ < text_.size()) {
        consumeNewline();
        startLine_ = true;
        tabScanned_ = false;
    }
    return PToken::make(K::eol);
}

// Only a comment marker at the very start of an unindented line counts: a quoted "> <!--" or a
// marker after list text is ordinary text.
std::optional<PToken> ParagraphLexer::htmlCommentTest() {
    if (pos_ != lineStart_) return std::nullopt;
    // One pass for the first "<!--" and the first "-->" of the line.
    constexpr std::size_t kNo = std::u16string_view::npos;
    std::size_t open = kNo, close = kNo, end = pos_;
    for (; end < text_.size(); ++end) {
        const char16_t c = text_[end];
        if (c == u'<' && open == kNo && text_.substr(end, 4) == u"<!--") open = end - pos_;
        else if (c == u'-' && close == kNo && text_.substr(end, 3) == u"-->") close = end - pos_;
        else if (isNewlineUnit(c)) break;
    }
    const bool hasOpen = open != kNo;
    const bool hasClose = close != kNo;
    std::optional<PToken> token;
    if (hasOpen && open == 0 && !hasClose) token = PToken::make(PToken::Kind::htmlCommentOpen);
    else if (!hasOpen && hasClose) token = PToken::make(PToken::Kind::htmlCommentClose);
    else if (hasOpen && hasClose && close < open) token = PToken::make(PToken::Kind::htmlCommentClose);
    if (token) {
        pos_ = end;
        startLine_ = false;
    }
    return token;
}

std::optional<PToken> ParagraphLexer::taskTest() {
    using K = PToken::Kind;
    // Cursor at the space of "- [".
    const char32_t box = peek(2);
    K kind;
    switch (box) {
        case U' ': kind = K::task; break;
        case U'x': case U'X': kind = K::doneTask; break;
        case U'/': kind = K::inProgressTask; break;
        case U'-': kind = K::cancelledTask; break;
        default: return std::nullopt;
    }
    if (peek(3) != U']') return std::nullopt;
    const char32_t after = peek(4);
    if (!(after == U' ' || after == kNone || QBUnicode::isNewline(after))) return std::nullopt;
    for (int i = 0; i < 4; ++i) advance();
    if (after == U' ') advance();
    return PToken::make(kind);
}

std::optional<PToken> ParagraphLexer::blockMarkerTest() {
    using K = PToken::Kind;
    const char32_t c = current();
    const char32_t n = peek(1);
    const bool nextEndsLine = n == kNone || QBUnicode::isNewline(n);
    auto done = [this](K kind, std::int64_t value = 0) {
        startLine_ = false;
        return std::optional<PToken>(PToken::make(kind, value));
    };

    switch (c) {
        case U'>': {
            if (!(n == U' ' || n == U'>' || nextEndsLine)) return std::nullopt;
            advance();
            if (current() == U' ') advance();
            while (current() == U'>') {
                advance();
                if (current() == U' ') advance();
            }
            // startLine stays set: "> - item" is then read as a list row inside a quote.
            return PToken::make(K::blockQuote);
        }
        case U'[': {
            if (n != U'^') return std::nullopt;
            std::size_t i = pos_ + 2;
            while (i < text_.size() && text_[i] != u']' && !isNewlineUnit(text_[i])) ++i;
            if (i >= text_.size() || text_[i] != u']') return std::nullopt;
            if (i == pos_ + 2) return std::nullopt;  // empty label
            if (i + 1 >= text_.size() || text_[i + 1] != u':') return std::nullopt;
            pos_ = i + 2;
            if (current() == U' ') advance();
            return done(K::footnoteDefinition);
        }
        case U'_':
        case U'*': {
            if (c == U'*' && n == U' ') {
                advance();
                advance();
                return done(K::unordered);
            }
            if (n == U' ') return std::nullopt;
            std::size_t i = pos_;
            while (i < text_.size() && text_[i] == static_cast<char16_t>(c)) ++i;
            if (i - pos_ >= 3 && onlySpacesToLineEnd(i)) {
                pos_ = i;
                skipToLineEnd();
                return done(K::horizontalRule);
            }
            return std::nullopt;
        }
        case U'`': {
            if (n != U'`') return std::nullopt;
            const char32_t before = previous();
            if (before == U'\t' || before == U' ') return std::nullopt;
            if (peek(2) != U'`') return std::nullopt;
            for (int i = 0; i < 3; ++i) advance();
            return done(K::codeBlockFence);
        }
        case U'|':
            advance();
            return done(K::tableRow);
        case U'#': {
            if (isIndented_) return std::nullopt;
            if (n == U' ') {
                const char32_t after = peek(2);
                if (after == kNone || QBUnicode::isNewline(after)) return std::nullopt;
                advance();
                advance();
                return done(K::heading, 1);
            }
            if (n == kNone) {
                advance();
                return PToken::make(K::end);
            }
            if (n != U'#') return std::nullopt;
            std::size_t count = 0;
            while (peek(count) == U'#') ++count;
            if (count > 6 || peek(count) != U' ') return std::nullopt;
            for (std::size_t i = 0; i <= count; ++i) advance();
            return done(K::heading, static_cast<std::int64_t>(count));
        }
        case U'-': {
            std::size_t i = pos_;
            while (i < text_.size() && text_[i] == u'-') ++i;
            if (i - pos_ >= 3 && onlySpacesToLineEnd(i)) {
                pos_ = i;
                skipToLineEnd();
                return done(K::horizontalRule);
            }
            if (n != U' ') return std::nullopt;
            if (peek(2) == U'[') {
                advance();  // onto the space
                if (auto task = taskTest()) return done(task->kind);
                return done(K::ignore);  // "- [" without a valid box: plain text
            }
            advance();
            advance();
            return done(K::unordered);
        }
        default:
            break;
    }

    if (c >= U'0' && c <= U'9') {
        std::size_t i = pos_;
        std::int64_t value = 0;
        bool overflow = false;
        while (i < text_.size() && text_[i] >= u'0' && text_[i] <= u'9') {
            const int digit = text_[i] - u'0';
            if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10) overflow = true;
            else value = value * 10 + digit;
            ++i;
        }
        if (i + 1 < text_.size() && text_[i] == u'.' && text_[i + 1] == u' ') {
            if (overflow) return std::nullopt;
            pos_ = i + 2;
            return done(K::ordered, value);
        }
    }
    return std::nullopt;
}

#include "QBCore/text/LexEngine.hpp"

#include "QBCore/platform/QBUnicode.hpp"
#include "QBCore/text/QBLineSeparators.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace {
constexpr char32_t kNo = LexScanner::kNoCharacter;

char32_t scalarAt(std::string_view text, std::size_t& pos) {
    const auto b = static_cast<unsigned char>(text[pos]);
    if (b < 0x80) {
        ++pos;
        return b;
    }
    return QBUnicode::decode(text, pos);
}

bool isWhite(char32_t c) {
    if (c < 128) return c == ' ' || (c >= '\t' && c <= '\r');  // as ICU: HT, LF, VT, FF, CR, space
    return c != kNo && QBUnicode::isWhitespace(c);
}
bool isBreak(char32_t c) { return c == kNo || QBLineSeparators::isSeparator(c) || isWhite(c); }

// Letters, digits, "-" and "/"; combining marks continue a tag so that a decomposed (NFD) "é"
// stays inside it instead of cutting the tag at the bare "e".
bool isLexTagCharacter(char32_t c) {
    if (c < 128) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/';
    return QBUnicode::isLetter(c) || QBUnicode::isDigit(c) || (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_M_MASK);
}

char32_t foldCase(char32_t c) {
    if (c < 128) return QBUnicode::asciiLower(c);
    return static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
}

std::u32string scalarsOf(std::string_view s) {
    std::u32string out;
    for (std::size_t p = 0; p < s.size();) out.push_back(scalarAt(s, p));
    return out;
}

DelimiterKind kindOf(LTokenKind left) {
    switch (left) {
        case LTokenKind::leftBold: return DelimiterKind::bold;
        case LTokenKind::leftEmphasis: return DelimiterKind::emphasis;
        case LTokenKind::leftHighlight: return DelimiterKind::highlight;
        case LTokenKind::legacyLeftHighlight: return DelimiterKind::legacyHighlight;
        default: return DelimiterKind::strikethrough;
    }
}

LTokenKind leftToken(DelimiterKind k) {
    switch (k) {
        case DelimiterKind::bold: return LTokenKind::leftBold;
        case DelimiterKind::emphasis: return LTokenKind::leftEmphasis;
        case DelimiterKind::highlight: return LTokenKind::leftHighlight;
        case DelimiterKind::legacyHighlight: return LTokenKind::legacyLeftHighlight;
        case DelimiterKind::strikethrough: return LTokenKind::leftStrikethrough;
    }
    return LTokenKind::leftBold;
}

LTokenKind rightToken(DelimiterKind k) {
    switch (k) {
        case DelimiterKind::bold: return LTokenKind::rightBold;
        case DelimiterKind::emphasis: return LTokenKind::rightEmphasis;
        case DelimiterKind::highlight: return LTokenKind::rightHighlight;
        case DelimiterKind::legacyHighlight: return LTokenKind::legacyRightHighlight;
        case DelimiterKind::strikethrough: return LTokenKind::rightStrikethrough;
    }
    return LTokenKind::rightBold;
}

std::size_t delimiterWidth(DelimiterKind k) { return k == DelimiterKind::emphasis ? 1 : 2; }
}  // namespace

LexPunctuation::LexPunctuation(std::string_view characters) {
    for (char c : characters)
        if (kInlineSpecials.find(c) != std::string_view::npos) bits_.set(static_cast<unsigned char>(c));
}

LexPunctuation LexPunctuation::standard() { return LexPunctuation(kInlineSpecials); }
LexPunctuation LexPunctuation::extraction() { return standard().without('*'); }

LexPunctuation LexPunctuation::without(char c) const {
    LexPunctuation p = *this;
    if (static_cast<unsigned char>(c) < 128) p.bits_.reset(static_cast<unsigned char>(c));
    return p;
}

LexEngine::LexEngine(std::string_view text, std::shared_ptr<const QBProjectTermsSnapshot> terms, LexPunctuation punctuation)
    : text_(text), scanner_(text), line_(text), terms_(std::move(terms)), punctuation_(punctuation) {
    terms_ = QBProjectTermsSnapshot::orDefaults(std::move(terms_));
    for (const char* key : {"contexts:", "context:", "priority:", "due:", "done:"}) markers_.push_back({scalarsOf(key), false});
    markerFirsts_ = {U'c', U'p', U'd'};
    for (const auto& [word, scalars] : terms_->keywordScalars) {
        if (scalars.size() < 2) continue;
        markers_.push_back({scalars, true});
        if (std::find(markerFirsts_.begin(), markerFirsts_.end(), scalars.front()) == markerFirsts_.end())
            markerFirsts_.push_back(scalars.front());
    }
    line_.reset(0);
}

LToken LexEngine::make(LTokenKind kind, std::size_t from, std::size_t to, std::string text, std::string value) {
    LToken t;
    t.kind = kind;
    t.text = std::move(text);
    t.value = std::move(value);
    t.location = from;
    t.length = to - from;
    return t;
}

bool LexEngine::atNewline() const { return QBLineSeparators::isSeparator(scanner_.current()); }

// The stack changes when a delimiter token is handed out, not when it is found: a run of text is
// returned before the delimiter that ended it, and the stack must describe the text returned.
LToken LexEngine::next() {
    LToken t = produce();
    switch (t.kind) {
        case LTokenKind::leftBold:
        case LTokenKind::leftEmphasis:
        case LTokenKind::leftHighlight:
        case LTokenKind::legacyLeftHighlight:
        case LTokenKind::leftStrikethrough:
            open_.push_back(t);
            ++openCount_[static_cast<int>(kindOf(t.kind))];
            break;
        case LTokenKind::rightBold:
        case LTokenKind::rightEmphasis:
        case LTokenKind::rightHighlight:
        case LTokenKind::legacyRightHighlight:
        case LTokenKind::rightStrikethrough:
            for (std::size_t d = open_.size(); d-- > 0;)
                if (rightToken(kindOf(open_[d].kind)) == t.kind) {
                    for (std::size_t e = d; e < open_.size(); ++e) --openCount_[static_cast<int>(kindOf(open_[e].kind))];
                    open_.erase(open_.begin() + static_cast<std::ptrdiff_t>(d), open_.end());
                    break;
                }
            break;
        default: break;
    }
    return t;
}

LToken LexEngine::produce() {
    if (pendingHead_ < pending_.size()) {
        LToken t = std::move(pending_[pendingHead_++]);
        if (pendingHead_ == pending_.size()) {
            pending_.clear();
            pendingHead_ = 0;
        }
        return t;
    }
    if (scanner_.atEnd()) return make(LTokenKind::end, text_.size(), text_.size());
    if (!tabScanned_) return indentation();
    if (startLine_) {
        if (auto t = lineStartMarker()) {
            if (t->kind != LTokenKind::blockQuote) startLine_ = false;
            return *t;
        }
        startLine_ = false;
    }
    if (atNewline()) return endOfLine();
    return inlineRun();
}

LToken LexEngine::endOfLine() {
    const std::size_t from = scanner_.index();
    const std::size_t length = std::max<std::size_t>(1, QBLineSeparators::terminatorLength(text_, from));
    scanner_.moveTo(from + length);
    startLine_ = true;
    tabScanned_ = false;
    isIndented_ = false;
    currentLineIsTask_ = false;
    afterQuote_ = false;
    open_.clear();
    openCount_ = {};
    line_.reset(scanner_.index());
    return make(LTokenKind::eol, from, scanner_.index());
}

// Four spaces make a level; tabs count one each; with both, one to seven spaces add one level.
LToken LexEngine::indentation() {
    tabScanned_ = true;
    const std::size_t from = scanner_.index();
    std::size_t tabs = 0, spaces = 0;
    for (char32_t c = scanner_.current(); c == '\t' || c == ' '; c = scanner_.current()) {
        (c == '\t' ? tabs : spaces) += 1;
        scanner_.advance();
    }
    std::size_t level = spaces == 0 ? tabs : tabs == 0 ? (spaces + 3) / 4 : tabs + std::max<std::size_t>(spaces, 4) / 4;
    isIndented_ = scanner_.index() > from;
    LToken t = make(LTokenKind::tabLevel, from, scanner_.index());
    t.number = static_cast<std::int64_t>(std::min<std::size_t>(level, 22));
    return t;
}

std::optional<LToken> LexEngine::lineStartMarker() {
    const char32_t c = scanner_.current();
    const std::size_t pos = scanner_.index();
    if (c == '<' && !isIndented_) return htmlComment();
    if (c == '[' && afterQuote_) return admonition();
    switch (c) {
        case '#': return heading();
        case '*':
            if (scanner_.next() != ' ') return std::nullopt;
            scanner_.moveTo(pos + 2);
            return make(LTokenKind::unordered, pos, pos + 2, "*");
        case '-': return taskBox();
        case '>': return quote();
        case '`': return fence();
        case '|':
            scanner_.advance();
            return make(LTokenKind::string, pos, pos + 1, "|");
        default:
            if (c >= '1' && c <= '9') return orderedMarker();
            return std::nullopt;
    }
}

std::optional<LToken> LexEngine::heading() {
    if (isIndented_) return std::nullopt;
    const std::size_t pos = scanner_.index();
    std::size_t after = pos;
    while (after < text_.size() && text_[after] == '#' && after - pos < 7) ++after;
    const std::size_t level = after - pos;
    if (level > 6 || after >= text_.size() || text_[after] != ' ') return std::nullopt;
    // "# " with nothing after it is text; "## " alone is already a heading.
    if (level == 1 && (after + 1 >= text_.size() || QBLineSeparators::terminatorLength(text_, after + 1) > 0))
        return std::nullopt;
    scanner_.moveTo(after + 1);
    LToken t = make(LTokenKind::heading, pos, after + 1);
    t.number = static_cast<std::int64_t>(level);
    return t;
}

std::optional<LToken> LexEngine::taskBox() {
    const std::size_t pos = scanner_.index();
    const std::size_t size = text_.size();
    if (pos + 1 >= size || text_[pos + 1] != ' ') return std::nullopt;
    if (pos + 2 < size && text_[pos + 2] == '[') {
        // "- [" that is no task box leaves the whole line plain, as the row classifier reads it.
        if (pos + 4 >= size || text_[pos + 4] != ']') return std::nullopt;
        LTokenKind kind;
        switch (text_[pos + 3]) {
            case ' ': kind = LTokenKind::task; break;
            case 'x': case 'X': kind = LTokenKind::doneTask; break;
            case '/': kind = LTokenKind::inProgressTask; break;
            case '-': kind = LTokenKind::cancelledTask; break;
            default: return std::nullopt;
        }
        std::size_t end = pos + 5;
        if (end < size) {
            if (text_[end] == ' ') ++end;
            else if (QBLineSeparators::terminatorLength(text_, end) == 0) return std::nullopt;
        }
        currentLineIsTask_ = true;
        scanner_.moveTo(end);
        return make(kind, pos, end);
    }
    scanner_.moveTo(pos + 2);
    return make(LTokenKind::unordered, pos, pos + 2, "-");
}

std::optional<LToken> LexEngine::quote() {
    const char32_t n = scanner_.next();
    if (!(n == ' ' || n == '>' || n == kNo || QBLineSeparators::isSeparator(n))) return std::nullopt;
    const std::size_t pos = scanner_.index();
    std::size_t p = pos;
    while (p < text_.size() && text_[p] == '>') {
        ++p;
        if (p < text_.size() && text_[p] == ' ') ++p;
    }
    scanner_.moveTo(p);
    afterQuote_ = true;
    return make(LTokenKind::blockQuote, pos, p, slice(pos, p));
}

// "> [!NOTE] Title": the token covers "[!NOTE] "; the title is its payload and is lexed as usual
// afterwards, so tags and links in it are not lost.
std::optional<LToken> LexEngine::admonition() {
    const std::size_t pos = scanner_.index();
    const std::size_t end = line_.lineEnd();
    if (pos + 2 >= end || text_[pos + 1] != '!') return std::nullopt;
    const std::size_t close = text_.substr(0, end).find(']', pos + 2);
    if (close == std::string_view::npos || close == pos + 2) return std::nullopt;
    std::size_t p = close + 1;
    while (p < end && (text_[p] == ' ' || text_[p] == '\t')) ++p;
    scanner_.moveTo(p);
    return make(LTokenKind::admonition, pos, p, slice(pos + 2, close), QBUnicode::trimmed(slice(p, end)));
}

std::optional<LToken> LexEngine::fence() {
    if (scanner_.next() != '`' || scanner_.afterNext() != '`') return std::nullopt;
    const char32_t before = scanner_.previous();
    if (before == ' ' || before == '\t') return std::nullopt;
    const std::size_t pos = scanner_.index();
    const std::size_t end = line_.lineEnd();
    std::size_t p = pos;
    while (p < end && text_[p] == '`') ++p;
    scanner_.moveTo(end);
    return make(LTokenKind::codeBlockFence, pos, end, QBUnicode::trimmed(slice(p, end)));
}

std::optional<LToken> LexEngine::orderedMarker() {
    const std::size_t pos = scanner_.index();
    std::size_t p = pos;
    std::int64_t n = 0;
    for (; p < text_.size() && text_[p] >= '0' && text_[p] <= '9'; ++p) {
        const int d = text_[p] - '0';
        if (n > (std::numeric_limits<std::int64_t>::max() - d) / 10) return std::nullopt;  // overflow: plain text
        n = n * 10 + d;
    }
    if (p + 1 >= text_.size() || text_[p] != '.' || text_[p + 1] != ' ') return std::nullopt;
    scanner_.moveTo(p + 2);
    LToken t = make(LTokenKind::ordered, pos, p + 2);
    t.number = n;
    return t;
}

std::optional<LToken> LexEngine::htmlComment() {
    const std::size_t pos = scanner_.index();
    if (text_.compare(pos, 4, "<!--") != 0) return std::nullopt;
    const std::size_t close = text_.substr(0, line_.lineEnd()).find("-->", pos + 4);
    if (close == std::string_view::npos) return std::nullopt;
    scanner_.moveTo(close + 3);
    return make(LTokenKind::htmlComment, pos, close + 3, slice(pos, close + 3));
}

bool LexEngine::mayStartMarker(char32_t c) const {
    const char32_t f = foldCase(c);
    return std::find(markerFirsts_.begin(), markerFirsts_.end(), f) != markerFirsts_.end();
}

// Plain text runs to the line end or to the next place where a special construct begins; a special
// character that turns out plain stays in the run.
LToken LexEngine::inlineRun() {
    const std::size_t runStart = scanner_.index();
    bool afterSpace = currentLineIsTask_ && isWhite(scanner_.previous());
    while (!scanner_.atEnd()) {
        const char32_t c = scanner_.current();
        if (QBLineSeparators::isSeparator(c)) break;
        std::optional<LToken> found;
        if (punctuation_.contains(c)) {
            found = special();
            if (!found) {  // the special scanner has stepped over plain text
                afterSpace = false;
                continue;
            }
        } else if (afterSpace && mayStartMarker(c)) {
            found = taskMeta(scanner_.index(), scanner_.index());
        }
        if (found) {
            const std::size_t stop = found->location;
            if (stop == runStart) return std::move(*found);
            pending_.insert(pending_.begin(), std::move(*found));
            return make(LTokenKind::string, runStart, stop, slice(runStart, stop));
        }
        afterSpace = currentLineIsTask_ && isWhite(c);
        scanner_.advance();
    }
    return make(LTokenKind::string, runStart, scanner_.index(), slice(runStart, scanner_.index()));
}

std::optional<LToken> LexEngine::special() {
    std::optional<LToken> t;
    switch (scanner_.current()) {
        case '!': t = image(); break;
        case '#': t = tag(); break;
        case '(': t = link(); break;
        case '@': t = atSign(); break;
        case '[': t = bracketFamily(); break;
        case '`': return code();
        case '*': return delimiters('*');
        case '=': return delimiters('=');
        case ':': return delimiters(':');
        case '~': return delimiters('~');
        default: break;
    }
    if (!t) scanner_.advance();
    return t;
}

std::optional<LToken> LexEngine::tag() {
    const char32_t before = scanner_.previous();
    const bool mayStart = isBreak(before) || (before < 128 && before != 0 && std::strchr("`~*:[(!=@])", static_cast<int>(before)));
    if (!mayStart || !QBUnicode::isLetter(scanner_.next())) return std::nullopt;
    const std::size_t pos = scanner_.index();
    scanner_.advance();
    while (!scanner_.atEnd() && isLexTagCharacter(scanner_.current())) scanner_.advance();
    return make(LTokenKind::tag, pos, scanner_.index(), slice(pos, scanner_.index()));
}

// "@" after white space or at a line start: a task marker in a task line ("@due:2025-03-01"), else
// a date reference "@yyyyMMdd" or "@yyyy-MM-dd" standing as a word of its own.
std::optional<LToken> LexEngine::atSign() {
    if (!isBreak(scanner_.previous()) || isBreak(scanner_.next())) return std::nullopt;
    const std::size_t pos = scanner_.index();
    if (currentLineIsTask_)
        if (auto t = taskMeta(pos, pos + 1)) return t;
    auto digits = [&](std::size_t from, std::size_t count) {
        if (from + count > text_.size()) return false;
        for (std::size_t i = from; i < from + count; ++i)
            if (text_[i] < '0' || text_[i] > '9') return false;
        return true;
    };
    const std::size_t p = pos + 1;
    std::size_t end = std::string_view::npos;
    if (digits(p, 4) && p + 4 < text_.size() && text_[p + 4] == '-' && digits(p + 5, 2) && p + 7 < text_.size() &&
        text_[p + 7] == '-' && digits(p + 8, 2))
        end = p + 10;
    else if (digits(p, 8))
        end = p + 8;
    if (end == std::string_view::npos) return std::nullopt;
    if (end < text_.size()) {
        std::size_t q = end;
        const char32_t after = scalarAt(text_, q);
        if (QBUnicode::isLetter(after) || QBUnicode::isDigit(after)) return std::nullopt;
    }
    scanner_.moveTo(end);
    return make(LTokenKind::dateRef, pos, end, slice(pos, end));
}

std::optional<LToken> LexEngine::taskMeta(std::size_t from, std::size_t pos) {
    const std::size_t size = text_.size();
    for (const Marker& m : markers_) {
        std::size_t p = pos, i = 0;
        while (i < m.key.size() && p < size) {
            std::size_t q = p;
            char32_t c = scalarAt(text_, q);
            if (m.foldCase) c = foldCase(c);
            if (c != m.key[i]) break;
            p = q;
            ++i;
        }
        if (i != m.key.size()) continue;
        const std::size_t keyEnd = p - 1;  // the ':'
        const std::size_t valueStart = p;
        while (p < size) {
            std::size_t q = p;
            if (isBreak(scalarAt(text_, q))) break;
            p = q;
        }
        if (p == valueStart) continue;
        scanner_.moveTo(p);
        return make(LTokenKind::taskMeta, from, p, slice(pos, keyEnd), slice(valueStart, p));
    }
    return std::nullopt;
}

std::optional<LToken> LexEngine::bracketFamily() {
    const std::size_t pos = scanner_.index();
    auto span = line_.bracketSpan(pos);
    if (!span) return std::nullopt;
    scanner_.moveTo(span->end);
    return make(span->kind, pos, span->end, slice(span->innerStart, span->innerEnd));
}

std::optional<LToken> LexEngine::image() {
    const std::size_t pos = scanner_.index();
    auto span = line_.imageSpan(pos);
    if (!span) return std::nullopt;
    scanner_.moveTo(span->end);
    return make(LTokenKind::image, pos, span->end, slice(span->targetStart, span->targetEnd), slice(span->altStart, span->altEnd));
}

std::optional<LToken> LexEngine::link() {
    if (scanner_.previous() != ']') return std::nullopt;
    const std::size_t pos = scanner_.index();
    const std::size_t close = line_.parenClose(pos);
    if (close == LexLineIndex::npos) return std::nullopt;
    scanner_.moveTo(close + 1);
    return make(LTokenKind::url, pos, close + 1, slice(pos + 1, close));
}

std::optional<LToken> LexEngine::code() {
    const std::size_t pos = scanner_.index();
    const std::size_t n = line_.runLength(pos, '`');
    const std::size_t close = line_.codeClose(pos);
    if (close == LexLineIndex::npos) {
        scanner_.moveTo(pos + n);  // the whole unmatched run is text
        return std::nullopt;
    }
    scanner_.moveTo(close + n);
    return make(LTokenKind::inlineCode, pos, close + n, slice(pos + n, close));
}

// A run of delimiter characters closes the kinds open on the stack (innermost first), opens the
// kinds whose closer the look-ahead finds on this line, and leaves the rest as text.
std::optional<LToken> LexEngine::delimiters(char c) {
    const std::size_t pos = scanner_.index();
    const std::size_t n = line_.runLength(pos, c);
    std::vector<DelimiterKind> kinds = LexLineIndex::kindsOfRun(c, n);
    startLine_ = false;
    if (kinds.empty()) {
        scanner_.moveTo(pos + n);
        return std::nullopt;
    }
    const char32_t before = scanner_.previous();
    char32_t after = kNo;
    if (pos + n < text_.size()) {
        std::size_t q = pos + n;
        after = scalarAt(text_, q);
    }
    const bool canClose = !isBreak(before);
    const bool canOpen = !isBreak(after);

    // Decide on the stack as it stands at `pos` (pending_ is empty here) without copying it: `top`
    // marks the part still open after the closes decided so far, `counts` how many of each kind it
    // holds. Every search ends at an opener that is then popped, so the work is paid for by pops.
    std::vector<LToken> out;
    std::array<std::size_t, 5> counts = openCount_;
    std::size_t top = open_.size();
    std::size_t cursor = pos;
    while (canClose && !kinds.empty()) {
        // The kind whose opener is innermost closes first.
        std::size_t best = kinds.size(), bestDepth = 0;
        for (std::size_t i = 0; i < kinds.size(); ++i) {
            if (counts[static_cast<int>(kinds[i])] == 0) continue;
            std::size_t d = top;
            while (d-- > 0 && kindOf(open_[d].kind) != kinds[i]) {}
            if (best == kinds.size() || d > bestDepth) best = i, bestDepth = d;
        }
        if (best == kinds.size()) break;
        for (std::size_t e = bestDepth; e < top; ++e) --counts[static_cast<int>(kindOf(open_[e].kind))];
        top = bestDepth;
        const std::size_t w = delimiterWidth(kinds[best]);
        out.push_back(make(rightToken(kinds[best]), cursor, cursor + w));
        cursor += w;
        kinds.erase(kinds.begin() + static_cast<std::ptrdiff_t>(best));
    }
    std::vector<DelimiterKind> opens;
    std::size_t plainWidth = 0;
    for (DelimiterKind k : kinds) {
        if (canOpen && line_.hasCloser(pos, k)) opens.push_back(k);
        else plainWidth += delimiterWidth(k);
    }
    if (plainWidth > 0) {
        out.push_back(make(LTokenKind::string, cursor, cursor + plainWidth, slice(cursor, cursor + plainWidth)));
        cursor += plainWidth;
    }
    for (DelimiterKind k : opens) {
        const std::size_t w = delimiterWidth(k);
        out.push_back(make(leftToken(k), cursor, cursor + w));
        cursor += w;
    }
    scanner_.moveTo(pos + n);
    if (out.size() == 1 && out[0].kind == LTokenKind::string) return std::nullopt;  // all text: stays in the run
    for (std::size_t i = 1; i < out.size(); ++i) pending_.push_back(std::move(out[i]));
    return std::move(out[0]);
}

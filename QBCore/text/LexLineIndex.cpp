#include "QBCore/text/LexLineIndex.hpp"

#include "QBCore/platform/QBUnicode.hpp"
#include "QBCore/text/QBLineSeparators.hpp"

#include <algorithm>
#include <unordered_map>

void LexLineIndex::reset(std::size_t lineStart) {
    lineStart_ = lineStart;
    lineEnd_ = npos;
    bracketFailFrom_ = npos;
    codeRunsBuilt_ = false;
    codeRuns_.clear();
    parenBase_ = npos;
    depth_.clear();
    suffixMin_.clear();
    pairsBuilt_ = false;
    pairs_.clear();
}

std::size_t LexLineIndex::lineEnd() {
    if (lineEnd_ == npos) lineEnd_ = QBLineSeparators::lineEnd(text_, lineStart_);
    return lineEnd_;
}

// Only the part before an earlier failed start needs searching: nothing lies beyond it.
std::size_t LexLineIndex::bracketClose(std::size_t from) {
    if (bracketFailFrom_ != npos && from >= bracketFailFrom_) return npos;
    const std::size_t limit = std::min(lineEnd(), bracketFailFrom_);
    if (from < limit) {
        std::size_t hit = text_.substr(0, limit).find(']', from);
        if (hit != npos) return hit;
    }
    bracketFailFrom_ = from;
    return npos;
}

std::optional<LexLineIndex::BracketSpan> LexLineIndex::bracketSpan(std::size_t pos) {
    const std::size_t end = lineEnd();
    if (pos + 1 >= end || text_[pos] != '[') return std::nullopt;
    if (text_[pos + 1] == '[') {
        // A wiki link's target holds no ']': "[[a] b]]" is no link.
        std::size_t close = bracketClose(pos + 2);
        if (close != npos && close + 1 < end && text_[close + 1] == ']')
            return BracketSpan{LTokenKind::backLink, pos + 2, close, close + 2};
        return std::nullopt;
    }
    std::size_t close = bracketClose(pos + 1);
    if (close == npos) return std::nullopt;
    if (text_[pos + 1] == '^' && close > pos + 2) return BracketSpan{LTokenKind::footnoteRef, pos + 2, close, close + 1};
    return BracketSpan{LTokenKind::bracket, pos + 1, close, close + 1};
}

std::optional<LexLineIndex::ImageSpan> LexLineIndex::imageSpan(std::size_t pos) {
    const std::size_t end = lineEnd();
    if (pos + 1 >= end || text_[pos] != '!' || text_[pos + 1] != '[') return std::nullopt;
    std::size_t close = bracketClose(pos + 2);
    if (close == npos || close + 1 >= end || text_[close + 1] != '(') return std::nullopt;
    std::size_t paren = parenClose(close + 1);
    if (paren == npos) return std::nullopt;
    return ImageSpan{pos + 2, close, close + 2, paren, paren + 1};
}

void LexLineIndex::buildParenTables(std::size_t from) {
    const std::size_t n = lineEnd() - from;
    parenBase_ = from;
    depth_.assign(n + 1, 0);
    suffixMin_.assign(n + 1, 0);
    std::int32_t d = 0;
    for (std::size_t k = 0; k < n; ++k) {
        depth_[k] = d;
        if (text_[from + k] == '(') ++d;
        else if (text_[from + k] == ')') --d;
    }
    depth_[n] = d;
    suffixMin_[n] = d;
    for (std::size_t k = n; k-- > 0;) suffixMin_[k] = std::min(depth_[k], suffixMin_[k + 1]);
}

// The match of '(' at `open` is the first ')' after which the depth is back to the depth before
// `open`. Once one scan has failed, the tables answer every later failure at once, so a line of
// unclosed parentheses costs linear time, not quadratic.
std::size_t LexLineIndex::parenClose(std::size_t open) {
    const std::size_t end = lineEnd();
    if (open >= end || text_[open] != '(') return npos;
    if (parenBase_ != npos && open >= parenBase_) {
        const std::size_t i = open - parenBase_;
        const std::int32_t before = depth_[i];
        if (suffixMin_[i + 1] > before) return npos;
        for (std::size_t k = i + 1; k < depth_.size(); ++k)
            if (depth_[k] == before) return parenBase_ + k - 1;
        return npos;
    }
    std::int32_t d = 0;
    for (std::size_t p = open; p < end; ++p) {
        if (text_[p] == '(') ++d;
        else if (text_[p] == ')' && --d == 0) return p;
    }
    buildParenTables(open);
    return npos;
}

std::size_t LexLineIndex::runLength(std::size_t pos, char c) {
    const std::size_t end = lineEnd();
    std::size_t p = pos;
    while (p < end && text_[p] == c) ++p;
    return p - pos;
}

void LexLineIndex::buildCodeRuns() {
    codeRunsBuilt_ = true;
    const std::size_t end = lineEnd();
    for (std::size_t p = lineStart_; p < end;) {
        if (text_[p] != '`') {
            ++p;
            continue;
        }
        std::size_t n = runLength(p, '`');
        codeRuns_.push_back({p, n, npos});
        p += n;
    }
    std::unordered_map<std::size_t, std::size_t> nextByLength;
    for (std::size_t i = codeRuns_.size(); i-- > 0;) {
        auto [it, inserted] = nextByLength.try_emplace(codeRuns_[i].length, i);
        if (!inserted) {
            codeRuns_[i].nextSame = it->second;
            it->second = i;
        }
    }
}

std::size_t LexLineIndex::codeClose(std::size_t runStart) {
    if (!codeRunsBuilt_) buildCodeRuns();
    auto it = std::lower_bound(codeRuns_.begin(), codeRuns_.end(), runStart,
                               [](const CodeRun& r, std::size_t pos) { return r.pos < pos; });
    // A position inside a run is no opener; the lexer reaches runs at their first backtick.
    if (it == codeRuns_.end() || it->pos != runStart || it->nextSame == npos) return npos;
    return codeRuns_[it->nextSame].pos;
}

std::vector<DelimiterKind> LexLineIndex::kindsOfRun(char c, std::size_t count) {
    switch (c) {
        case '*':
            if (count == 1) return {DelimiterKind::emphasis};
            if (count == 2) return {DelimiterKind::bold};
            if (count == 3) return {DelimiterKind::bold, DelimiterKind::emphasis};
            return {};
        case '=': return count == 2 ? std::vector{DelimiterKind::highlight} : std::vector<DelimiterKind>{};
        case ':': return count == 2 ? std::vector{DelimiterKind::legacyHighlight} : std::vector<DelimiterKind>{};
        case '~': return count == 2 ? std::vector{DelimiterKind::strikethrough} : std::vector<DelimiterKind>{};
        default: return {};
    }
}

// One walk over the line with a stack per kind is the same as a depth-counting scan from every
// opener (the partner a stack finds is the first closer at depth 0 of that opener's scan), but
// costs one pass per line instead of one per opener.
void LexLineIndex::buildPairs() {
    pairsBuilt_ = true;
    const std::size_t end = lineEnd();
    std::vector<std::size_t> stacks[5];
    char32_t prev = 0xFFFF;  // line start: nothing before, so nothing closes there
    for (std::size_t p = lineStart_; p < end;) {
        const char c = text_[p];
        if (c == '!' || c == '[') {
            if (auto img = c == '!' ? imageSpan(p) : std::nullopt) {
                p = img->end;
                prev = ')';
                continue;
            }
            if (auto br = c == '[' ? bracketSpan(p) : std::nullopt) {
                p = br->end;
                prev = ']';
                continue;
            }
        } else if (c == '(' && prev == ']') {
            std::size_t close = parenClose(p);
            if (close != npos) {
                p = close + 1;
                prev = ')';
                continue;
            }
        } else if (c == '`') {
            std::size_t n = runLength(p, '`');
            std::size_t close = codeClose(p);
            p = close == npos ? p + n : close + n;
            prev = '`';
            continue;
        } else if (c == '*' || c == '=' || c == ':' || c == '~') {
            std::size_t n = runLength(p, c);
            std::size_t after = p + n;
            char32_t next = 0xFFFF;
            if (after < end) {
                std::size_t q = after;
                next = QBUnicode::decode(text_, q);
            }
            const bool canClose = prev != 0xFFFF && !QBUnicode::isWhitespace(prev);
            const bool canOpen = next != 0xFFFF && !QBUnicode::isWhitespace(next);
            for (DelimiterKind k : kindsOfRun(c, n)) {
                auto& stack = stacks[static_cast<int>(k)];
                if (canClose && !stack.empty()) {
                    pairs_[stack.back()].matched = true;
                    stack.pop_back();
                } else if (canOpen) {
                    stack.push_back(pairs_.size());
                    pairs_.push_back({p, k, false});
                }
            }
            p = after;
            prev = static_cast<unsigned char>(c);
            continue;
        }
        prev = QBUnicode::decode(text_, p);
    }
}

bool LexLineIndex::hasCloser(std::size_t pos, DelimiterKind kind) {
    if (!pairsBuilt_) buildPairs();
    auto it = std::lower_bound(pairs_.begin(), pairs_.end(), pos,
                               [](const PairEntry& e, std::size_t p) { return e.pos < p; });
    for (; it != pairs_.end() && it->pos == pos; ++it)
        if (it->kind == kind) return it->matched;
    return false;
}

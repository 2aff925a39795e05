#include "QBCore/text/QBStyleAttributes.hpp"

#include "QBCore/platform/QBUnicode.hpp"
#include "QBCore/text/QBAttributeKey.hpp"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

namespace {

std::vector<StyleKeyRange> rangesWhere(const QBAttributedText& text, std::size_t offset, bool (*wanted)(std::string_view)) {
    std::vector<StyleKeyRange> out;
    for (const auto& run : text.runs)
        for (const auto& [key, value] : run.attributes)
            if (wanted(key)) out.push_back({{run.range.location + offset, run.range.length}, key});
    std::stable_sort(out.begin(), out.end(),
                     [](const StyleKeyRange& a, const StyleKeyRange& b) { return a.range.location < b.range.location; });
    return out;
}

// A word iterator per thread: creating one loads rules, cloning the prototype is cheap.
icu::BreakIterator* wordIterator() {
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) it.reset();
        return it;
    }();
    return iterator.get();
}

bool touches(QBTextRange a, QBTextRange b) { return a.location <= b.end() && b.location <= a.end(); }

}  // namespace

const std::vector<StyleKeyRange>& StyleAttributes::styleRanges() const {
    if (!styleRanges_) styleRanges_ = rangesWhere(attrString, offset, &QBAttributeKey::isStyleKey);
    return *styleRanges_;
}

const std::vector<StyleKeyRange>& StyleAttributes::illegalRanges() const {
    if (!illegalRanges_) illegalRanges_ = rangesWhere(attrString, offset, &QBAttributeKey::isIllegalKey);
    return *illegalRanges_;
}

const std::vector<QBTextRange>& StyleAttributes::wordRanges() const {
    if (wordRanges_) return *wordRanges_;
    std::vector<QBTextRange> words;
    const std::u16string& s = attrString.string;
    if (icu::BreakIterator* it = wordIterator(); it && !s.empty()) {
        const icu::UnicodeString text(false, s.data(), static_cast<int32_t>(s.size()));
        it->setText(text);
        int32_t start = it->first();
        for (int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next())
            if (it->getRuleStatus() >= UBRK_WORD_NONE_LIMIT)
                words.push_back({static_cast<std::size_t>(start) + offset, static_cast<std::size_t>(end - start)});
        it->setText(icu::UnicodeString());  // drop the alias before the string can go away
    }
    wordRanges_ = std::move(words);
    return *wordRanges_;
}

const std::vector<QBTextRange>& StyleAttributes::validWordRanges() const {
    if (validWordRanges_) return *validWordRanges_;
    std::vector<QBTextRange> valid;
    const auto& illegal = illegalRanges();
    for (QBTextRange w : wordRanges())
        if (std::none_of(illegal.begin(), illegal.end(), [&](const StyleKeyRange& r) { return touches(w, r.range); }))
            valid.push_back(w);
    validWordRanges_ = std::move(valid);
    return *validWordRanges_;
}

const std::vector<StyleRangePair>& StyleAttributes::rangePairs() const {
    if (rangePairs_) return *rangePairs_;
    std::vector<StyleRangePair> pairs;
    // Openers wait on one stack per style; a line break empties them, as the lexer's stack is.
    std::vector<std::pair<TextStyle, StyleKeyRange>> open;
    const std::u16string& s = attrString.string;
    std::size_t lineCheck = offset;
    for (const StyleKeyRange& r : styleRanges()) {
        for (; lineCheck < r.range.location && lineCheck - offset < s.size(); ++lineCheck)
            if (QBUnicode::isNewline(s[lineCheck - offset])) open.clear();
        const auto style = styleForKey(r.key);
        if (!style) continue;
        const bool isBegin = r.key == beginKey(*style);
        const bool isEnd = r.key == endKey(*style);
        auto it = std::find_if(open.rbegin(), open.rend(), [&](const auto& o) { return o.first == *style; });
        // Inline code uses one key for both runs: the second run of a style closes the first.
        if (isEnd && it != open.rend()) {
            pairs.push_back({it->second, r});
            open.erase(std::prev(it.base()));
        } else if (isBegin) {
            open.emplace_back(*style, r);
        }
    }
    std::sort(pairs.begin(), pairs.end(), [](const StyleRangePair& a, const StyleRangePair& b) {
        return a.left.range.location < b.left.range.location;
    });
    rangePairs_ = std::move(pairs);
    return *rangePairs_;
}

StyleBoundary StyleAttributes::boundary(const StyleRangePair& pair) {
    const QBTextRange l = pair.left.range, r = pair.right.range;
    return {l, r, {l.end(), r.location >= l.end() ? r.location - l.end() : 0}};
}

std::vector<StyleBoundary> StyleAttributes::boundaries(TextStyle style) const {
    std::vector<StyleBoundary> out;
    for (const auto& p : rangePairs())
        if (styleForKey(p.left.key) == style) out.push_back(boundary(p));
    return out;
}

std::vector<std::pair<TextStyle, StyleBoundary>> StyleAttributes::allBoundaries() const {
    std::vector<std::pair<TextStyle, StyleBoundary>> out;
    for (const auto& p : rangePairs())
        if (auto s = styleForKey(p.left.key)) out.emplace_back(*s, boundary(p));
    return out;
}

const std::vector<StyleAttributeRun>& StyleAttributes::attributeRuns() const {
    if (attributeRuns_) return *attributeRuns_;
    const std::size_t begin = offset, end = offset + attrString.string.size();
    std::vector<std::size_t> cuts{begin, end};
    const auto spans = allBoundaries();
    for (const auto& [style, b] : spans) {
        cuts.push_back(b.span().location);
        cuts.push_back(b.span().end());
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    std::vector<StyleAttributeRun> runs;
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
        if (cuts[i] < begin || cuts[i + 1] > end) continue;
        StyleAttributeRun run{{cuts[i], cuts[i + 1] - cuts[i]}, {}};
        for (const auto& [style, b] : spans)  // spans come outermost first: ordered by opening
            if (b.span().location <= cuts[i] && cuts[i + 1] <= b.span().end()) run.styles.push_back(style);
        if (!runs.empty() && runs.back().styles == run.styles) runs.back().range.length += run.range.length;
        else runs.push_back(std::move(run));
    }
    attributeRuns_ = std::move(runs);
    return *attributeRuns_;
}

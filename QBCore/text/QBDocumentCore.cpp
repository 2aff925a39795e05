// Rows and edits: building the row array from the text, and re-splitting it after an edit.
#include "QBCore/text/QBDocumentCore.hpp"

#include "QBCore/platform/QBUnicode.hpp"

#include <algorithm>

QBDocumentCore::QBDocumentCore(QBTextMutator& m) : mutator(m) {}

std::vector<QBTextRange> QBDocumentCore::lineRanges(std::u16string_view text, std::size_t from, std::size_t to) {
    std::vector<QBTextRange> lines;
    to = std::min(to, text.size());
    std::size_t start = from;
    for (std::size_t i = from; i < to; ++i) {
        const char16_t c = text[i];
        if (c > 0x0D && c != 0x85 && c != 0x2028 && c != 0x2029) continue;
        if (c < 0x0A) continue;
        if (c == u'\r' && i + 1 < to && text[i + 1] == u'\n') ++i;
        lines.push_back({start, i + 1 - start});
        start = i + 1;
    }
    if (start < to) lines.push_back({start, to - start});
    return lines;
}

std::u16string_view QBDocumentCore::rowText(std::size_t index) const {
    if (index >= paragraphs.size()) return {};
    const auto& p = paragraphs[index];
    const auto text = mutator.text();
    if (p.range.end() <= text.size()) return text.substr(p.range.location, p.range.length);
    return p.text ? std::u16string_view(*p.text) : std::u16string_view();
}

std::u16string_view QBDocumentCore::lineText(std::size_t index) const {
    auto text = rowText(index);
    while (!text.empty() && QBUnicode::isNewline(text.back())) text.remove_suffix(1);
    return text;
}

void QBDocumentCore::rebuildParagraphs() {
    paragraphs.clear();
    const auto text = mutator.text();
    const auto lines = lineRanges(text, 0, text.size());
    paragraphs.reserve(lines.size());
    for (const auto& range : lines) paragraphs.push_back(Paragraph::make(range));
    invalidateRowIndexes();
    if (!paragraphs.empty()) reclassify(0, paragraphs.size() - 1);
    else updateChildTaskCounts();
    cacheValid = true;
}

void QBDocumentCore::reset() {
    cacheValid = false;
    parCopy.clear();
    paragraphs.clear();
    paragraphs.push_back(Paragraph::make({0, 0}));
    invalidateRowIndexes();
}

ParagraphChange QBDocumentCore::processEditing(QBTextRange edited, std::ptrdiff_t changeInLength) {
    const auto text = mutator.text();
    const std::size_t newLength = text.size();
    ParagraphChange change{edited, {}};
    const auto oldLength = static_cast<std::ptrdiff_t>(newLength) - changeInLength;
    const bool consistent = !paragraphs.empty() && oldLength >= 0 &&
                            paragraphs.back().range.end() == static_cast<std::size_t>(oldLength) &&
                            edited.end() <= newLength &&
                            static_cast<std::ptrdiff_t>(edited.length) - changeInLength >= 0;
    if (!consistent) {
        // Rows that do not match the text any more cannot be patched: read the text afresh.
        change.oldParagraphs = std::move(paragraphs);
        rebuildParagraphs();
        return change;
    }

    // Rows touched in old coordinates, widened by one row each way: an edit at a row's edge can
    // merge it with its neighbour (a deleted terminator) or turn CR + LF into one terminator.
    const std::size_t n = paragraphs.size();
    auto rowAt = [&](std::size_t position) {
        auto it = std::upper_bound(paragraphs.begin(), paragraphs.end(), position,
                                   [](std::size_t pos, const Paragraph& p) { return pos < p.range.location; });
        return it == paragraphs.begin() ? std::size_t{0} : static_cast<std::size_t>(it - paragraphs.begin()) - 1;
    };
    const std::size_t oldEditEnd = edited.location + (edited.length - changeInLength);
    std::size_t first = rowAt(edited.location);
    std::size_t last = oldEditEnd > edited.location ? rowAt(oldEditEnd - 1) : first;
    if (first > 0) --first;
    if (last + 1 < n) ++last;
    auto newEnd = [&](std::size_t row) {
        return static_cast<std::size_t>(static_cast<std::ptrdiff_t>(paragraphs[row].range.end()) + changeInLength);
    };
    while (first > 0) {
        const std::size_t s = paragraphs[first].range.location;
        if (s > 0 && s < newLength && text[s - 1] == u'\r' && text[s] == u'\n') --first;
        else break;
    }
    while (last + 1 < n) {
        const std::size_t e = newEnd(last);
        if (e > 0 && e < newLength && text[e - 1] == u'\r' && text[e] == u'\n') ++last;
        else break;
    }

    const std::size_t spanStart = paragraphs[first].range.location;
    const auto lines = lineRanges(text, spanStart, newEnd(last));
    const std::size_t oldCount = last - first + 1;
    const std::size_t newCount = lines.size();
    change.oldParagraphs.assign(paragraphs.begin() + first, paragraphs.begin() + last + 1);

    // Unchanged lines at either end of the span keep their records; the rest reuse records in
    // order, so a row being typed in keeps its identity.
    auto sameText = [&](const Paragraph& p, const QBTextRange& line) {
        return p.text && std::u16string_view(*p.text) == text.substr(line.location, line.length);
    };
    std::size_t prefix = 0;
    while (prefix < oldCount && prefix < newCount && sameText(paragraphs[first + prefix], lines[prefix])) ++prefix;
    std::size_t suffix = 0;
    while (suffix < oldCount - prefix && suffix < newCount - prefix &&
           sameText(paragraphs[last - suffix], lines[newCount - 1 - suffix]))
        ++suffix;

    std::vector<Paragraph> rows;
    rows.reserve(newCount);
    for (std::size_t i = 0; i < prefix; ++i) rows.push_back(std::move(paragraphs[first + i]));
    const std::size_t oldMiddle = oldCount - prefix - suffix, newMiddle = newCount - prefix - suffix;
    for (std::size_t i = 0; i < newMiddle; ++i)
        rows.push_back(i < oldMiddle ? std::move(paragraphs[first + prefix + i]) : Paragraph::make({}));
    for (std::size_t i = 0; i < suffix; ++i) rows.push_back(std::move(paragraphs[last - suffix + 1 + i]));
    for (std::size_t i = 0; i < newCount; ++i) rows[i].range = lines[i];

    if (newCount == oldCount) {
        std::move(rows.begin(), rows.end(), paragraphs.begin() + first);
    } else {
        paragraphs.erase(paragraphs.begin() + first, paragraphs.begin() + last + 1);
        paragraphs.insert(paragraphs.begin() + first, std::make_move_iterator(rows.begin()),
                          std::make_move_iterator(rows.end()));
    }
    for (std::size_t i = first + newCount; i < paragraphs.size(); ++i)
        paragraphs[i].range.location =
            static_cast<std::size_t>(static_cast<std::ptrdiff_t>(paragraphs[i].range.location) + changeInLength);

    shiftIndexes(first, last, newCount);
    if (paragraphs.empty()) {
        updateChildTaskCounts();
        return change;
    }
    if (newCount > 0) reclassify(first, first + newCount - 1);
    else reclassify(first > 0 ? first - 1 : 0, std::min(first, paragraphs.size() - 1));
    return change;
}

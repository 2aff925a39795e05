#pragma once
// StyleAttributes: a reader that recovers styled spans, constructs and words from one piece of
// attributed text as the inline renderer marked it. Every range it returns is in document
// coordinates: the text's own offsets plus `offset`, where the text starts in the document.
//
// The lists are computed on first use and cached; a reader is a value over a copy of the text and
// is not meant to be shared between threads.
#include "QBCore/platform/QBTextRange.hpp"
#include "QBCore/text/QBAttributedText.hpp"
#include "QBCore/text/TextStyle.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

struct StyleKeyRange {
    QBTextRange range;
    std::string key;
    friend bool operator==(const StyleKeyRange&, const StyleKeyRange&) = default;
};

// An opening delimiter and the closing delimiter it pairs with.
struct StyleRangePair {
    StyleKeyRange left;
    StyleKeyRange right;
    friend bool operator==(const StyleRangePair&, const StyleRangePair&) = default;
};

struct StyleBoundary {
    QBTextRange leftRange;     // the opening delimiter
    QBTextRange rightRange;    // the closing delimiter
    QBTextRange contentRange;  // what lies between them
    // From the start of the opening delimiter to the end of the closing one.
    QBTextRange span() const { return {leftRange.location, rightRange.end() - leftRange.location}; }
    friend bool operator==(const StyleBoundary&, const StyleBoundary&) = default;
};

// A maximal stretch of text over which the same styles are active (inside a span, delimiters
// included). `styles` lists them outermost first.
struct StyleAttributeRun {
    QBTextRange range;
    std::vector<TextStyle> styles;
    friend bool operator==(const StyleAttributeRun&, const StyleAttributeRun&) = default;
};

class StyleAttributes {
public:
    StyleAttributes(QBAttributedText attrString, std::size_t offset)
        : attrString(std::move(attrString)), offset(offset) {}

    const QBAttributedText attrString;
    const std::size_t offset;

    // Every delimiter carrying a key of the style set, in order of location.
    const std::vector<StyleKeyRange>& styleRanges() const;
    // Every construct carrying a key of the illegal set, in order of location.
    const std::vector<StyleKeyRange>& illegalRanges() const;
    // The words of the text by the Unicode word rules (letters, digits, ideographs; no punctuation).
    const std::vector<QBTextRange>& wordRanges() const;
    // The words that may carry a style: those that neither overlap nor touch an illegal range, so
    // that "#tag", "[[Note]]s" or an address never receive delimiters.
    const std::vector<QBTextRange>& validWordRanges() const;
    // Each opening delimiter with its closing one, ordered by the opening delimiter. Marks that do
    // not pair on their line (text not written by our renderer) are left out.
    const std::vector<StyleRangePair>& rangePairs() const;
    const std::vector<StyleAttributeRun>& attributeRuns() const;

    // The spans of one style as boundaries, in order.
    std::vector<StyleBoundary> boundaries(TextStyle style) const;
    // Every span, whatever its style, with the style it carries.
    std::vector<std::pair<TextStyle, StyleBoundary>> allBoundaries() const;
    static StyleBoundary boundary(const StyleRangePair& pair);

private:
    mutable std::optional<std::vector<StyleKeyRange>> styleRanges_, illegalRanges_;
    mutable std::optional<std::vector<QBTextRange>> wordRanges_, validWordRanges_;
    mutable std::optional<std::vector<StyleRangePair>> rangePairs_;
    mutable std::optional<std::vector<StyleAttributeRun>> attributeRuns_;
};

#pragma once
// A batch of replacements planned against one version of a text, and where its positions go.
//
// A batch is normalised before use: replacements sorted by location, those that start at the same
// place merged into one (their texts in the order given), so that applying them from the last to
// the first never lets one edit disturb another. Overlapping ranges are a planning error.
#include "QBCore/platform/QBTextRange.hpp"

#include <string>
#include <string_view>
#include <vector>

struct QBTextReplacement {
    QBTextRange range;  // in the text the batch was planned against
    std::u16string text;
    friend bool operator==(const QBTextReplacement&, const QBTextReplacement&) = default;
};

namespace QBTextReplacements {

// Sorted and merged as described above; throws std::invalid_argument when two ranges overlap.
std::vector<QBTextReplacement> normalised(std::vector<QBTextReplacement> batch);

// The text after the whole (normalised) batch.
std::u16string applied(std::u16string_view text, const std::vector<QBTextReplacement>& batch);

// Where position `p` of the old text lies in the new one. Text inserted exactly at `p` ends up
// before the mapped position when `afterInsertions`, after it otherwise; a position inside a
// replaced range maps to the end of its replacement when `afterInsertions`, else to its start.
std::size_t mapPosition(const std::vector<QBTextReplacement>& batch, std::size_t p, bool afterInsertions);

}  // namespace QBTextReplacements

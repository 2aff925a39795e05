#include "QBCore/text/QBTextReplacement.hpp"

#include <algorithm>
#include <stdexcept>

namespace QBTextReplacements {

std::vector<QBTextReplacement> normalised(std::vector<QBTextReplacement> batch) {
    std::stable_sort(batch.begin(), batch.end(), [](const QBTextReplacement& a, const QBTextReplacement& b) {
        return a.range.location < b.range.location;
    });
    std::vector<QBTextReplacement> out;
    for (auto& r : batch) {
        if (!out.empty() && r.range.location == out.back().range.location) {
            auto& last = out.back();
            last.range.length = std::max(last.range.length, r.range.length);
            last.text += r.text;
            continue;
        }
        if (!out.empty() && r.range.location < out.back().range.end())
            throw std::invalid_argument("QBTextReplacements: overlapping replacements");
        out.push_back(std::move(r));
    }
    return out;
}

std::u16string applied(std::u16string_view text, const std::vector<QBTextReplacement>& batch) {
    std::u16string out(text);
    for (auto it = batch.rbegin(); it != batch.rend(); ++it) {
        if (it->range.end() > out.size()) throw std::out_of_range("QBTextReplacements: range past the end of the text");
        out.replace(it->range.location, it->range.length, it->text);
    }
    return out;
}

std::size_t mapPosition(const std::vector<QBTextReplacement>& batch, std::size_t p, bool afterInsertions) {
    std::ptrdiff_t shift = 0;
    for (const auto& r : batch) {
        const std::ptrdiff_t delta = static_cast<std::ptrdiff_t>(r.text.size()) - static_cast<std::ptrdiff_t>(r.range.length);
        if (r.range.end() < p || (r.range.end() == p && (r.range.length > 0 || afterInsertions))) {
            shift += delta;
            continue;
        }
        if (r.range.location < p && p < r.range.end())
            return static_cast<std::size_t>(static_cast<std::ptrdiff_t>(r.range.location) + shift) +
                   (afterInsertions ? r.text.size() : 0);
        break;
    }
    return static_cast<std::size_t>(static_cast<std::ptrdiff_t>(p) + shift);
}

}  // namespace QBTextReplacements

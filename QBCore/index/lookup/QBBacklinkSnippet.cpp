#include "QBCore/index/lookup/QBBacklinkSnippet.hpp"

#include "QBCore/platform/QBUnicode.hpp"

#include <algorithm>
#include <vector>

namespace {
constexpr std::string_view kEllipsis = "…";

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Byte range of the link to show: the one naming `reference`, else the first; {npos, npos} for none.
std::pair<std::size_t, std::size_t> findLink(std::string_view line, std::string_view reference) {
    std::pair<std::size_t, std::size_t> first{std::string_view::npos, std::string_view::npos};
    for (std::size_t open = line.find("[["); open != std::string_view::npos; open = line.find("[[", open + 2)) {
        const std::size_t close = line.find("]]", open + 2);
        const std::size_t end = close == std::string_view::npos ? line.size() : close + 2;
        if (first.first == std::string_view::npos) first = {open, end};
        if (close != std::string_view::npos && QBUnicode::trimmed(line.substr(open + 2, close - open - 2)) == reference)
            return {open, end};
        if (close == std::string_view::npos) break;
    }
    return first;
}
}  // namespace

QBBacklinkSnippet::Snippet QBBacklinkSnippet::make(std::string_view line, std::string_view reference, std::size_t width) {
    while (!line.empty() && isBlank(line.front())) line.remove_prefix(1);
    while (!line.empty() && isBlank(line.back())) line.remove_suffix(1);

    std::vector<std::size_t> starts;  // byte offset of each scalar, then the end
    for (std::size_t pos = 0; pos < line.size();) {
        starts.push_back(pos);
        QBUnicode::decode(line, pos);
    }
    const std::size_t count = starts.size();
    starts.push_back(line.size());
    const auto scalarAt = [&](std::size_t byte) {
        return static_cast<std::size_t>(std::lower_bound(starts.begin(), starts.end(), byte) - starts.begin());
    };

    const auto [linkStart, linkEnd] = findLink(line, reference);
    const bool hasLink = linkStart != std::string_view::npos;
    std::size_t first = 0, last = count;  // the scalars shown
    if (count > width) {
        const std::size_t li = hasLink ? scalarAt(linkStart) : 0, lj = hasLink ? scalarAt(linkEnd) : 0;
        if (lj - li >= width) {
            first = li;
        } else {
            const std::size_t before = (width - (lj - li)) / 2;
            first = li - std::min(li, before);
            first = std::min(first, count - width);
        }
        last = first + width;
    }

    Snippet s;
    const std::size_t from = starts[first], to = starts[last];
    if (first > 0) s.text += kEllipsis;
    const std::size_t prefix = s.text.size();
    s.text += line.substr(from, to - from);
    if (last < count) s.text += kEllipsis;
    if (hasLink) {
        const std::size_t a = std::clamp(linkStart, from, to), b = std::clamp(linkEnd, from, to);
        s.linkOffset = prefix + (a - from);
        s.linkLength = b - a;
    }
    return s;
}

std::string QBBacklinkSnippet::highlighted(const Snippet& s, std::string_view before, std::string_view after) {
    if (s.linkLength == 0) return s.text;
    std::string out = s.text.substr(0, s.linkOffset);
    out += before;
    out += s.text.substr(s.linkOffset, s.linkLength);
    out += after;
    out += s.text.substr(s.linkOffset + s.linkLength);
    return out;
}

#pragma once
// The part of a linking line that a backlinks list shows: about `width` characters around the
// link, so the link is in view however long the paragraph. Cuts fall between Unicode scalars,
// never inside one, and each cut end is marked with "…". The line's indentation and trailing
// white space are left out; the link itself is located so that a caller can highlight it.
#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

namespace QBBacklinkSnippet {

struct Snippet {
    std::string text;
    std::size_t linkOffset = 0;  // bytes into `text`
    std::size_t linkLength = 0;  // bytes; 0 when the line holds no link
};

constexpr std::size_t kWidth = 100;
constexpr std::size_t kWholeLine = std::numeric_limits<std::size_t>::max();

// Centres on the first "[[…]]" whose trimmed text is `reference`, else on the first link of the
// line. A link longer than `width` is shown from its start. `width` counts scalars, without the
// "…" marks; kWholeLine keeps the line whole.
Snippet make(std::string_view line, std::string_view reference, std::size_t width = kWidth);

// The snippet's text with the link between `before` and `after` (terminal attributes, say).
std::string highlighted(const Snippet& snippet, std::string_view before, std::string_view after);

}  // namespace QBBacklinkSnippet

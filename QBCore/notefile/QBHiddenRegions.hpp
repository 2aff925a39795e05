#pragma once
// Hidden regions: the part of a note between a line "<!--qb:noindex-->" and a line
// "<!--/qb:noindex-->" (each trimmed of spaces and tabs) is never indexed — no tags, tasks, links
// or dates come from it. A region left open runs to the end of the body.
#include <optional>
#include <string>
#include <string_view>

namespace QBHiddenRegions {

inline constexpr std::string_view kOpen = "<!--qb:noindex-->";
inline constexpr std::string_view kClose = "<!--/qb:noindex-->";

// The body with every line of every hidden region (its opening and closing lines included)
// blanked to spaces, one space per byte, line breaks kept: every byte offset and line index of
// the masked text is the same as in the body, so token positions found in it address the body.
// Nothing when the body does not contain the opening marker at all (the common case costs one
// substring search).
std::optional<std::string> masked(std::string_view body);

}  // namespace QBHiddenRegions

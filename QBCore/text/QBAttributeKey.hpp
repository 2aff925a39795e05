#pragma once
// The attribute keys the inline renderer writes into the editor's attributed text, and the two
// sets readers sort them into. The style set marks delimiter characters (what Clear Formatting
// removes); the illegal set marks constructs whose words never take a style.
#include <array>
#include <string_view>

namespace QBAttributeKey {

inline constexpr std::string_view beginBold = "beginBold";
inline constexpr std::string_view endBold = "endBold";
inline constexpr std::string_view beginItalic = "beginItalic";
inline constexpr std::string_view endItalic = "endItalic";
inline constexpr std::string_view beginStrikethrough = "beginStrikethrough";
inline constexpr std::string_view endStrikethrough = "endStrikethrough";
inline constexpr std::string_view beginHighlight = "beginHighlight";
inline constexpr std::string_view endHighlight = "endHighlight";
inline constexpr std::string_view beginLegacyHighlight = "beginLegacyHighlight";
inline constexpr std::string_view endLegacyHighlight = "endLegacyHighlight";
inline constexpr std::string_view inlineCode = "inlineCode";  // the backtick runs of a code span

inline constexpr std::string_view qbTag = "qbTag";
inline constexpr std::string_view qbURL = "qbURL";  // a link target, parentheses included
inline constexpr std::string_view qbBacklink = "qbBacklink";
inline constexpr std::string_view qbInlineCode = "qbInlineCode";  // the whole code span
inline constexpr std::string_view qbImage = "qbImage";
inline constexpr std::string_view qbTaskMeta = "qbTaskMeta";
inline constexpr std::string_view qbDateRef = "qbDateRef";
inline constexpr std::string_view qbAdmonition = "qbAdmonition";
inline constexpr std::string_view NSLink = "NSLink";  // a bare address the platform would link

inline constexpr std::array<std::string_view, 11> styleSet = {
    beginBold,      endBold,      beginItalic,          endItalic,          beginStrikethrough, endStrikethrough,
    beginHighlight, endHighlight, beginLegacyHighlight, endLegacyHighlight, inlineCode};

inline constexpr std::array<std::string_view, 9> illegalSet = {qbTag,      qbURL,     qbBacklink,   qbInlineCode, qbImage,
                                                              qbTaskMeta, qbDateRef, qbAdmonition, NSLink};

inline bool isStyleKey(std::string_view key) {
    for (auto k : styleSet)
        if (k == key) return true;
    return false;
}

inline bool isIllegalKey(std::string_view key) {
    for (auto k : illegalSet)
        if (k == key) return true;
    return false;
}

}  // namespace QBAttributeKey

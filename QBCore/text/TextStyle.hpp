#pragma once
// The inline styles an editor command can toggle, each written in the note as a pair of markdown
// delimiters around the styled text. The renderer marks each delimiter with an attribute key
// (QBAttributeKey) so that readers can find styled spans without lexing again.
#include <cstdint>
#include <optional>
#include <string_view>

enum class TextStyle : std::uint8_t { bold, italic, strikethrough, highlight, inlineCode, legacyHighlight };

inline constexpr TextStyle kAllTextStyles[] = {TextStyle::bold,      TextStyle::italic,     TextStyle::strikethrough,
                                               TextStyle::highlight, TextStyle::inlineCode, TextStyle::legacyHighlight};

// The raw value: the case name ("bold", "inlineCode", ...).
std::string_view caseName(TextStyle style);
std::optional<TextStyle> textStyleNamed(std::string_view name);

// The markdown delimiter written on both sides: "**", "*", "~~", "==", "`", "::".
std::u16string_view delimiter(TextStyle style);

// The attribute keys the renderer puts on the opening and closing delimiters. Inline code marks
// both of its backtick runs with the one key "inlineCode".
std::string_view beginKey(TextStyle style);
std::string_view endKey(TextStyle style);
// The style whose opening or closing key `key` is, if any.
std::optional<TextStyle> styleForKey(std::string_view key);

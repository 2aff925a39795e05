#pragma once
// The one reader and writer of multi-select values: a list of options kept in a single front
// matter value, either comma separated (a, b, c) or as a bracketed flow list ([a, "b, c"]) that
// other tools read as a YAML sequence. All functions are pure.
//
// Flow items are quoted only when a YAML reader would otherwise take them for something else
// (a number, a boolean, a nested list, a comment); quoting is double quotes with backslash
// escapes, and single-quoted items ('it''s') are read too. White space around an item is not
// part of it, except inside quotes.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct QBMultiSelectValue {
    enum class Form { comma, flow };

    // The text, trimmed, has at least 2 characters, begins with "[" and ends with "]".
    static bool isFlowForm(std::string_view text);
    // flow when isFlowForm, else comma (also for an absent or blank value).
    static Form form(std::optional<std::string_view> text);
    static std::vector<std::string> parse(std::string_view text);
    // The item, trimmed and lower-cased, equals one of the parsed items lower-cased.
    static bool contains(std::string_view text, std::string_view item);
    // Items trimmed, empty ones dropped; none when nothing is left (the property goes away).
    static std::optional<std::string> format(const std::vector<std::string>& items, Form form);
    // The parsed items joined with ", ".
    static std::string normalize(std::string_view text);
    static std::string quoteItem(std::string_view item);
};

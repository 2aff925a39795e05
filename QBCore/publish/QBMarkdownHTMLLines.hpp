#pragma once
// Line tests the markdown passes share. Internal to QBCore/publish.
#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

namespace QBMarkdownHTMLLines {

inline std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

inline bool isBlank(std::string_view s) { return trimmed(s).empty(); }

inline bool isFence(std::string_view line) { return trimmed(line).substr(0, 3) == "```"; }

// "- ", "* ", "+ " or digits then ". " (a CommonMark ordered item; "1 apple. More" is text).
inline bool isListItem(std::string_view trimmedLine, bool plus = true) {
    const std::string_view t = trimmedLine;
    if (t.size() >= 2 && t[1] == ' ' && (t[0] == '-' || t[0] == '*' || (plus && t[0] == '+'))) return true;
    std::size_t i = 0;
    while (i < t.size() && i < 9 && t[i] >= '0' && t[i] <= '9') ++i;
    return i > 0 && i + 1 < t.size() && t[i] == '.' && t[i + 1] == ' ';
}

// Calls f(begin, end) with each line of `text` (end excludes the line feed), in order. A final
// line feed ends the last line; it does not start an empty one.
template <class F>
void forEachLine(std::string_view text, F&& f) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        if (nl == std::string_view::npos) nl = text.size();
        f(pos, nl);
        pos = nl + 1;
    }
}

// Byte ranges [begin, end) of the inline code spans of one line: a backtick run closed by the
// next run of the same length. An unclosed run is text.
inline std::vector<std::pair<std::size_t, std::size_t>> codeSpans(std::string_view line) {
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    if (line.find('`') == std::string_view::npos) return spans;
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] != '`') {
            ++i;
            continue;
        }
        std::size_t n = 0;
        while (i + n < line.size() && line[i + n] == '`') ++n;
        std::size_t j = i + n;
        bool closed = false;
        while (j < line.size()) {
            if (line[j] != '`') {
                ++j;
                continue;
            }
            std::size_t m = 0;
            while (j + m < line.size() && line[j + m] == '`') ++m;
            if (m == n) {
                spans.emplace_back(i, j + m);
                i = j + m;
                closed = true;
                break;
            }
            j += m;
        }
        if (!closed) i += n;
    }
    return spans;
}

inline bool inSpans(const std::vector<std::pair<std::size_t, std::size_t>>& spans, std::size_t pos) {
    for (const auto& [b, e] : spans)
        if (pos >= b && pos < e) return true;
    return false;
}

}  // namespace QBMarkdownHTMLLines

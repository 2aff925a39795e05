#pragma once
// Line breaks of note text as the front matter readers see them: LF, VT, FF, CR, NEL, LS and PS
// each end a line, and CR LF together is a single break (a file saved on another system must not
// read back with a blank line after every row). Works on bytes, so it never fails on text that is
// not valid UTF-8; the multi-byte breaks are matched by their UTF-8 encodings.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace QBLineBreaks {

struct Line {
    std::size_t start = 0;  // first byte of the line
    std::size_t end = 0;    // one past its last byte, before the break
    std::size_t next = 0;   // first byte after the break (== end for the last line)
};

// Length in bytes of the break starting at `pos`, or 0 when none starts there.
inline std::size_t breakLength(std::string_view text, std::size_t pos) {
    const auto c = static_cast<unsigned char>(text[pos]);
    if (c == '\n' || c == 0x0B || c == 0x0C) return 1;
    if (c == '\r') return pos + 1 < text.size() && text[pos + 1] == '\n' ? 2 : 1;
    if (c == 0xC2 && pos + 1 < text.size() && static_cast<unsigned char>(text[pos + 1]) == 0x85) return 2;
    if (c == 0xE2 && pos + 2 < text.size() && static_cast<unsigned char>(text[pos + 1]) == 0x80 &&
        (static_cast<unsigned char>(text[pos + 2]) == 0xA8 || static_cast<unsigned char>(text[pos + 2]) == 0xA9))
        return 3;
    return 0;
}

// The line starting at `from` (which must be <= text.size()).
inline Line lineAt(std::string_view text, std::size_t from) {
    for (std::size_t i = from; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Every break starts with one of these bytes; skip the rest quickly.
        if (c != '\n' && c != '\r' && c != 0x0B && c != 0x0C && c != 0xC2 && c != 0xE2) continue;
        if (std::size_t n = breakLength(text, i)) return {from, i, i + n};
    }
    return {from, text.size(), text.size()};
}

// All lines; an empty text is one empty line, and a text ending in a break ends with an empty line.
inline std::vector<Line> split(std::string_view text) {
    std::vector<Line> lines;
    std::size_t pos = 0;
    for (;;) {
        Line l = lineAt(text, pos);
        lines.push_back(l);
        if (l.next == l.end) break;
        pos = l.next;
    }
    return lines;
}

// The lines of `text` joined by single line feeds.
inline std::string joinedWithLineFeeds(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    for (;;) {
        Line l = lineAt(text, pos);
        out.append(text.substr(l.start, l.end - l.start));
        if (l.next == l.end) break;
        out.push_back('\n');
        pos = l.next;
    }
    return out;
}

inline bool isSpaceOrTab(char c) { return c == ' ' || c == '\t'; }

inline std::string_view trimSpacesAndTabs(std::string_view s) {
    while (!s.empty() && isSpaceOrTab(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpaceOrTab(s.back())) s.remove_suffix(1);
    return s;
}

// A leading U+FEFF is an encoding artefact, not text.
inline std::string_view withoutByteOrderMark(std::string_view text) {
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    return text;
}

}  // namespace QBLineBreaks

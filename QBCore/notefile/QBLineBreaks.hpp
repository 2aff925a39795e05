#pragma once
// Line breaks of note text as the front matter readers see them: LF, VT, FF, CR, NEL, LS and PS
// each end a line, and CR LF together is a single break (a file saved on another system must not
// read back with a blank line after every row). Works on bytes, so it never fails on text that is
// not valid UTF-8; the multi-byte breaks are matched by their UTF-8 encodings.
#include <cstddef>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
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

// The first byte at or after `from` that may start a break: LF, VT, FF, CR, or the lead bytes of
// NEL (C2) and LS/PS (E2). Sixteen bytes at a time where the processor allows, since a long
// note's lines are found by scanning every byte of it.
inline std::size_t nextBreakCandidate(std::string_view text, std::size_t from) {
#if defined(__SSE2__)
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const __m128i controlTop = _mm_set1_epi8(0x0D);
    const __m128i nel = _mm_set1_epi8(static_cast<char>(0xC2));
    const __m128i lsps = _mm_set1_epi8(static_cast<char>(0xE2));
    std::size_t i = from;
    for (; i + 16 <= text.size(); i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        // Bytes up to 0x0D: a tab (or another control) is a false hit the caller rules out.
        const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(x, controlTop), x);
        const __m128i lead = _mm_or_si128(_mm_cmpeq_epi8(x, nel), _mm_cmpeq_epi8(x, lsps));
        if (const int mask = _mm_movemask_epi8(_mm_or_si128(low, lead))) return i + static_cast<std::size_t>(__builtin_ctz(mask));
    }
    from = i;
#endif
    for (std::size_t i = from; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n' || c == '\r' || c == 0x0B || c == 0x0C || c == 0xC2 || c == 0xE2) return i;
    }
    return text.size();
}

// The line starting at `from` (which must be <= text.size()).
inline Line lineAt(std::string_view text, std::size_t from) {
    for (std::size_t i = nextBreakCandidate(text, from); i < text.size(); i = nextBreakCandidate(text, i + 1)) {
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

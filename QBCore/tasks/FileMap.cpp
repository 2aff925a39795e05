#include "QBCore/tasks/FileMap.hpp"

#include "QBCore/notefile/QBLineBreaks.hpp"

#include <algorithm>
#include <charconv>
#include <climits>

namespace {

using QBLineBreaks::trimSpacesAndTabs;

bool beginsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

std::optional<int> lineIndexValue(std::string_view s) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty() || s.front() == '+') return std::nullopt;
    long long v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || v < INT_MIN || v > INT_MAX) return std::nullopt;
    return static_cast<int>(v);
}

std::vector<std::string_view> splitOn(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t at = s.find(sep, pos);
        if (at == std::string_view::npos) break;
        parts.push_back(s.substr(pos, at - pos));
        pos = at + 1;
    }
    parts.push_back(s.substr(pos));
    return parts;
}

// The value after `key` on a front matter line (trimmed), when the line holds that key.
std::optional<std::string_view> valueOf(std::string_view line, std::string_view key) {
    if (!beginsWith(line, key)) return std::nullopt;
    return trimSpacesAndTabs(line.substr(key.size()));
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// How often `c` occurs, for sizing vectors ahead: find() scans with the library's wide loads,
// where a byte-by-byte count takes longer than the parse it sizes.
std::size_t occurrences(std::string_view s, char c) {
    std::size_t n = 0;
    for (std::size_t at = s.find(c); at != std::string_view::npos; at = s.find(c, at + 1)) ++n;
    return n;
}

}  // namespace

std::vector<TaskEntry> FileMap::parseEntries(std::string_view value) {
    // Cut in place: a long note's line holds thousands of entries.
    std::vector<TaskEntry> out;
    out.reserve(occurrences(value, ',') + 1);
    auto cut = [](std::string_view& rest, char sep) {
        const std::size_t at = rest.find(sep);
        const std::string_view head = rest.substr(0, at);
        rest = at == std::string_view::npos ? std::string_view() : rest.substr(at + 1);
        return std::pair{head, at != std::string_view::npos};
    };
    // An empty piece has no ':' and is dropped, so the loop may stop when nothing is left.
    for (std::string_view pieces = value; !pieces.empty();) {
        std::string_view parts = trimSpacesAndTabs(cut(pieces, ',').first);
        const auto [first, hasSecond] = cut(parts, ':');
        if (hasSecond) {
            const auto [second, hasThird] = cut(parts, ':');
            const auto index = lineIndexValue(first);
            const auto id = QBUUID::parse(second);
            if (index && id) {
                TaskEntry e{*index, *id, std::nullopt};
                if (hasThird && !parts.empty()) e.hash = std::string(parts);
                out.push_back(std::move(e));
            }
        }
    }
    return out;
}

std::vector<int> FileMap::parseFolds(std::string_view value) {
    std::vector<int> out;
    for (auto piece : splitOn(value, ','))
        if (auto n = lineIndexValue(trimSpacesAndTabs(piece))) out.push_back(*n);
    return out;
}

std::string FileMap::entriesValue(const std::vector<TaskEntry>& entries) {
    std::string out;
    for (const auto& e : entries) {
        if (!out.empty()) out += ',';
        out += std::to_string(e.paragraphIndex) + ':' + e.id.string();
        if (e.hash && !e.hash->empty()) out += ':' + *e.hash;
    }
    return out;
}

std::string FileMap::foldsValue(const std::vector<int>& folds) {
    std::string out;
    for (int f : folds) {
        if (!out.empty()) out += ',';
        out += std::to_string(f);
    }
    return out;
}

FileMap FileMap::build(std::string_view text) {
    FileMap map;
    const std::size_t feeds = occurrences(text, '\n') + 1;
    map.lines.reserve(feeds);
    map.terminators.reserve(feeds);
    std::size_t pos = 0;
    for (;;) {
        const QBLineBreaks::Line l = QBLineBreaks::lineAt(text, pos);
        map.lines.emplace_back(text.substr(l.start, l.end - l.start));
        map.terminators.emplace_back(text.substr(l.end, l.next - l.end));
        if (l.next == l.end) break;
        pos = l.next;
    }
    // A text ending in a break ends with an empty line, as the reader's rows do.

    const int count = static_cast<int>(map.lines.size());
    std::string_view first = map.lines.front();
    if (beginsWith(first, kByteOrderMark)) first.remove_prefix(kByteOrderMark.size());
    int close = -1;
    if (trimSpacesAndTabs(first) == "---")
        for (int i = 1; i < count; ++i)
            if (trimSpacesAndTabs(map.lines[i]) == "---") {
                close = i;
                break;
            }
    if (close < 0) return map;  // no front matter (or one never closed, which the reader takes for body)

    for (int i = 1; i < close; ++i) {
        const std::string_view line = trimSpacesAndTabs(map.lines[i]);
        if (auto v = valueOf(line, "id:")) {
            if (auto id = QBUUID::parse(*v)) map.noteID = *id;
        } else if (auto v = valueOf(line, "qb-folded:"); v || (v = valueOf(line, "folded:"))) {
            map.foldedIndices = parseFolds(*v);
            map.qbFoldedLine = i;
        } else if (auto v = valueOf(line, "qb-tasks:"); v || (v = valueOf(line, "tasks:"))) {
            map.entries = parseEntries(*v);
            map.qbTasksLine = i;
        } else if (beginsWith(line, "qb-tag-rank:")) {
            // Its indented lines are tag ranks, never keys of their own.
            while (i + 1 < close && !map.lines[i + 1].empty() && QBLineBreaks::isSpaceOrTab(map.lines[i + 1].front())) ++i;
        }
    }
    // The reader drops the empty lines between the block and the body's first row.
    map.bodyStart = close + 1;
    while (map.bodyStart < count - 1 && map.lines[map.bodyStart].empty()) ++map.bodyStart;
    return map;
}

std::optional<int> FileMap::lineOfRow(int row) const {
    if (row < 0 || row >= bodyRowCount()) return std::nullopt;
    return bodyStart + row;
}

void FileMap::insertRow(int row, std::string text, std::string terminator) {
    const int at = bodyStart + row;
    lines.insert(lines.begin() + at, std::move(text));
    terminators.insert(terminators.begin() + at, std::move(terminator));
    for (auto& e : entries)
        if (e.paragraphIndex >= row) {
            ++e.paragraphIndex;
            frontMatterDirty = true;
        }
    for (auto& f : foldedIndices)
        if (f >= row) {
            ++f;
            frontMatterDirty = true;
        }
}

void FileMap::removeRow(int row) {
    const int at = bodyStart + row;
    // The last line has no break of its own to lose: the line before it gives up its break.
    if (at == static_cast<int>(lines.size()) - 1 && at > 0) terminators[at - 1] = terminators[at];
    lines.erase(lines.begin() + at);
    terminators.erase(terminators.begin() + at);
    const auto before = entries.size() + foldedIndices.size();
    std::erase_if(entries, [&](const TaskEntry& e) { return e.paragraphIndex == row; });
    std::erase(foldedIndices, row);
    if (entries.size() + foldedIndices.size() != before) frontMatterDirty = true;
    for (auto& e : entries)
        if (e.paragraphIndex > row) {
            --e.paragraphIndex;
            frontMatterDirty = true;
        }
    for (auto& f : foldedIndices)
        if (f > row) {
            --f;
            frontMatterDirty = true;
        }
}

std::string FileMap::joined() const {
    // Keeps the line's own indentation and key spelling up to the colon's value.
    auto rewritten = [&](int i, std::string_view value) {
        const std::string& line = lines[i];
        const std::size_t keyStart = line.find_first_not_of(" \t");
        const std::size_t colon = line.find(':', keyStart);
        return line.substr(0, colon + 1) + (value.empty() ? "" : " ") + std::string(value);
    };
    std::string out;
    std::size_t size = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) size += lines[i].size() + terminators[i].size();
    out.reserve(size + 64);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int n = static_cast<int>(i);
        if (frontMatterDirty && qbTasksLine == n) out += rewritten(n, entriesValue(entries));
        else if (frontMatterDirty && qbFoldedLine == n) out += rewritten(n, foldsValue(foldedIndices));
        else out += lines[i];
        out += terminators[i];
    }
    return out;
}

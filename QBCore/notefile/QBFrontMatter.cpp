#include "QBCore/notefile/QBFrontMatter.hpp"

#include "QBCore/notefile/QBIndentNormalizer.hpp"
#include "QBCore/notefile/QBLineBreaks.hpp"
#include "QBCore/notefile/QBSyncError.hpp"
#include "QBCore/notefile/QBTaskHash.hpp"
#include "QBCore/platform/QBISO8601.hpp"
#include "QBCore/platform/QBUnicode.hpp"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>
#include <set>

using namespace std::chrono;
using QBLineBreaks::trimSpacesAndTabs;

namespace {

constexpr std::string_view kDelimiter = "---";

std::optional<int> parseDecimal(std::string_view s) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty() || s.front() == '+') return std::nullopt;
    long long v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || v < INT_MIN || v > INT_MAX) return std::nullopt;
    return static_cast<int>(v);
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }


std::vector<std::string_view> splitAt(std::string_view s, char sep, std::size_t maxParts = SIZE_MAX) {
    std::vector<std::string_view> parts;
    std::size_t pos = 0;
    while (parts.size() + 1 < maxParts) {
        std::size_t at = s.find(sep, pos);
        if (at == std::string_view::npos) break;
        parts.push_back(s.substr(pos, at - pos));
        pos = at + 1;
    }
    parts.push_back(s.substr(pos));
    return parts;
}

std::vector<int> parseFolded(std::string_view value) {
    std::vector<int> out;
    for (auto piece : splitAt(value, ','))
        if (auto n = parseDecimal(trimSpacesAndTabs(piece))) out.push_back(*n);
    return out;
}

std::vector<TaskEntry> parseTasks(std::string_view value) {
    std::vector<TaskEntry> out;
    for (auto piece : splitAt(value, ',')) {
        auto parts = splitAt(trimSpacesAndTabs(piece), ':', 3);
        if (parts.size() < 2) continue;
        auto index = parseDecimal(parts[0]);
        auto id = QBUUID::parse(parts[1]);
        if (!index || !id) continue;
        TaskEntry e{*index, *id, std::nullopt};
        if (parts.size() == 3 && !parts[2].empty()) e.hash = std::string(parts[2]);
        out.push_back(std::move(e));
    }
    return out;
}

// Everything the walk over the block found; the strict reader then insists on id and created.
struct Fields {
    SalvagedFields s;
    std::optional<std::string> title;
};

struct Block {
    std::vector<QBLineBreaks::Line> lines;
    std::size_t close = 0;  // index of the closing delimiter line
};

std::string_view lineText(std::string_view text, const QBLineBreaks::Line& l) { return text.substr(l.start, l.end - l.start); }

// The lines up to and including the closing delimiter; nothing when the text does not open with
// a delimiter line or never closes the block.
std::optional<Block> findBlock(std::string_view text) {
    Block b;
    std::size_t pos = 0;
    for (;;) {
        QBLineBreaks::Line l = QBLineBreaks::lineAt(text, pos);
        b.lines.push_back(l);
        const bool delimiter = trimSpacesAndTabs(lineText(text, l)) == kDelimiter;
        if (b.lines.size() == 1 && !delimiter) return std::nullopt;
        if (b.lines.size() > 1 && delimiter) {
            b.close = b.lines.size() - 1;
            return b;
        }
        if (l.next == l.end) return std::nullopt;
        pos = l.next;
    }
}

Fields walk(std::string_view text, const Block& block) {
    Fields f;
    SalvagedFields& s = f.s;
    for (std::size_t i = 1; i < block.close; ++i) {
        const std::string_view line = trimSpacesAndTabs(lineText(text, block.lines[i]));
        if (line.empty()) continue;
        auto valueAfter = [&](std::string_view prefix) -> std::optional<std::string_view> {
            if (!startsWith(line, prefix)) return std::nullopt;
            return trimSpacesAndTabs(line.substr(prefix.size()));
        };
        auto anyOf = [&](std::string_view a, std::string_view b) { auto v = valueAfter(a); return v ? v : valueAfter(b); };
        if (auto v = valueAfter("id:")) {
            if (auto id = QBUUID::parse(*v)) s.id = *id;
        } else if (auto v = valueAfter("created:")) {
            if (auto at = QBISO8601::parse(*v)) s.created = *at;
        } else if (auto v = valueAfter("title:")) {
            if (!v->empty()) f.title = std::string(*v);
        } else if (auto v = anyOf("qb-folded:", "folded:")) {
            s.foldedIndices = parseFolded(*v);
        } else if (auto v = anyOf("qb-cursor:", "cursor:")) {
            s.cursorIndex = parseDecimal(*v).value_or(0);
        } else if (auto v = anyOf("qb-daily:", "daily:")) {
            if (auto day = QBFrontMatter::parseDailyDate(*v)) s.dailyDate = *day;
        } else if (auto v = anyOf("qb-tasks:", "tasks:")) {
            s.taskEntries = parseTasks(*v);
        } else if (auto v = valueAfter("qb-name-locked:")) {
            s.nameLocked = QBUnicode::asciiLower(*v) == "true";
        } else if (auto v = valueAfter("qb-favourite:")) {
            s.isFavourite = QBUnicode::asciiLower(*v) == "true";
        } else if (auto v = valueAfter("qb-archived:")) {
            s.isArchived = QBUnicode::asciiLower(*v) == "true";
        } else if (auto v = valueAfter("qb-book:")) {
            s.isBook = QBUnicode::asciiLower(*v) == "true";
        } else if (auto v = anyOf("qb-hash:", "hash:")) {
            if (!v->empty()) s.contentHash = std::string(*v);
        } else if (startsWith(line, "qb-tag-rank:")) {
            // Its entries are the indented lines that follow.
            std::size_t k = i + 1;
            for (; k < block.close; ++k) {
                const std::string_view raw = lineText(text, block.lines[k]);
                if (raw.empty() || !QBLineBreaks::isSpaceOrTab(raw.front())) break;
                const std::string_view entry = trimSpacesAndTabs(raw);
                const std::size_t colon = entry.find(':');
                if (colon == std::string_view::npos) continue;
                auto tag = trimSpacesAndTabs(entry.substr(0, colon)), rank = trimSpacesAndTabs(entry.substr(colon + 1));
                if (!tag.empty() && !rank.empty()) s.tagRanks[std::string(tag)] = std::string(rank);
            }
            i = k - 1;
        } else {
            const std::size_t colon = line.find(':');
            if (colon == std::string_view::npos) continue;
            auto key = trimSpacesAndTabs(line.substr(0, colon)), value = trimSpacesAndTabs(line.substr(colon + 1));
            if (key.empty() || value.empty() || key == "id" || key == "created" || key == "title" || startsWith(key, "qb-"))
                continue;
            s.userProperties[std::string(key)] = std::string(value);
        }
    }
    // Older notes said archived and book this way; the properties themselves stay.
    if (auto it = s.userProperties.find("status"); it != s.userProperties.end() && QBUnicode::toLower(it->second) == "archived")
        s.isArchived = true;
    if (auto it = s.userProperties.find("manuscript-role"); it != s.userProperties.end()) {
        const std::string role = QBUnicode::toLower(it->second);
        if (role == "book" || role == "chapters") s.isBook = true;
    }
    return f;
}

std::string stripLeadingLineFeeds(std::string s) {
    const std::size_t n = s.find_first_not_of('\n');
    s.erase(0, n == std::string::npos ? s.size() : n);
    return s;
}

std::string bodyAfter(std::string_view text, const Block& block) {
    const auto& close = block.lines[block.close];
    if (close.next == close.end) return {};
    return QBIndentNormalizer::normalize(stripLeadingLineFeeds(QBLineBreaks::joinedWithLineFeeds(text.substr(close.next))));
}

}  // namespace

std::string QBFrontMatter::formatDailyDate(sys_days day) { return QBISO8601::formatDay(year_month_day{day}); }

std::optional<sys_days> QBFrontMatter::parseDailyDate(std::string_view s) {
    if (auto day = QBISO8601::parseDay(s)) return sys_days{*day};
    return std::nullopt;
}

QBFrontMatter::Parsed QBFrontMatter::parse(std::string_view text) {
    text = QBLineBreaks::withoutByteOrderMark(text);
    auto block = findBlock(text);
    if (!block) throw QBSyncError::invalidFrontMatter("unknown");
    Fields f = walk(text, *block);
    SalvagedFields& s = f.s;
    if (!s.id || !s.created) throw QBSyncError::invalidFrontMatter("unknown");
    Parsed p;
    QBFileFrontMatter& fm = p.frontMatter;
    fm.id = *s.id;
    fm.created = *s.created;
    fm.title = std::move(f.title);
    fm.foldedIndices = s.foldedIndices.value_or(std::vector<int>{});
    fm.cursorIndex = s.cursorIndex.value_or(0);
    fm.dailyDate = s.dailyDate;
    fm.taskEntries = s.taskEntries.value_or(std::vector<TaskEntry>{});
    fm.userProperties = std::move(s.userProperties);
    fm.nameLocked = s.nameLocked.value_or(false);
    fm.isFavourite = s.isFavourite.value_or(false);
    fm.isArchived = s.isArchived.value_or(false);
    fm.isBook = s.isBook.value_or(false);
    fm.contentHash = std::move(s.contentHash);
    fm.tagRanks = std::move(s.tagRanks);
    p.body = bodyAfter(text, *block);
    return p;
}

std::optional<QBFrontMatter::Salvaged> QBFrontMatter::salvage(std::string_view text) {
    text = QBLineBreaks::withoutByteOrderMark(text);
    auto block = findBlock(text);
    if (!block) return std::nullopt;
    return Salvaged{walk(text, *block).s, bodyAfter(text, *block)};
}

std::string QBFrontMatter::bodyAsRead(std::string_view body) {
    return QBIndentNormalizer::normalize(stripLeadingLineFeeds(QBLineBreaks::joinedWithLineFeeds(body)));
}

std::vector<QBFrontMatter::BlockKey> QBFrontMatter::blockKeys(std::string_view text) {
    text = QBLineBreaks::withoutByteOrderMark(text);
    std::vector<BlockKey> keys;
    auto block = findBlock(text);
    if (!block) return keys;
    // The mapping's indentation is that of its first line; the reader allows the whole block to
    // be indented, and YAML then reads it as the same mapping.
    std::optional<std::size_t> indentation;
    for (std::size_t i = 1; i < block->close; ++i) {
        const std::string_view line = lineText(text, block->lines[i]);
        std::size_t indent = 0;
        while (indent < line.size() && QBLineBreaks::isSpaceOrTab(line[indent])) ++indent;
        const std::string_view rest = line.substr(indent);
        if (rest.empty() || rest.front() == '#') continue;
        if (!indentation) indentation = indent;
        if (indent > *indentation || rest.front() == '-') continue;  // nested, or a list item
        std::string key;
        std::size_t afterKey = 0;
        if (rest.front() == '"' || rest.front() == '\'') {
            const std::size_t close = rest.find(rest.front(), 1);
            if (close == std::string_view::npos) continue;
            key = std::string(rest.substr(1, close - 1));
            afterKey = close + 1;
            while (afterKey < rest.size() && QBLineBreaks::isSpaceOrTab(rest[afterKey])) ++afterKey;
            if (afterKey >= rest.size() || rest[afterKey] != ':') continue;
        } else {
            // A colon ends the key only when a blank or the end of the line follows it.
            std::size_t colon = 0;
            for (colon = rest.find(':'); colon != std::string_view::npos; colon = rest.find(':', colon + 1))
                if (colon + 1 == rest.size() || QBLineBreaks::isSpaceOrTab(rest[colon + 1])) break;
            if (colon == std::string_view::npos) continue;
            key = std::string(trimSpacesAndTabs(rest.substr(0, colon)));
            afterKey = colon;
        }
        keys.push_back({std::move(key), std::string(trimSpacesAndTabs(rest.substr(afterKey + 1)))});
    }
    return keys;
}

std::optional<std::string> QBFrontMatter::duplicateKey(std::string_view text) {
    std::set<std::string> seen;
    for (auto& k : blockKeys(text))
        if (!seen.insert(k.key).second) return std::move(k.key);
    return std::nullopt;
}

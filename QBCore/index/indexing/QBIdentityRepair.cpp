#include "QBCore/index/indexing/QBIdentityRepair.hpp"

#include "QBCore/notefile/QBFrontMatter.hpp"
#include "QBCore/notefile/QBLineBreaks.hpp"
#include "QBCore/notefile/QBSyncError.hpp"
#include "QBCore/platform/QBDigest.hpp"
#include "QBCore/platform/QBISO8601.hpp"
#include "QBCore/platform/QBUnicode.hpp"

#include <algorithm>
#include <cctype>

namespace fs = std::filesystem;
using QBLineBreaks::trimSpacesAndTabs;

namespace {

constexpr std::string_view kBOM = "\xEF\xBB\xBF";

bool hasPrefix(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

struct FrontBlock {
    std::vector<QBLineBreaks::Line> lines;  // the opening line through the closing line
    std::string lineBreak;                  // the break that ends the opening line
};

// Mirrors the front matter reader: an opening "---" line and a closing one.
std::optional<FrontBlock> findFrontBlock(std::string_view text) {
    FrontBlock b;
    std::size_t pos = 0;
    for (;;) {
        QBLineBreaks::Line l = QBLineBreaks::lineAt(text, pos);
        const bool delimiter = trimSpacesAndTabs(text.substr(l.start, l.end - l.start)) == "---";
        b.lines.push_back(l);
        if (b.lines.size() == 1) {
            if (!delimiter) return std::nullopt;
            b.lineBreak = std::string(text.substr(l.end, l.next - l.end));
        } else if (delimiter) {
            return b;
        }
        if (l.next == l.end) return std::nullopt;
        pos = l.next;
    }
}

std::string_view trimmedLineAt(std::string_view text, const QBLineBreaks::Line& l) {
    return trimSpacesAndTabs(text.substr(l.start, l.end - l.start));
}

bool readsStrictly(std::string_view text) {
    try {
        QBFrontMatter::parse(text);
        return true;
    } catch (const QBSyncError&) {
        return false;
    }
}

QBUUID uuidFromDigests(const std::string& seed) {
    const std::string hex = QBDigest::content("a:" + seed) + QBDigest::content("b:" + seed);
    QBUUID u;
    for (int i = 0; i < 16; ++i) u.bytes[i] = static_cast<std::uint8_t>(std::stoi(hex.substr(i * 2, 2), nullptr, 16));
    u.bytes[6] = static_cast<std::uint8_t>((u.bytes[6] & 0x0F) | 0x50);  // name-based
    u.bytes[8] = static_cast<std::uint8_t>((u.bytes[8] & 0x3F) | 0x80);
    return u;
}

}  // namespace

bool QBIdentityRepair::keepsForeignIdentity(std::string_view text) {
    const auto keys = QBFrontMatter::blockKeys(text);
    const bool hasID = std::any_of(keys.begin(), keys.end(), [](auto& k) { return k.key == "id"; });
    const bool hasCreated = std::any_of(keys.begin(), keys.end(), [](auto& k) { return k.key == "created"; });
    if (!hasID && !hasCreated) return false;
    // Judged by what the reader takes, not by the text of the value: "id : <UUID>" is a key the
    // reader never sees, and a second "id:" beside it would still be a repeated key.
    const auto salvaged = QBFrontMatter::salvage(text);
    return (hasID && !(salvaged && salvaged->fields.id)) || (hasCreated && !(salvaged && salvaged->fields.created));
}

std::optional<std::string> QBIdentityRepair::adopt(std::string_view text, const QBUUID& id, QBInstant created) {
    if (readsStrictly(text) || keepsForeignIdentity(text)) return std::nullopt;
    const bool bom = hasPrefix(text, kBOM);
    const std::string_view content = bom ? text.substr(kBOM.size()) : text;
    std::string out(bom ? kBOM : std::string_view{});
    const auto block = findFrontBlock(content);
    if (!block) {
        // No block the reader would take (none at all, or one never closed): ours goes before
        // everything, and the old first line becomes the first line of the body.
        const auto first = QBLineBreaks::lineAt(content, 0);
        std::string br = first.next > first.end ? std::string(content.substr(first.end, first.next - first.end)) : "\n";
        if (br != "\n" && br != "\r\n") br = "\n";
        out += "---" + br + "id: " + id.string() + br + "created: " + QBISO8601::format(created) + br + "---" + br;
        out += content;
        return out;
    }
    // What the block already gives the reader.
    auto salvaged = QBFrontMatter::salvage(content);
    const bool hasID = salvaged && salvaged->fields.id;
    const bool hasCreated = salvaged && salvaged->fields.created;
    std::string br = block->lineBreak;
    if (br != "\n" && br != "\r\n") br = "\n";
    const auto& opening = block->lines.front();
    out += content.substr(0, opening.next);
    if (!hasID) out += "id: " + id.string() + br;
    if (!hasCreated) out += "created: " + QBISO8601::format(created) + br;
    out += content.substr(opening.next);
    return out;
}

std::optional<std::string> QBIdentityRepair::reassign(std::string_view text, const QBUUID& id) {
    if (!readsStrictly(text)) return std::nullopt;
    const std::size_t offset = hasPrefix(text, kBOM) ? kBOM.size() : 0;
    const std::string_view content = text.substr(offset);
    const auto block = findFrontBlock(content);
    if (!block) return std::nullopt;
    // The reader takes the last "id:" line whose value is a UUID.
    std::optional<std::pair<std::size_t, std::size_t>> idValue;  // offset and length in `content`
    std::vector<std::pair<std::size_t, std::size_t>> taskIDs;
    for (std::size_t i = 1; i + 1 < block->lines.size(); ++i) {
        const auto& l = block->lines[i];
        const std::string_view line = trimmedLineAt(content, l);
        const std::size_t lineStart = static_cast<std::size_t>(line.data() - content.data());
        if (hasPrefix(line, "id:")) {
            const std::string_view v = trimSpacesAndTabs(line.substr(3));
            if (QBUUID::parse(v)) idValue = std::pair{static_cast<std::size_t>(v.data() - content.data()), v.size()};
        } else if (hasPrefix(line, "qb-tasks:") || hasPrefix(line, "tasks:")) {
            // Entries are "index:UUID[:hash]" separated by commas; each UUID is 36 characters.
            for (std::size_t k = 0; k + 36 <= line.size(); ++k) {
                if (QBUUID::parse(line.substr(k, 36)) && (k == 0 || line[k - 1] == ':') &&
                    (k + 36 == line.size() || line[k + 36] == ':' || line[k + 36] == ',' || line[k + 36] == ' ')) {
                    taskIDs.emplace_back(lineStart + k, 36);
                    k += 35;
                }
            }
        }
    }
    if (!idValue) return std::nullopt;
    std::vector<std::pair<std::pair<std::size_t, std::size_t>, std::string>> edits;
    edits.push_back({*idValue, id.string()});
    for (auto& t : taskIDs)
        edits.push_back({t, QBIdentityRepair::derivedTaskID(id, content.substr(t.first, t.second)).string()});
    std::sort(edits.begin(), edits.end(), [](auto& a, auto& b) { return a.first.first > b.first.first; });
    std::string out(content);
    for (auto& [range, value] : edits) out.replace(range.first, range.second, value);
    return std::string(text.substr(0, offset)) + out;
}

QBUUID QBIdentityRepair::derivedID(const fs::path& relativePath) {
    return uuidFromDigests("note:" + relativePath.lexically_normal().generic_string());
}

QBUUID QBIdentityRepair::derivedTaskID(const QBUUID& noteID, std::string_view key) {
    return uuidFromDigests("task:" + noteID.string() + ":" + std::string(key));
}

bool QBIdentityRepair::hasCopySuffix(const fs::path& file) {
    std::string stem = file.stem().string();
    auto endsWith = [&](std::string_view s) { return stem.size() > s.size() && stem.ends_with(s); };
    auto dropNumber = [&](char open, char close) {
        // " (N)" or " N" at the end; returns whether one was removed.
        std::string_view s = stem;
        if (close && (s.empty() || s.back() != close)) return false;
        if (close) s.remove_suffix(1);
        std::size_t n = 0;
        while (n < s.size() && std::isdigit(static_cast<unsigned char>(s[s.size() - 1 - n]))) ++n;
        if (n == 0) return false;
        s.remove_suffix(n);
        if (open) {
            if (s.empty() || s.back() != open) return false;
            s.remove_suffix(1);
        }
        if (s.empty() || s.back() != ' ' || s.size() < 2) return false;
        stem = std::string(s.substr(0, s.size() - 1));
        return true;
    };
    if (dropNumber('(', ')')) return true;                      // "Note (1)"
    if (dropNumber(0, 0)) return true;                          // "Note 2", "Note copy 2"
    return endsWith(" copy") || endsWith(" Copy");               // also "Note - Copy"
}

namespace {

std::string repairOrderKey(const fs::path& relativePath) {
    return QBUnicode::nfc(relativePath.lexically_normal().generic_string());
}

}  // namespace

std::size_t QBIdentityRepair::keeper(const std::vector<fs::path>& relativePaths) {
    struct Key {
        bool copy;
        std::string nfc;
        std::string raw;
    };
    std::vector<Key> keys;
    keys.reserve(relativePaths.size());
    for (const auto& p : relativePaths)
        keys.push_back({hasCopySuffix(p), repairOrderKey(p), p.lexically_normal().generic_string()});
    auto better = [](const Key& a, const Key& b) {
        if (a.copy != b.copy) return !a.copy;
        if (a.nfc.size() != b.nfc.size()) return a.nfc.size() < b.nfc.size();
        if (a.nfc != b.nfc) return a.nfc < b.nfc;
        return a.raw < b.raw;
    };
    std::size_t best = 0;
    for (std::size_t i = 1; i < keys.size(); ++i)
        if (better(keys[i], keys[best])) best = i;
    return best;
}

QBUUID QBIdentityRepair::reassignedID(const QBUUID& oldID, const fs::path& relativePath) {
    return uuidFromDigests("reassigned:" + oldID.string() + ":" + repairOrderKey(relativePath));
}

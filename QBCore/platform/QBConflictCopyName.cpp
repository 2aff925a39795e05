#include "QBCore/platform/QBConflictCopyName.hpp"

namespace {

// Hand-written rather than regular expressions: the sync engine asks this of every file name in
// a collection, and the shapes are few and fixed.

bool allDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

bool isDate(std::string_view s) {  // "2024-01-02"
    return s.size() == 10 && allDigits(s.substr(0, 4)) && s[4] == '-' && allDigits(s.substr(5, 2)) && s[7] == '-' &&
           allDigits(s.substr(8, 2));
}

bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// A device or account name as the tools write it: not empty, no parentheses.
bool isOwner(std::string_view s) { return !s.empty() && s.find_first_of("()") == std::string_view::npos; }

struct Stem {
    std::string_view base;
    std::optional<std::string> device;
};

// "base.sync-conflict-20240102-153045-ABCDEF1"
std::optional<Stem> syncthing(std::string_view stem) {
    constexpr std::string_view marker = ".sync-conflict-";
    const auto at = stem.rfind(marker);
    if (at == std::string_view::npos || at == 0) return std::nullopt;
    const std::string_view rest = stem.substr(at + marker.size());
    if (rest.size() < 17 || !allDigits(rest.substr(0, 8)) || rest[8] != '-' || !allDigits(rest.substr(9, 6)) || rest[15] != '-')
        return std::nullopt;
    const std::string_view device = rest.substr(16);
    for (char c : device)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return std::nullopt;
    return Stem{stem.substr(0, at), std::string(device)};
}

// "base_conflict-20240102-153045" (older ownCloud clients)
std::optional<Stem> ownCloudLegacy(std::string_view stem) {
    constexpr std::string_view marker = "_conflict-";
    constexpr std::size_t stamp = 15;  // "20240102-153045"
    if (stem.size() < marker.size() + stamp) return std::nullopt;
    const std::string_view tail = stem.substr(stem.size() - stamp);
    if (!allDigits(tail.substr(0, 8)) || tail[8] != '-' || !allDigits(tail.substr(9))) return std::nullopt;
    const std::string_view head = stem.substr(0, stem.size() - stamp);
    if (!endsWith(head, marker) || head.size() == marker.size()) return std::nullopt;
    return Stem{head.substr(0, head.size() - marker.size()), std::nullopt};
}

// The inside of "base (...)":
//   [OWNER's ]conflicted copy [ACCOUNT ]DATE[ HHMMSS][ (N)]   Dropbox, Nextcloud, ownCloud
//   [DEVICE ]conflict DATE[ HHMMSS]                            Nextcloud, others
std::optional<std::optional<std::string>> parenthesisedMarker(std::string_view inner) {
    bool numbered = false;
    if (endsWith(inner, ")")) {  // Dropbox's " (1)"
        const auto open = inner.rfind(" (");
        if (open == std::string_view::npos || !allDigits(inner.substr(open + 2, inner.size() - open - 3))) return std::nullopt;
        inner = inner.substr(0, open);
        numbered = true;
    }
    if (inner.size() >= 7 && allDigits(inner.substr(inner.size() - 6)) && inner[inner.size() - 7] == ' ' &&
        inner.size() >= 18 && isDate(inner.substr(inner.size() - 17, 10)))
        inner = inner.substr(0, inner.size() - 17);
    else if (inner.size() >= 10 && isDate(inner.substr(inner.size() - 10)))
        inner = inner.substr(0, inner.size() - 10);
    else
        return std::nullopt;
    // `inner` is now the words before the date, ending in a space.
    constexpr std::string_view copy = "conflicted copy ";
    if (const auto at = inner.find(copy); at != std::string_view::npos) {
        std::string_view owner = inner.substr(0, at);
        std::string_view account = inner.substr(at + copy.size());
        std::optional<std::string> device;
        if (!owner.empty()) {
            if (endsWith(owner, "'s ")) owner.remove_suffix(3);
            else if (endsWith(owner, "\xE2\x80\x99s ")) owner.remove_suffix(5);
            else return std::nullopt;
            if (!isOwner(owner)) return std::nullopt;
            device = std::string(owner);
        }
        if (!account.empty()) {
            if (!endsWith(account, " ")) return std::nullopt;
            account.remove_suffix(1);
            if (!isOwner(account) || device) return std::nullopt;
            device = std::string(account);
        }
        return device;
    }
    if (numbered) return std::nullopt;
    constexpr std::string_view conflict = "conflict ";
    if (!endsWith(inner, conflict)) return std::nullopt;
    std::string_view device = inner.substr(0, inner.size() - conflict.size());
    if (device.empty()) return std::optional<std::string>();
    if (!endsWith(device, " ")) return std::nullopt;
    device.remove_suffix(1);
    if (!isOwner(device)) return std::nullopt;
    return std::optional<std::string>(std::string(device));
}

// "base (marker)", the marker being the last parenthesised group.
std::optional<Stem> parenthesised(std::string_view stem) {
    if (!endsWith(stem, ")")) return std::nullopt;
    int depth = 0;
    for (std::size_t i = stem.size(); i-- > 0;) {
        if (stem[i] == ')') ++depth;
        else if (stem[i] == '(' && --depth == 0) {
            if (i < 2 || stem[i - 1] != ' ') return std::nullopt;
            auto device = parenthesisedMarker(stem.substr(i + 1, stem.size() - i - 2));
            if (!device) return std::nullopt;
            return Stem{stem.substr(0, i - 1), std::move(*device)};
        }
    }
    return std::nullopt;
}

std::optional<Stem> parseStem(std::string_view stem) {
    if (auto s = syncthing(stem)) return s;
    if (auto s = parenthesised(stem)) return s;
    return ownCloudLegacy(stem);
}

std::optional<QBConflictCopyName> parseOnce(std::string_view name) {
    // Every shape carries "conflict"; most names do not.
    if (name.find("conflict") == std::string_view::npos) return std::nullopt;
    // The tools put their marker before the original's extension; a name without one gets it at
    // the end.
    const auto dot = name.rfind('.');
    if (dot != std::string_view::npos && dot > 0) {
        if (auto s = parseStem(name.substr(0, dot)))
            return QBConflictCopyName{std::string(s->base) + std::string(name.substr(dot)), std::move(s->device)};
    }
    if (auto s = parseStem(name)) return QBConflictCopyName{std::string(s->base), std::move(s->device)};
    return std::nullopt;
}

}  // namespace

std::optional<QBConflictCopyName> QBConflictCopyName::parse(std::string_view fileName) {
    std::optional<QBConflictCopyName> result = parseOnce(fileName);
    if (!result) return result;
    // A copy of a copy: peel until the original file. The device stays the outermost one, the
    // device that wrote this file.
    for (int depth = 0; depth < 16; ++depth) {
        auto inner = parseOnce(result->originalName);
        if (!inner) break;
        result->originalName = std::move(inner->originalName);
    }
    return result;
}

bool isConflictCopy(const std::filesystem::path& path) {
    return QBConflictCopyName::parse(path.filename().string()).has_value();
}

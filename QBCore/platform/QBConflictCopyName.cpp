#include "QBCore/platform/QBConflictCopyName.hpp"

#include <regex>

namespace {

// One shape: the regex, and which groups hold the name before the marker, the extension after
// it, and the device (0 when the shape has none).
struct Shape {
    std::regex pattern;
    int name, extension, device;
};

const std::vector<Shape>& shapes() {
    // Device and account names never contain parentheses here (Nextcloud replaces them; Dropbox
    // device names with them are too rare to be worth mistaking a title for a copy), which lets a
    // title like "Plan (draft)" keep its own parentheses.
    static const std::vector<Shape> all = [] {
        constexpr auto flags = std::regex::ECMAScript | std::regex::optimize;
        std::vector<Shape> s;
        // Syncthing: the device is the first seven characters of the device id.
        s.push_back({std::regex(R"(^(.+)\.sync-conflict-\d{8}-\d{6}-([A-Za-z0-9]+)(\.[^.]*)?$)", flags), 1, 3, 2});
        // Dropbox and Nextcloud/ownCloud "conflicted copy", with an optional owner before it
        // ("Ann's", also with a typographic apostrophe) or account after it, and Dropbox's " (1)".
        s.push_back({std::regex(R"(^(.+?) \((?:([^()]+?)(?:'|\xE2\x80\x99)s )?conflicted copy (?:([^()]+?) )?)"
                                R"(\d{4}-\d{2}-\d{2}(?: \d{6})?(?: \(\d+\))?\)(\.[^.]*)?$)", flags),
                     1, 4, 2});
        s.push_back({std::regex(R"(^(.+?) \((?:([^()]+?) )?conflict \d{4}-\d{2}-\d{2}(?: \d{6})?\)(\.[^.]*)?$)", flags), 1, 3, 2});
        // Older ownCloud clients.
        s.push_back({std::regex(R"(^(.+)_conflict-\d{8}-\d{6}(\.[^.]*)?$)", flags), 1, 2, 0});
        return s;
    }();
    return all;
}

std::optional<QBConflictCopyName> parseOnce(const std::string& name) {
    // Every shape carries "conflict"; most names do not, and they skip the regexes.
    if (name.find("conflict") == std::string::npos) return std::nullopt;
    for (std::size_t i = 0; i < shapes().size(); ++i) {
        const Shape& shape = shapes()[i];
        std::smatch m;
        if (!std::regex_match(name, m, shape.pattern)) continue;
        QBConflictCopyName out;
        out.originalName = m[shape.name].str() + m[shape.extension].str();
        if (shape.device && m[shape.device].matched) out.deviceName = m[shape.device].str();
        // Nextcloud writes the account after "conflicted copy" where Dropbox writes the owner before.
        if (i == 1 && !out.deviceName && m[3].matched) out.deviceName = m[3].str();
        return out;
    }
    return std::nullopt;
}

}  // namespace

std::optional<QBConflictCopyName> QBConflictCopyName::parse(std::string_view fileName) {
    std::optional<QBConflictCopyName> result = parseOnce(std::string(fileName));
    if (!result) return result;
    // A copy of a copy: peel until the original file. The device stays the outermost one, the
    // device that wrote this file.
    for (int depth = 0; depth < 16; ++depth) {
        auto inner = parseOnce(result->originalName);
        if (!inner) break;
        result->originalName = inner->originalName;
    }
    return result;
}

bool isConflictCopy(const std::filesystem::path& path) {
    return QBConflictCopyName::parse(path.filename().string()).has_value();
}

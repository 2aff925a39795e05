#include "QBCore/publish/QBBindFilter.hpp"

#include "QBCore/notefile/QBFrontMatter.hpp"
#include "QBCore/notefile/QBSyncError.hpp"
#include "QBCore/notefile/QBTaskHash.hpp"
#include "QBCore/platform/QBLog.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cctype>
#include <regex>
#include <vector>

namespace QBBindFilter {

namespace {

struct Line {
    std::string_view text;  // without its line feed
    bool hasBreak = false;
};

std::vector<Line> splitLines(std::string_view text) {
    std::vector<Line> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines.push_back({text.substr(start), false});
            break;
        }
        lines.push_back({text.substr(start, end - start), true});
        start = end + 1;
    }
    return lines;
}

std::string_view leftTrimmed(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    return s.substr(i);
}

// A fence line opens or closes fenced code: three or more backticks or tildes.
std::optional<std::string> fenceMarker(std::string_view line) {
    auto t = leftTrimmed(line);
    if (t.size() < 3) return std::nullopt;
    const char c = t[0];
    if (c != '`' && c != '~') return std::nullopt;
    std::size_t n = 0;
    while (n < t.size() && t[n] == c) ++n;
    if (n < 3) return std::nullopt;
    return std::string(n, c);
}

// Walks lines, calling `edit` with each line outside fenced code (it returns the new line, or
// none to drop it); fenced lines are kept as they are.
template <typename F> std::string editOutsideFences(std::string_view text, F edit) {
    std::string out;
    out.reserve(text.size());
    std::optional<std::string> openFence;
    for (const auto& line : splitLines(text)) {
        std::optional<std::string> kept;
        if (auto marker = fenceMarker(line.text)) {
            if (!openFence) openFence = marker;
            else if (leftTrimmed(line.text).starts_with(*openFence) &&
                     leftTrimmed(line.text).find_first_not_of((*openFence)[0]) == std::string_view::npos)
                openFence.reset();
            kept = std::string(line.text);
        } else if (openFence) {
            kept = std::string(line.text);
        } else {
            kept = edit(line.text);
        }
        if (!kept) continue;
        out += *kept;
        if (line.hasBreak) out += '\n';
    }
    return out;
}

bool isFilterTagCharacter(UChar32 c) { return u_isalnum(c) || c == '_' || c == '-' || c == '/'; }

// Removes the tags of one line outside inline code spans.
std::string stripTagsInLine(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(line.data());
    const int32_t length = static_cast<int32_t>(line.size());
    int32_t i = 0;
    std::size_t codeTicks = 0;  // the backtick run that opened the current code span
    while (i < length) {
        if (line[i] == '`') {
            std::size_t run = 0;
            while (i + static_cast<int32_t>(run) < length && line[i + run] == '`') ++run;
            if (codeTicks == 0) codeTicks = run;
            else if (run == codeTicks) codeTicks = 0;
            out.append(line.substr(i, run));
            i += static_cast<int32_t>(run);
            continue;
        }
        const bool atWordStart = i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t';
        if (codeTicks == 0 && line[i] == '#' && atWordStart && i + 1 < length) {
            int32_t j = i + 1;
            UChar32 first;
            U8_NEXT(bytes, j, length, first);
            if (first >= 0 && u_isalpha(first)) {
                while (j < length) {
                    int32_t k = j;
                    UChar32 c;
                    U8_NEXT(bytes, k, length, c);
                    if (c < 0 || !isFilterTagCharacter(c)) break;
                    j = k;
                }
                // The white space before a removed tag goes with it, so "Call #a now" reads "Call now".
                if (!out.empty() && (out.back() == ' ' || out.back() == '\t') && (j == length || line[j] == ' ' || line[j] == '\t'))
                    out.pop_back();
                i = j;
                continue;
            }
        }
        out += line[i];
        ++i;
    }
    return out;
}

}  // namespace

std::string stripFrontMatter(std::string_view markdown) {
    if (!markdown.starts_with("---") && !markdown.starts_with("\xEF\xBB\xBF---")) return std::string(markdown);
    try {
        return QBFrontMatter::parse(markdown).body;
    } catch (const QBSyncError&) {
    }
    if (auto salvaged = QBFrontMatter::salvage(markdown)) return std::move(salvaged->body);
    return std::string(markdown);
}

std::string fenceFrontMatter(std::string_view markdown) {
    const std::string body = stripFrontMatter(markdown);
    if (body.size() == markdown.size()) return body;
    const auto blockEnd = markdown.size() - body.size();
    std::string block(markdown.substr(0, blockEnd));
    while (!block.empty() && (block.back() == '\n' || block.back() == '\r')) block.pop_back();
    return "```yaml\n" + block + "\n```\n\n" + body;
}

std::string stripMetadataLines(std::string_view markdown) {
    return editOutsideFences(markdown, [](std::string_view line) -> std::optional<std::string> {
        const auto t = leftTrimmed(line);
        const auto colons = t.find("::");
        if (colons == std::string_view::npos || colons == 0 || !std::isalpha(static_cast<unsigned char>(t[0])))
            return std::string(line);
        for (char c : t.substr(0, colons))
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != ' ') return std::string(line);
        if (colons + 2 < t.size() && t[colons + 2] != ' ' && t[colons + 2] != '\t') return std::string(line);
        return std::nullopt;
    });
}

std::string stripComments(std::string_view markdown) {
    if (markdown.find("<!--") == std::string_view::npos) return std::string(markdown);
    bool inComment = false;
    std::string out = editOutsideFences(markdown, [&](std::string_view line) -> std::optional<std::string> {
        std::string kept;
        std::size_t i = 0;
        while (i < line.size()) {
            if (inComment) {
                auto close = line.find("-->", i);
                if (close == std::string_view::npos) return kept.empty() ? std::nullopt : std::optional(kept);
                inComment = false;
                i = close + 3;
            } else {
                auto open = line.find("<!--", i);
                if (open == std::string_view::npos) {
                    kept.append(line.substr(i));
                    break;
                }
                kept.append(line.substr(i, open - i));
                inComment = true;
                i = open + 4;
            }
        }
        // A line that held only a comment leaves no blank line behind.
        if (kept.empty() && !line.empty()) return std::nullopt;
        return kept;
    });
    return out;
}

std::string stripTasks(std::string_view markdown, QBBindStripTasks mode) {
    if (mode == QBBindStripTasks::keep) return std::string(markdown);
    static const std::regex marker(R"((^|[ \t]+)(due|done|priority|id):[^\s]+)");
    return editOutsideFences(markdown, [mode](std::string_view line) -> std::optional<std::string> {
        if (!QBTaskHash::isTaskLine(line)) return std::string(line);
        if (mode == QBBindStripTasks::lines) return std::nullopt;
        return std::regex_replace(std::string(line), marker, "");
    });
}

std::string stripTags(std::string_view markdown) {
    return editOutsideFences(markdown, [](std::string_view line) -> std::optional<std::string> {
        const auto t = leftTrimmed(line);
        // A heading's own "# " is no tag; the tags after it are.
        if (t.starts_with("#")) {
            const auto hashes = t.find_first_not_of('#');
            if (hashes != std::string_view::npos && hashes <= 6 && (t[hashes] == ' ' || t[hashes] == '\t')) {
                const auto headStart = line.size() - t.size() + hashes;
                return std::string(line.substr(0, headStart)) + stripTagsInLine(line.substr(headStart));
            }
        }
        return stripTagsInLine(line);
    });
}

std::string replaceDiagrams(std::string_view markdown, bool renderMermaid) {
    constexpr std::string_view opener = "```mermaid";
    if (markdown.find(opener) == std::string_view::npos) return std::string(markdown);
    std::string out;
    std::size_t i = 0;
    bool replaced = false;
    // By hand rather than by a lazy regular expression, which recurses once per character.
    while (true) {
        const auto open = markdown.find(opener, i);
        if (open == std::string_view::npos) break;
        std::size_t j = open + opener.size();
        while (j < markdown.size() && markdown[j] != '\n' && std::isspace(static_cast<unsigned char>(markdown[j]))) ++j;
        const auto close = j < markdown.size() && markdown[j] == '\n' ? markdown.find("\n```", j) : std::string_view::npos;
        if (close == std::string_view::npos) {
            out.append(markdown.substr(i, j - i));
            i = j;
            continue;
        }
        out.append(markdown.substr(i, open - i));
        out.append(renderMermaid ? kDiagramCaption : kDiagramPlaceholder);
        replaced = true;
        i = close + 4;
    }
    out.append(markdown.substr(i));
    if (replaced && renderMermaid)
        QB_LOG_NOTICE("publish", "[Bind] mermaid diagrams are left as captions: this build has no web engine to render them");
    return out;
}

std::string apply(std::string_view markdown, const QBBindFilters& filters) {
    return applyToBody(filters.stripFrontmatter ? stripFrontMatter(markdown) : fenceFrontMatter(markdown), filters);
}

std::string applyToBody(std::string_view markdown, const QBBindFilters& filters) {
    std::string text(markdown);
    if (filters.stripMetadataBlocks) text = stripMetadataLines(text);
    if (filters.stripComments) text = stripComments(text);
    text = stripTasks(text, filters.stripTasks);
    if (filters.stripTags) text = stripTags(text);
    return replaceDiagrams(text, filters.renderMermaid);
}

}  // namespace QBBindFilter

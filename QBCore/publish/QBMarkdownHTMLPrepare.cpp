// The passes before decoration: front matter, task marks, comments, indentation, block
// separation and document tags.
#include "QBCore/publish/QBMarkdownHTMLLines.hpp"
#include "QBCore/publish/QBMarkdownHTMLSteps.hpp"

#include "QBCore/notefile/QBFrontMatter.hpp"
#include "QBCore/notefile/QBSyncError.hpp"
#include "QBCore/notefile/QBTaskHash.hpp"

#include <algorithm>
#include <array>
#include <optional>

using namespace QBMarkdownHTMLLines;

namespace {

constexpr char kMarkOpen = '\x01';
constexpr char kMarkClose = '\x02';

// An identity fit for an HTML comment and the binding pattern: hex digits and single hyphens.
bool isBindableID(std::string_view id) {
    if (id.empty() || id.front() == '-' || id.back() == '-') return false;
    char previous = 0;
    for (char c : id) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex && c != '-') return false;
        if (c == '-' && previous == '-') return false;
        previous = c;
    }
    return true;
}

// Line feeds only, and no mark delimiters but ours.
std::string cleanedBreaks(std::string_view text) {
    if (text.find_first_of("\r\x01\x02") == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == kMarkOpen || c == kMarkClose) continue;
        if (c == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            continue;
        }
        out += c;
    }
    return out;
}

bool isWordByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool equalsIgnoringCase(std::string_view a, std::string_view lowerB) {
    if (a.size() != lowerB.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lowerB[i]) return false;
    }
    return true;
}

constexpr std::array<std::string_view, 12> kDocumentTags = {"title", "head",   "body", "html",  "script", "style",
                                                            "meta",  "link",   "iframe", "base", "frame",  "frameset"};

// The length of the document tag name at `pos` (after "<" and an optional "/"), or 0.
std::size_t documentTagAt(std::string_view line, std::size_t pos) {
    std::size_t end = pos;
    while (end < line.size() && ((line[end] >= 'a' && line[end] <= 'z') || (line[end] >= 'A' && line[end] <= 'Z'))) ++end;
    if (end == pos || (end < line.size() && isWordByte(line[end]))) return 0;
    for (std::string_view name : kDocumentTags)
        if (equalsIgnoringCase(line.substr(pos, end - pos), name)) return end - pos;
    return 0;
}

}  // namespace

std::string QBMarkdownHTMLSteps::withoutFrontMatter(std::string_view text) {
    std::string_view probe = text;
    if (probe.substr(0, 3) == "\xEF\xBB\xBF") probe.remove_prefix(3);
    if (probe.substr(0, 3) != "---") return std::string(text);
    try {
        return QBFrontMatter::parse(text).body;
    } catch (const QBSyncError&) {
    }
    if (auto salvaged = QBFrontMatter::salvage(text)) return std::move(salvaged->body);
    return std::string(text);
}

std::string QBMarkdownHTMLSteps::markTaskLines(std::string_view body, const std::vector<std::string>& taskIDs) {
    const std::string text = cleanedBreaks(body);
    std::string out;
    out.reserve(text.size() + 64);
    bool fence = false;
    std::size_t taskIndex = 0;
    forEachLine(text, [&](std::size_t b, std::size_t e) {
        const std::string_view line = std::string_view(text).substr(b, e - b);
        const bool feed = e < text.size();
        if (isFence(line)) {
            fence = !fence;
        } else if (QBTaskHash::isTaskLine(line)) {
            const std::size_t index = taskIndex++;
            if (!fence) {
                std::size_t p = 0;
                while (line[p] == ' ' || line[p] == '\t') ++p;
                const char box = line[p + 3];
                out.append(line.substr(0, p + 3));
                out += box == '/' ? ' ' : box == '-' ? 'x' : box;
                out += "] ";
                if (index < taskIDs.size() && isBindableID(taskIDs[index])) {
                    out += kMarkOpen;
                    out += std::to_string(index);
                    out += kMarkClose;
                }
                if (box == '/' || box == '-') {
                    out += kMarkOpen;
                    out += box == '/' ? 'p' : 'c';
                    out += kMarkClose;
                }
                out.append(line.substr(p + 6));
                if (feed) out += '\n';
                return;
            }
        }
        out.append(line);
        if (feed) out += '\n';
    });
    return out;
}

std::string QBMarkdownHTMLSteps::expandTaskMarks(std::string_view text, const std::vector<std::string>& taskIDs) {
    if (text.find(kMarkOpen) == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size() + 64);
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t open = text.find(kMarkOpen, pos);
        const std::size_t close = open == std::string_view::npos ? open : text.find(kMarkClose, open);
        if (close == std::string_view::npos) {
            out.append(text.substr(pos));
            break;
        }
        out.append(text.substr(pos, open - pos));
        const std::string_view mark = text.substr(open + 1, close - open - 1);
        if (mark == "p") {
            out += "<!--qbstate:in-progress-->";
        } else if (mark == "c") {
            out += "<!--qbstate:cancelled-->";
        } else {
            std::size_t index = 0;
            for (char c : mark) index = index * 10 + static_cast<std::size_t>(c - '0');
            if (index < taskIDs.size()) out += "<!--qbid:" + taskIDs[index] + "-->";
        }
        pos = close + 1;
    }
    return out;
}

std::string QBMarkdownHTMLSteps::withoutComments(std::string_view text) {
    if (text.find("<!--") == std::string_view::npos) return std::string(text);
    std::vector<std::pair<std::size_t, std::size_t>> cuts;
    std::size_t covered = 0;
    bool fence = false;
    bool unclosed = false;
    forEachLine(text, [&](std::size_t b, std::size_t e) {
        if (unclosed || e <= covered) return;
        const std::size_t from = std::max(b, covered);
        const std::string_view line = text.substr(b, e - b);
        if (from == b && isFence(line)) {
            fence = !fence;
            return;
        }
        if (fence) return;
        const auto spans = codeSpans(line);
        std::size_t p = from - b;
        while ((p = line.find("<!--", p)) != std::string_view::npos) {
            if (inSpans(spans, p)) {
                p += 4;
                continue;
            }
            const std::size_t close = text.find("-->", b + p + 4);
            if (close == std::string_view::npos) {
                unclosed = true;  // no later opener can close either
                return;
            }
            cuts.emplace_back(b + p, close + 3);
            covered = close + 3;
            if (covered >= e) return;
            p = covered - b;
        }
    });
    if (cuts.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    for (const auto& [cb, ce] : cuts) {
        out.append(text.substr(pos, cb - pos));
        pos = ce;
    }
    out.append(text.substr(pos));
    return out;
}

std::string QBMarkdownHTMLSteps::normalizeIndentation(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    bool fence = false;
    constexpr std::size_t kNoList = static_cast<std::size_t>(-1);
    std::size_t listBase = kNoList;  // tab level of the current list's first item
    // The base of the list the last list line belonged to, kept across the deeper lines under it:
    // a plain line at or above it is a row of its own, not the list item's continuation.
    std::size_t openList = kNoList;
    forEachLine(text, [&](std::size_t b, std::size_t e) {
        const std::string_view line = text.substr(b, e - b);
        const bool feed = e < text.size();
        std::size_t tabs = 0;
        while (tabs < line.size() && line[tabs] == '\t') ++tabs;
        const std::string_view rest = line.substr(tabs);
        if (isFence(line)) {
            fence = !fence;
            out.append(trimmed(line));
        } else if (fence) {
            out.append(tabs * 4, ' ');
            out.append(rest);
        } else if (isBlank(rest)) {
            out.append(line);
        } else if (isListItem(trimmed(rest))) {
            if (listBase == kNoList) listBase = tabs;
            openList = listBase;
            if (tabs > listBase) out.append((tabs - listBase) * 4, ' ');
            out.append(rest);
        } else {
            listBase = kNoList;
            if (openList != kNoList && tabs <= openList) {
                out += '\n';
                openList = kNoList;
            }
            out.append(rest);
        }
        if (feed) out += '\n';
    });
    return out;
}

std::string QBMarkdownHTMLSteps::separateBlocks(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 64);
    bool fence = false;
    std::string_view previous;  // trimmed; blank at the start
    forEachLine(text, [&](std::size_t b, std::size_t e) {
        const std::string_view line = text.substr(b, e - b);
        const std::string_view current = trimmed(line);
        const bool feed = e < text.size();
        if (current.substr(0, 3) == "```") {
            fence = !fence;
        } else if (!fence && !previous.empty() && !current.empty()) {
            const bool quoteEnds = previous.front() == '>' && current.front() != '>';
            const bool tableStarts = current.front() == '|' && previous.front() != '|';
            const bool heading = current.size() >= 2 && current[0] == '#' && current[1] == ' ';
            const bool listStarts = isListItem(current) && !isListItem(previous);
            // Three or more of one of - _ * (spaces allowed): after text it would underline the
            // text into a heading instead of drawing a rule.
            bool thematicBreak = false;
            if (current.front() == '-' || current.front() == '_' || current.front() == '*') {
                std::size_t count = 0;
                thematicBreak = true;
                for (char c : current) {
                    if (c == current.front()) ++count;
                    else if (c != ' ' && c != '\t') thematicBreak = false;
                }
                thematicBreak = thematicBreak && count >= 3;
            }
            if (quoteEnds || tableStarts || heading || listStarts || thematicBreak) out += '\n';
        }
        out.append(line);
        if (feed) out += '\n';
        previous = current;
    });
    return out;
}

std::string QBMarkdownHTMLSteps::neutralizeDocumentTags(std::string_view text) {
    if (text.find('<') == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size() + 16);
    bool fence = false;
    forEachLine(text, [&](std::size_t b, std::size_t e) {
        const std::string_view line = text.substr(b, e - b);
        const bool feed = e < text.size();
        if (isFence(line)) fence = !fence;
        if (fence || isFence(line) || line.find('<') == std::string_view::npos) {
            out.append(line);
            if (feed) out += '\n';
            return;
        }
        const auto spans = codeSpans(line);
        std::size_t copied = 0;
        for (std::size_t p = line.find('<'); p != std::string_view::npos; p = line.find('<', p + 1)) {
            const std::size_t name = p + 1 < line.size() && line[p + 1] == '/' ? p + 2 : p + 1;
            if (documentTagAt(line, name) == 0 || inSpans(spans, p)) continue;
            out.append(line.substr(copied, p - copied));
            out += "&lt;";
            copied = p + 1;
        }
        out.append(line.substr(copied));
        if (feed) out += '\n';
    });
    return out;
}

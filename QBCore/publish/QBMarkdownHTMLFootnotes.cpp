// Footnotes: definitions gathered at the end as a numbered list, references as superscript links
// with ids of their own so each footnote can link back to where it was cited.
#include "QBCore/publish/QBHTMLEscape.hpp"
#include "QBCore/publish/QBMarkdownHTMLLines.hpp"
#include "QBCore/publish/QBMarkdownHTMLSteps.hpp"

#include <algorithm>
#include <map>
#include <optional>

using namespace QBMarkdownHTMLLines;

namespace {

struct Footnote {
    std::string label;
    std::vector<std::string> lines;
    int number = 0;          // 0 until first cited
    int references = 0;
};

// "[^label]: text" at the margin: the label and where the text starts.
std::optional<std::pair<std::string_view, std::size_t>> definitionAt(std::string_view line) {
    if (line.substr(0, 2) != "[^") return std::nullopt;
    const std::size_t close = line.find(']', 2);
    if (close == std::string_view::npos || close == 2 || close + 1 >= line.size() || line[close + 1] != ':') return std::nullopt;
    std::size_t text = close + 2;
    while (text < line.size() && (line[text] == ' ' || line[text] == '\t')) ++text;
    return std::make_pair(line.substr(2, close - 2), text);
}

// A line that ends a paragraph where CommonMark would: a heading, quote, table, fence, list
// item, rule or HTML block. Any other line continues the definition above it.
bool startsBlock(std::string_view t) {
    if (t.empty()) return true;
    const char c = t.front();
    if (c == '#' || c == '>' || c == '|' || c == '<' || t.starts_with("```") || isListItem(t)) return true;
    return (c == '-' || c == '_' || c == '*') && t.find_first_not_of(std::string(1, c) + " ") == std::string_view::npos && t.size() >= 3;
}

std::string idPart(std::string_view label) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : label) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-') {
            out += ch;
        } else {
            out += '_';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

}  // namespace

std::string QBMarkdownHTMLSteps::placeFootnotes(std::string_view text, std::string_view idPrefix) {
    if (text.find("[^") == std::string_view::npos) return std::string(text);
    std::vector<Footnote> notes;
    std::map<std::string, std::size_t, std::less<>> byLabel;
    std::string body;
    body.reserve(text.size());
    bool fence = false;
    constexpr std::size_t kDropped = static_cast<std::size_t>(-1);
    std::optional<std::size_t> continuing;  // an index (the vector grows), or kDropped
    forEachLine(text, [&](std::size_t b, std::size_t e) {
        const std::string_view line = text.substr(b, e - b);
        const bool feed = e < text.size();
        if (isFence(line)) {
            fence = !fence;
            continuing.reset();
        } else if (!fence) {
            if (auto definition = definitionAt(line)) {
                const std::string label(definition->first);
                std::string first(trimmed(line.substr(definition->second)));
                if (byLabel.count(label)) {
                    continuing = kDropped;  // a second definition of a label is dropped, as GitHub does
                } else {
                    byLabel.emplace(label, notes.size());
                    notes.push_back({label, {std::move(first)}});
                    continuing = notes.size() - 1;
                }
                return;
            }
            if (continuing && !isBlank(line) && !startsBlock(trimmed(line))) {
                if (*continuing != kDropped) notes[*continuing].lines.emplace_back(trimmed(line));
                return;
            }
            continuing.reset();
        }
        body.append(line);
        if (feed) body += '\n';
    });
    if (notes.empty()) return body;

    // References, numbered in the order they are first cited.
    std::string out;
    out.reserve(body.size() + 256);
    int cited = 0;
    fence = false;
    forEachLine(body, [&](std::size_t b, std::size_t e) {
        const std::string_view line = std::string_view(body).substr(b, e - b);
        const bool feed = e < body.size();
        if (isFence(line)) fence = !fence;
        std::size_t copied = 0;
        if (!fence && !isFence(line) && line.find("[^") != std::string_view::npos) {
            const auto spans = codeSpans(line);
            for (std::size_t p = line.find("[^"); p != std::string_view::npos; p = line.find("[^", p + 1)) {
                const std::size_t close = line.find(']', p + 2);
                if (close == std::string_view::npos) break;
                const auto found = byLabel.find(line.substr(p + 2, close - p - 2));
                if (found == byLabel.end() || inSpans(spans, p)) continue;
                Footnote& note = notes[found->second];
                if (note.number == 0) note.number = ++cited;
                ++note.references;
                const std::string id = idPart(note.label);
                out.append(line.substr(copied, p - copied));
                out += "<sup class=\"footnote-ref\"><a href=\"#";
                out.append(idPrefix).append("fn-").append(id).append("\" id=\"").append(idPrefix).append("fnref-").append(id);
                if (note.references > 1) out += "-" + std::to_string(note.references);
                out += "\">" + std::to_string(note.number) + "</a></sup>";
                copied = close + 1;
                p = close;
            }
        }
        out.append(line.substr(copied));
        if (feed) out += '\n';
    });

    std::vector<const Footnote*> ordered;
    for (const Footnote& note : notes)
        if (note.number > 0) ordered.push_back(&note);
    std::sort(ordered.begin(), ordered.end(), [](const Footnote* a, const Footnote* b) { return a->number < b->number; });
    for (const Footnote& note : notes)
        if (note.number == 0) ordered.push_back(&note);  // never cited: listed after, so no text is lost

    // A fence the note left open would take the list below for code: close it first. Ten
    // backticks close any opening run a note types, and the code it holds is unchanged.
    if (fence) out += "\n``````````\n";
    out += "\n\n<section class=\"footnotes\">\n<hr>\n<ol>\n";
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        const Footnote& note = *ordered[i];
        const std::string id = idPart(note.label);
        out += "<li id=\"";
        out.append(idPrefix).append("fn-").append(id).append("\">\n\n");
        std::string content;
        for (const std::string& line : note.lines) content += (content.empty() ? "" : "<br>\n") + line;
        out += content;
        for (int r = 1; r <= note.references; ++r) {
            out += " <a href=\"#";
            out.append(idPrefix).append("fnref-").append(id);
            if (r > 1) out += "-" + std::to_string(r);
            out += "\" class=\"footnote-backref\" aria-label=\"Back to reference " + std::to_string(i + 1) +
                   (r > 1 ? "-" + std::to_string(r) : std::string()) + "\">\xE2\x86\xA9</a>";
        }
        out += "\n\n</li>\n";
    }
    out += "</ol>\n</section>\n";
    return out;
}

// Line decoration: the program's own inline syntax as markup, read by the note lexer so that
// what is decorated as a tag or a task marker is exactly what the index counts as one.
#include "QBCore/publish/QBHTMLEscape.hpp"
#include "QBCore/publish/QBMarkdownHTMLLines.hpp"
#include "QBCore/publish/QBMarkdownHTMLSteps.hpp"

#include "QBCore/notefile/QBTaskHash.hpp"
#include "QBCore/platform/QBUnicode.hpp"
#include "QBCore/text/Lexer.hpp"

#include <algorithm>
#include <array>

using namespace QBMarkdownHTMLLines;

namespace {

bool isSpaceOrTab(char c) { return c == ' ' || c == '\t'; }

bool isASCIILetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Text that cmark-gfm will parse as inline markdown but must show as written.
std::string literalText(std::string_view value) {
    std::string out;
    out.reserve(value.size() + 8);
    for (char c : value) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\\': case '`': case '*': case '_': case '[': case ']': case '~': case '|':
                out += '\\';
                out += c;
                break;
            default: out += c;
        }
    }
    return out;
}

struct Range {
    std::size_t begin, end;
};

// Where decoration must not reach inside a line: raw HTML tags and autolinks ("<" + a letter, "/",
// "!" or "?" up to the next ">"), and bare URLs ("scheme://…" or "www.…" up to white space).
std::vector<Range> protectedRanges(std::string_view text, std::size_t from, std::size_t to) {
    std::vector<Range> ranges;
    for (std::size_t p = from; p < to; ++p) {
        const char c = text[p];
        if (c == '<' && p + 1 < to && (isASCIILetter(text[p + 1]) || text[p + 1] == '/' || text[p + 1] == '!' || text[p + 1] == '?')) {
            const std::size_t close = text.substr(0, to).find('>', p + 1);
            if (close == std::string_view::npos) continue;
            ranges.push_back({p, close + 1});
            p = close;
            continue;
        }
        const bool wordStart = p == from || !isASCIILetter(text[p - 1]);
        if (!wordStart || !isASCIILetter(c)) continue;
        std::size_t q = p;
        while (q < to && (isASCIILetter(text[q]) || (q > p && ((text[q] >= '0' && text[q] <= '9') || text[q] == '+' || text[q] == '.' || text[q] == '-')))) ++q;
        const bool scheme = q + 2 < to && text[q] == ':' && text[q + 1] == '/' && text[q + 2] == '/';
        const bool www = q - p == 3 && q < to && text[q] == '.' && (text[p] == 'w' || text[p] == 'W') && (text[p + 1] == 'w' || text[p + 1] == 'W') &&
                         (text[p + 2] == 'w' || text[p + 2] == 'W');
        const bool mail = q - p == 6 && q < to && text[q] == ':' && QBUnicode::asciiLower(text.substr(p, 6)) == "mailto";
        if (!scheme && !www && !mail) {
            p = q > p ? q - 1 : p;
            continue;
        }
        std::size_t end = q;
        while (end < to && !isSpaceOrTab(text[end]) && text[end] != '<') ++end;
        ranges.push_back({p, end});
        p = end - 1;
    }
    return ranges;
}

bool overlaps(const std::vector<Range>& ranges, std::size_t begin, std::size_t end) {
    for (const Range& r : ranges)
        if (begin < r.end && r.begin < end) return true;
    return false;
}

struct Admonition {
    std::string_view label, title, cssClass;
};

constexpr std::array<Admonition, 5> kAdmonitions = {{{"note", "Note", "qb-admonition-note"},
                                                     {"tip", "Tip", "qb-admonition-tip"},
                                                     {"important", "Important", "qb-admonition-important"},
                                                     {"warning", "Warning", "qb-admonition-warning"},
                                                     {"caution", "Caution", "qb-admonition-caution"}}};

const Admonition* admonitionNamed(std::string_view label) {
    const std::string lower = QBUnicode::asciiLower(label);
    for (const Admonition& a : kAdmonitions)
        if (lower == a.label) return &a;
    return nullptr;
}

// One replacement inside a line. `strip` removes the token together with the white space before
// it, or after it when there is none before (never the space that belongs to a line-start
// marker such as "- ").
struct Edit {
    std::size_t begin, end;
    std::string with;
    bool strip = false;
};

class Decorator {
public:
    Decorator(std::string_view text, const SharingOptions& options, std::shared_ptr<const QBProjectTermsSnapshot> terms)
        : text_(text), options_(options), lexer_(text, std::move(terms), LexPunctuation::extraction()) {
        token_ = lexer_.next();
        out_.reserve(text.size() + text.size() / 4);
    }

    std::string run() {
        bool fence = false;
        forEachLine(text_, [&](std::size_t b, std::size_t e) {
            takeTokens(e);
            const std::string_view line = text_.substr(b, e - b);
            const bool feed = e < text_.size();
            if (isFence(line) || fence) {
                if (isFence(line)) fence = !fence;
                closeAdmonition(isBlank(line));
                copyLine(b, e, feed);
                return;
            }
            const bool isTask = QBTaskHash::isTaskLine(line);
            if (isTask && options_.taskMode == TaskExportMode::stripLines) return;
            const std::string_view t = trimmed(line);
            if (inAdmonition_ && (t.empty() || t.front() != '>')) closeAdmonition(t.empty());
            std::size_t from = b;
            if (const LToken* marker = admonitionStart(b)) {
                closeAdmonition(false);
                const Admonition* a = admonitionNamed(marker->text);
                out_ += "<div class=\"qb-admonition ";
                out_ += a->cssClass;
                out_ += "\">\n\n<span class=\"qb-admonition-title\">";
                const std::size_t titleStart = marker->location + marker->length;
                if (isBlank(text_.substr(titleStart, e - titleStart))) out_ += a->title;
                else decorate(titleStart, e, isTask);
                out_ += "</span>\n";
                inAdmonition_ = true;
                if (feed) out_ += '\n';
                return;
            }
            if (inAdmonition_) {
                from = b + line.find('>') + 1;
                if (from < e && text_[from] == ' ') ++from;
            }
            decorate(from, e, isTask);
            if (feed) out_ += '\n';
        });
        closeAdmonition(true);
        return std::move(out_);
    }

private:
    // The tokens of the line that ends at `lineEnd` (the lexer's line ends are ours: both break at
    // line feeds; a token never spans one).
    void takeTokens(std::size_t lineEnd) {
        tokens_.clear();
        while (token_.kind != LTokenKind::end && token_.location < lineEnd) {
            if (token_.kind != LTokenKind::eol) tokens_.push_back(std::move(token_));
            token_ = lexer_.next();
        }
        if (token_.kind == LTokenKind::eol && token_.location == lineEnd) token_ = lexer_.next();
    }

    void copyLine(std::size_t b, std::size_t e, bool feed) {
        out_.append(text_.substr(b, e - b));
        if (feed) out_ += '\n';
    }

    // The admonition marker of a quote line at the margin ("> [!NOTE] Title"), one level deep.
    const LToken* admonitionStart(std::size_t lineStart) const {
        if (lineStart >= text_.size() || text_[lineStart] != '>') return nullptr;
        for (std::size_t i = 0; i + 1 < tokens_.size(); ++i) {
            if (tokens_[i].kind != LTokenKind::blockQuote) continue;
            const std::string_view quote = trimmed(tokens_[i].text);
            if (quote != ">" || tokens_[i + 1].kind != LTokenKind::admonition) return nullptr;
            return admonitionNamed(tokens_[i + 1].text) ? &tokens_[i + 1] : nullptr;
        }
        return nullptr;
    }

    void closeAdmonition(bool beforeBlank) {
        if (!inAdmonition_) return;
        inAdmonition_ = false;
        out_ += "\n</div>\n";
        if (!beforeBlank) out_ += '\n';
    }

    std::string wikiLink(const std::string& title) const {
        const std::string shown = literalText(title);
        if (options_.flattenBacklinks) return shown;
        if (options_.backlinkResolver) {
            if (auto target = options_.backlinkResolver(title))
                return "<a class=\"backlink\" href=\"" + QBHTMLEscape::attribute(*target) + "\">" + shown + "</a>";
            return "<span class=\"backlink backlink-unresolved\">" + shown + "</span>";
        }
        if (options_.backlinkClickable)
            return "<a class=\"backlink\" href=\"quillbook://open?title=" + QBHTMLEscape::urlComponent(title) + "\">" + shown + "</a>";
        return "<span class=\"backlink\">" + shown + "</span>";
    }

    // "id:" markers (the note file's hash skips them) are no lexer token: found in plain runs.
    void idMarkers(const LToken& run, std::size_t from, std::vector<Edit>& edits) const {
        const std::size_t end = run.location + run.length;
        for (std::size_t p = std::max(run.location, from); p + 3 < end; ++p) {
            if (!(p > 0 && isSpaceOrTab(text_[p - 1]))) continue;
            if (QBUnicode::asciiLower(text_.substr(p, 3)) != "id:") continue;
            std::size_t q = p + 3;
            while (q < end && !isSpaceOrTab(text_[q])) ++q;
            if (q == p + 3) continue;
            edits.push_back(marker(p, q));
            p = q;
        }
    }

    Edit marker(std::size_t b, std::size_t e) const {
        if (options_.taskMode == TaskExportMode::stripMetadata) return {b, e, {}, true};
        return {b, e, "<span class=\"qb-taskmeta\">" + literalText(text_.substr(b, e - b)) + "</span>"};
    }

    void decorate(std::size_t from, std::size_t to, bool isTask) {
        const std::vector<Range> shielded = protectedRanges(text_, from, to);
        std::vector<Edit> edits;
        std::size_t contentStart = from;
        // Highlights pair up by kind, innermost first; an unpaired delimiter stays text.
        std::vector<std::size_t> open;
        std::vector<std::size_t> paired;
        for (std::size_t i = 0; i < tokens_.size(); ++i) {
            const LToken& t = tokens_[i];
            if (t.location < from) continue;
            const std::size_t end = t.location + t.length;
            switch (t.kind) {
                case LTokenKind::tabLevel:
                case LTokenKind::unordered:
                case LTokenKind::ordered:
                case LTokenKind::heading:
                case LTokenKind::blockQuote:
                case LTokenKind::task:
                case LTokenKind::doneTask:
                case LTokenKind::inProgressTask:
                case LTokenKind::cancelledTask:
                    contentStart = std::max(contentStart, end);
                    break;
                case LTokenKind::leftHighlight:
                case LTokenKind::legacyLeftHighlight:
                    if (!overlaps(shielded, t.location, end)) open.push_back(i);
                    break;
                case LTokenKind::rightHighlight:
                case LTokenKind::legacyRightHighlight: {
                    if (overlaps(shielded, t.location, end)) break;
                    const LTokenKind left = t.kind == LTokenKind::rightHighlight ? LTokenKind::leftHighlight : LTokenKind::legacyLeftHighlight;
                    for (std::size_t k = open.size(); k-- > 0;)
                        if (tokens_[open[k]].kind == left) {
                            paired.push_back(open[k]);
                            paired.push_back(i);
                            open.erase(open.begin() + static_cast<std::ptrdiff_t>(k), open.end());
                            break;
                        }
                    break;
                }
                default: break;
            }
        }
        for (std::size_t i = 0; i < tokens_.size(); ++i) {
            const LToken& t = tokens_[i];
            if (t.location < from) continue;
            const std::size_t end = t.location + t.length;
            if (overlaps(shielded, t.location, end)) continue;
            switch (t.kind) {
                case LTokenKind::backLink: edits.push_back({t.location, end, wikiLink(t.text)}); break;
                case LTokenKind::tag:
                    if (options_.stripTags) edits.push_back({t.location, end, {}, true});
                    else edits.push_back({t.location, end, "<span class=\"qb-tag\">" + QBHTMLEscape::text(t.text) + "</span>"});
                    break;
                case LTokenKind::dateRef:
                    edits.push_back({t.location, end, "<span class=\"qb-dateref\">" + QBHTMLEscape::text(t.text) + "</span>"});
                    break;
                case LTokenKind::taskMeta:
                    if (isTask) edits.push_back(marker(t.location, end));
                    break;
                case LTokenKind::string:
                    if (isTask) idMarkers(t, from, edits);
                    break;
                case LTokenKind::leftHighlight:
                case LTokenKind::legacyLeftHighlight:
                    if (std::find(paired.begin(), paired.end(), i) != paired.end()) edits.push_back({t.location, end, "<mark>"});
                    break;
                case LTokenKind::rightHighlight:
                case LTokenKind::legacyRightHighlight:
                    if (std::find(paired.begin(), paired.end(), i) != paired.end()) edits.push_back({t.location, end, "</mark>"});
                    break;
                default: break;
            }
        }
        std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.begin < b.begin; });
        std::size_t copied = from;
        for (Edit& edit : edits) {
            if (edit.begin < copied) continue;
            if (edit.strip) {
                const std::size_t floor = std::max(copied, contentStart);
                if (edit.begin > floor && isSpaceOrTab(text_[edit.begin - 1])) {
                    while (edit.begin > floor && isSpaceOrTab(text_[edit.begin - 1])) --edit.begin;
                } else {
                    while (edit.end < to && isSpaceOrTab(text_[edit.end])) ++edit.end;
                }
            }
            out_.append(text_.substr(copied, edit.begin - copied));
            out_ += edit.with;
            copied = edit.end;
        }
        out_.append(text_.substr(copied, to - copied));
    }

    std::string_view text_;
    const SharingOptions& options_;
    Lexer lexer_;
    LToken token_;
    std::vector<LToken> tokens_;
    std::string out_;
    bool inAdmonition_ = false;
};

}  // namespace

std::string QBMarkdownHTMLSteps::decorateLines(std::string_view text, const SharingOptions& options,
                                               std::shared_ptr<const QBProjectTermsSnapshot> terms) {
    return Decorator(text, options, std::move(terms)).run();
}

#include "QBCore/publish/QBBindAssembler.hpp"

#include "QBCore/platform/QBUnicode.hpp"
#include "QBCore/publish/QBBindCSSGenerator.hpp"
#include "QBCore/publish/QBBindFilter.hpp"
#include "QBCore/publish/QBBindHTMLText.hpp"
#include "QBCore/query/QBWordCount.hpp"

#include <algorithm>
#include <array>
#include <cctype>

namespace {

using Role = QBBindNoteRole;
using Absent = QBBindTokenResolver::Absent;

std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos) {
            if (start < text.size()) out.push_back(text.substr(start));
            break;
        }
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

std::string_view trimmedLeft(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    return s.substr(i);
}

bool isFence(std::string_view line) {
    auto t = trimmedLeft(line);
    return t.starts_with("```") || t.starts_with("~~~");
}

bool isBlankLine(std::string_view line) { return trimmedLeft(line).empty() || trimmedLeft(line) == "\r"; }

// Lines that continue a block when they follow another line directly.
bool joinsBlock(std::string_view line) {
    if (line.empty()) return false;
    if (line[0] == ' ' || line[0] == '\t') return true;  // nested list rows, continuation
    auto t = trimmedLeft(line);
    if (t.starts_with("- ") || t.starts_with("* ") || t.starts_with("+ ") || t.starts_with("|") || t.starts_with(">")) return true;
    std::size_t d = 0;
    while (d < t.size() && std::isdigit(static_cast<unsigned char>(t[d]))) ++d;
    return d > 0 && d + 1 < t.size() && (t[d] == '.' || t[d] == ')') && t[d + 1] == ' ';
}

std::string joinLines(const std::vector<std::string>& parts, bool finalBreak) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? "\n" : "") + parts[i];
    if (finalBreak) out += "\n";
    return out;
}

struct Item {
    Role role;
    std::string title;
    std::string markdown;  // filtered
};

struct Heading {
    std::vector<std::string> lines;  // expanded, escaped for HTML text
    std::string plainTitle;          // the lines joined with ": ", unescaped
};

Heading headingText(const QBBindHeading& spec, const QBBindTokenContext& context) {
    const std::string expanded = QBBindTokenResolver::expand(spec.prefix, context, Absent::empty) +
                                 QBBindTokenResolver::expand(spec.suffix, context, Absent::empty);
    Heading h;
    for (auto line : lines(expanded)) {
        std::string t = QBUnicode::trimmed(line);
        if (t.empty()) continue;
        h.plainTitle += (h.plainTitle.empty() ? "" : ": ") + t;
        h.lines.push_back(QBBindHTMLText::text(t));
    }
    if (h.lines.empty() && context.chapterTitle) {
        h.lines.push_back(QBBindHTMLText::text(*context.chapterTitle));
        h.plainTitle = *context.chapterTitle;
    }
    return h;
}

std::string structuralHeading(std::string_view kind, const Heading& h, const std::optional<std::string>& id, const std::string& title) {
    std::string out = "<h1 class=\"bind-" + std::string(kind) + "\"";
    if (id) out += " id=\"" + QBBindHTMLText::attribute(*id) + "\"";
    out += " data-title=\"" + QBBindHTMLText::attribute(title) + "\">";
    for (std::size_t i = 0; i < h.lines.size(); ++i) out += (i ? "<br>" : "") + h.lines[i];
    return out + "</h1>\n";
}

constexpr std::string_view kPageBreak = "<div class=\"bind-pagebreak\"></div>\n";

// The footnote section a converter appended to a note's fragment, cut out of it.
std::optional<std::string> takeFootnotes(std::string& html) {
    const auto start = html.rfind("<section class=\"footnotes\"");
    if (start == std::string::npos) return std::nullopt;
    const auto end = html.find("</section>", start);
    if (end == std::string::npos) return std::nullopt;
    std::string section = html.substr(start, end + 10 - start);
    html.erase(start, end + 10 - start);
    return section;
}

}  // namespace

std::vector<QBBindAssembler::BookBodySection> QBBindAssembler::splitBook(std::string_view body) {
    std::vector<BookBodySection> sections;
    BookBodySection current;
    std::vector<std::string> buffer;
    bool inFence = false;
    auto flush = [&] {
        current.body = joinLines(buffer, !buffer.empty());
        const bool blank = QBUnicode::trimmed(current.body).empty();
        if (!(current.role == Role::plain && current.title.empty() && blank)) sections.push_back(current);
        buffer.clear();
    };
    for (auto line : lines(body)) {
        if (isFence(line)) inFence = !inFence;
        if (!inFence) {
            if (auto heading = QBBindRoleKeywords::roleHeading(line)) {
                flush();
                current = BookBodySection{heading->role, heading->title, {}};
                continue;
            }
        }
        buffer.emplace_back(line);
    }
    flush();
    return sections;
}

std::string QBBindAssembler::displayTitle(std::string_view noteTitle) {
    std::size_t i = 0;
    while (i < noteTitle.size() && std::isdigit(static_cast<unsigned char>(noteTitle[i]))) ++i;
    // Three digits at most: a year that opens a title ("2001 A Space Odyssey") is part of it.
    if (i == 0 || i > 3) return std::string(noteTitle);
    std::size_t j = i;
    while (j < noteTitle.size() && (noteTitle[j] == ' ' || noteTitle[j] == '-' || noteTitle[j] == '.' || noteTitle[j] == '_')) ++j;
    if (j == i || j == noteTitle.size()) return std::string(noteTitle);
    return std::string(noteTitle.substr(j));
}

std::string QBBindAssembler::paragraphPerLine(std::string_view markdown) {
    std::vector<std::string> out;
    bool inFence = false;
    std::string_view previous;
    for (auto line : lines(markdown)) {
        if (isFence(line)) {
            if (!inFence && !previous.empty() && !isBlankLine(previous)) out.emplace_back();
            inFence = !inFence;
            out.emplace_back(line);
            previous = inFence ? std::string_view{} : std::string_view("```");
            continue;
        }
        if (!inFence && !isBlankLine(line) && !previous.empty() && !isBlankLine(previous) && !joinsBlock(line)) out.emplace_back();
        out.emplace_back(line);
        previous = line;
    }
    return joinLines(out, markdown.ends_with("\n"));
}

std::string QBBindAssembler::demoteHeadings(std::string_view markdown, std::string_view title) {
    std::vector<std::string> out;
    bool inFence = false;
    bool seenText = false;
    const std::string titleKey = QBUnicode::foldCase(QBUnicode::trimmed(title));
    for (auto line : lines(markdown)) {
        if (isFence(line)) inFence = !inFence;
        if (inFence || isFence(line)) {
            seenText = true;
            out.emplace_back(line);
            continue;
        }
        auto t = trimmedLeft(line);
        const auto hashes = t.find_first_not_of('#');
        const bool atx = !t.empty() && t[0] == '#' && line.size() - t.size() <= 3 &&
                         (hashes == std::string_view::npos || (hashes <= 6 && (t[hashes] == ' ' || t[hashes] == '\t')));
        if (atx && !seenText && !titleKey.empty() &&
            QBUnicode::foldCase(QBUnicode::trimmed(t.substr(hashes == std::string_view::npos ? t.size() : hashes))) == titleKey) {
            seenText = true;
            continue;
        }
        if (!isBlankLine(line)) seenText = true;
        if (atx && (hashes == std::string_view::npos ? t.size() : hashes) < 6) out.push_back("#" + std::string(t));
        else out.emplace_back(line);
    }
    return joinLines(out, markdown.ends_with("\n"));
}

QBBindAssembly QBBindAssembler::assemble(const std::vector<QBBindNoteInput>& notes, const QBBindSpec& spec, const Options& options) {
    const auto& filters = spec.filters;
    auto prepare = [&](Role role, const std::string& title, std::string_view body, bool wholeNote = true) {
        std::string markdown = wholeNote ? QBBindFilter::apply(body, filters) : QBBindFilter::applyToBody(body, filters);
        if (filters.paragraphStyle == QBBindParagraphStyle::quillbookNative) markdown = paragraphPerLine(markdown);
        return Item{role, title, demoteHeadings(markdown, title)};
    };

    std::vector<Item> items;
    for (const auto& note : notes) {
        if (note.role == Role::skip) continue;
        if (note.role != Role::book) {
            items.push_back(prepare(note.role, displayTitle(note.noteTitle), note.body));
            continue;
        }
        // Front matter comes off first, or its lines would be read as the book's text.
        const std::string body = filters.stripFrontmatter ? QBBindFilter::stripFrontMatter(note.body) : QBBindFilter::fenceFrontMatter(note.body);
        for (auto& section : splitBook(body)) {
            if (section.role == Role::skip) continue;
            items.push_back(prepare(section.role, section.title, section.body, false));
        }
    }
    std::vector<std::optional<Item>> named;
    for (const auto* note : {&options.named.copyright, &options.named.dedication, &options.named.epigraph, &options.named.aboutAuthor})
        named.push_back(*note ? std::optional(prepare(Role::plain, (*note)->noteTitle, (*note)->body)) : std::nullopt);

    QBBindAssembly result;
    QBBindTokenContext book = options.context;
    long long words = 0;
    for (const auto& item : items) words += QBWordCount::count(item.markdown);
    book.wordcount = words;
    result.wordCount = words;
    result.author = QBUnicode::trimmed(book.author);
    result.title = QBUnicode::trimmed(QBBindTokenResolver::expand(spec.frontMatter.titlePage.title, book, Absent::empty));
    if (result.title.empty()) result.title = QBBindTokenResolver::tagDisplayName(book.tagName);
    if (result.title.empty()) result.title = "Untitled";

    // Numbers and ids first: the table of contents comes before the headings it lists.
    struct Placed {
        const Item* item;
        std::optional<Heading> heading;
        std::optional<std::string> id;
        std::string convertedID;
    };
    std::vector<Placed> main;
    std::vector<const Item*> front, back, titlePages;
    int part = 0, chapter = 0;
    for (const auto& item : items) {
        switch (item.role) {
            case Role::titlePage: titlePages.push_back(&item); continue;
            case Role::frontMatter: front.push_back(&item); continue;
            case Role::endMatter: back.push_back(&item); continue;
            default: break;
        }
        Placed placed{&item, std::nullopt, std::nullopt, {}};
        QBBindTokenContext context = book;
        context.noteTitle = item.title;
        context.chapterTitle = item.title;
        if (item.role == Role::part) {
            context.partNumber = ++part;
            placed.heading = headingText(spec.headings.part, context);
            if (spec.headings.part.includeInToc) {
                placed.id = "bind-toc-chapter-" + std::to_string(result.toc.size() + 1);
                result.toc.push_back({QBBindTOCEntry::Kind::part, placed.heading->plainTitle, *placed.id});
            }
        } else if (item.role == Role::chapter) {
            context.partNumber = part > 0 ? std::optional(part) : std::nullopt;
            context.chapterNumber = ++chapter;
            placed.heading = headingText(spec.headings.h1, context);
            if (spec.headings.h1.includeInToc) {
                placed.id = "bind-toc-chapter-" + std::to_string(result.toc.size() + 1);
                result.toc.push_back({QBBindTOCEntry::Kind::chapter, placed.heading->plainTitle, *placed.id});
            }
        }
        main.push_back(std::move(placed));
    }

    const std::size_t total = items.size() + 4;
    std::size_t done = 0;
    std::size_t converted = 0;
    auto convert = [&](const Item& item) {
        std::string html = options.converter(item.markdown, "n" + std::to_string(++converted) + "-");
        if (options.progress) options.progress(++done, total);
        return html;
    };
    std::vector<std::pair<std::string, std::string>> endnotes;  // (chapter title, footnote section)
    auto placeFootnotes = [&](std::string& html, const std::string& title) {
        if (filters.footnotePlacement != QBBindFootnotePlacement::endOfBook) return;
        if (auto section = takeFootnotes(html)) endnotes.emplace_back(title, std::move(*section));
    };

    std::string body;
    // Front matter.
    body += "<div class=\"bind-frontmatter\">\n";
    const auto& tp = spec.frontMatter.titlePage;
    if (!titlePages.empty()) {
        body += "<div class=\"bind-titlepage\">\n";
        for (const auto* item : titlePages) body += convert(*item);
        body += "</div>\n";
    } else if (tp.include) {
        body += "<div class=\"bind-titlepage\">\n<p class=\"bind-title\">" + QBBindHTMLText::text(result.title) + "</p>\n";
        const std::string subtitle = QBUnicode::trimmed(QBBindTokenResolver::expand(tp.subtitle, book, Absent::empty));
        if (!subtitle.empty()) body += "<p class=\"bind-subtitle\">" + QBBindHTMLText::text(subtitle) + "</p>\n";
        const std::string author = QBUnicode::trimmed(QBBindTokenResolver::expand(tp.author, book, Absent::empty));
        if (!author.empty()) body += "<p class=\"bind-author\">" + QBBindHTMLText::text(author) + "</p>\n";
        body += "</div>\n";
    }
    const std::array<std::string_view, 3> frontClasses{"bind-copyright", "bind-dedication", "bind-epigraph"};
    for (std::size_t i = 0; i < 3; ++i) {
        if (!named[i]) continue;
        std::string html = convert(*named[i]);
        placeFootnotes(html, named[i]->title);
        body += "<div class=\"" + std::string(frontClasses[i]) + "\">\n" + html + "</div>\n" + std::string(kPageBreak);
    }
    const auto& tocSpec = spec.frontMatter.tableOfContents;
    if (tocSpec.include && !result.toc.empty()) {
        const bool hasParts = std::any_of(result.toc.begin(), result.toc.end(), [](const auto& e) { return e.kind == QBBindTOCEntry::Kind::part; });
        body += "<nav class=\"bind-toc\" aria-label=\"Contents\">\n<h1 class=\"bind-toc-title\">" +
                QBBindHTMLText::text(QBBindTokenResolver::expand(tocSpec.title, book, Absent::empty)) + "</h1>\n<ol class=\"bind-toc-list\">\n";
        for (const auto& entry : result.toc) {
            const int depth = entry.kind == QBBindTOCEntry::Kind::part || !hasParts ? 1 : 2;
            if (depth > std::max(1, tocSpec.maxDepth)) continue;
            const std::string id = QBBindHTMLText::attribute(entry.id);
            body += std::string("<li class=\"bind-toc-entry") +
                    (entry.kind == QBBindTOCEntry::Kind::chapter ? " bind-toc-entry-chapter" : " bind-toc-entry-part") + "\"><a href=\"#" +
                    id + "\">" + QBBindHTMLText::text(entry.title) + "</a> <span class=\"toc-page\" data-target-id=\"" + id +
                    "\"></span></li>\n";
        }
        body += "</ol>\n</nav>\n";
    }
    for (const auto* item : front) {
        std::string html = convert(*item);
        placeFootnotes(html, item->title);
        body += "<div class=\"bind-front-note\">\n" + html + "</div>\n" + std::string(kPageBreak);
    }
    body += "</div>\n";

    // The main text.
    bool textSinceHeading = false;
    std::string currentTitle;
    for (const auto& placed : main) {
        const Item& item = *placed.item;
        const bool hasText = !QBUnicode::trimmed(item.markdown).empty();
        if (placed.heading) {
            const auto& headingSpec = item.role == Role::part ? spec.headings.part : spec.headings.h1;
            if (headingSpec.pageBreakBefore) body += kPageBreak;
            body += structuralHeading(item.role == Role::part ? "part" : "chapter", *placed.heading, placed.id, item.title);
            textSinceHeading = false;
            currentTitle = item.title;
        } else if (item.role == Role::scene && textSinceHeading && hasText) {
            body += "<hr class=\"bind-scene-break\">\n";
        }
        std::string html = convert(item);
        placeFootnotes(html, currentTitle.empty() ? item.title : currentTitle);
        body += html;
        textSinceHeading = textSinceHeading || hasText;
    }

    // Back matter.
    if (!back.empty() || named[3]) body += "<div class=\"bind-backmatter\">\n";
    for (const auto* item : back) {
        std::string html = convert(*item);
        placeFootnotes(html, item->title);
        body += std::string(kPageBreak) + "<div class=\"bind-end-note\">\n" + html + "</div>\n";
    }
    if (named[3]) {
        std::string html = convert(*named[3]);
        placeFootnotes(html, named[3]->title);
        body += std::string(kPageBreak) + "<div class=\"bind-about-author\">\n" + html + "</div>\n";
    }
    if (!back.empty() || named[3]) body += "</div>\n";
    if (!endnotes.empty()) {
        body += "<section class=\"bind-endnotes\">\n<h2 class=\"bind-endnotes-title\">Notes</h2>\n";
        for (const auto& [title, section] : endnotes)
            body += "<h3 class=\"bind-endnotes-chapter\">" + QBBindHTMLText::text(title) + "</h3>\n" + section + "\n";
        body += "</section>\n";
    }
    if (options.progress) options.progress(total, total);

    result.css = QBBindCSSGenerator::css(spec, book);
    result.body = std::move(body);
    result.html = "<!DOCTYPE html>\n<html lang=\"" + QBBindHTMLText::attribute(options.language) + "\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
                  QBBindHTMLText::text(result.title) + "</title>\n<style>\n" + result.css + "</style>\n</head>\n<body>\n" + result.body +
                  "</body>\n</html>\n";
    return result;
}

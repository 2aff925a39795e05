#include "QBCore/publish/QBBindCSSGenerator.hpp"

#include "QBCore/publish/QBBindThemes.hpp"

#include <array>
#include <cctype>
#include <cstdio>

namespace QBBindCSSGenerator {

namespace {

std::string cssNumber(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.4g", value);
    return buffer;
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool containsAny(const std::string& text, std::initializer_list<std::string_view> needles) {
    for (auto n : needles)
        if (text.find(n) != std::string::npos) return true;
    return false;
}

// Escapes for a CSS string in either quote; "<" too, so "</style>" cannot appear when the sheet
// is inlined in HTML.
std::string cssEscaped(std::string_view text, char quote) {
    std::string out;
    for (unsigned char c : text) {
        if (c == '\\' || c == static_cast<unsigned char>(quote)) {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\A ";
        } else if (c < 0x20 || c == 0x7f || c == '<') {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\%X ", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string_view counterStyle(QBBindPageNumberStyle style) {
    switch (style) {
        case QBBindPageNumberStyle::arabic: return "decimal";
        case QBBindPageNumberStyle::romanLower: return "lower-roman";
        case QBBindPageNumberStyle::romanUpper: return "upper-roman";
    }
    return "decimal";
}

std::string_view align(QBBindAlignment a) { return rawValue(a); }

// A running head as a CSS content value.
std::string content(std::string_view text, const QBBindTokenContext& context, QBBindPageNumberStyle style) {
    std::string out;
    std::string literal;
    auto flush = [&] {
        if (literal.empty()) return;
        out += (out.empty() ? "" : " ") + QBBindCSSGenerator::quoted(QBBindTokenResolver::expand(literal, context, QBBindTokenResolver::Absent::empty));
        literal.clear();
    };
    std::size_t i = 0;
    while (i < text.size()) {
        bool matched = false;
        for (auto [token, value] : std::array<std::pair<std::string_view, std::string>, 3>{
                 {{"{page}", "counter(page, " + std::string(counterStyle(style)) + ")"},
                  {"{title}", "string(bind-chapter-title)"},
                  {"{notetitle}", "string(bind-chapter-title)"}}}) {
            if (text.substr(i).starts_with(token)) {
                flush();
                out += (out.empty() ? "" : " ") + value;
                i += token.size();
                matched = true;
                break;
            }
        }
        if (!matched) literal += text[i++];
    }
    flush();
    return out.empty() ? "none" : out;
}

void marginBoxes(std::string& css, const QBBindHeaderFooter& hf, const QBBindTokenContext& context, QBBindPageNumberStyle style,
                 bool blank) {
    const std::array<std::pair<std::string_view, const std::string*>, 6> boxes{{{"top-left", &hf.headerLeft},
                                                                                {"top-center", &hf.headerCenter},
                                                                                {"top-right", &hf.headerRight},
                                                                                {"bottom-left", &hf.footerLeft},
                                                                                {"bottom-center", &hf.footerCenter},
                                                                                {"bottom-right", &hf.footerRight}}};
    for (const auto& [box, text] : boxes) {
        css += "  @" + std::string(box) + " { content: ";
        css += blank || hf.style == QBBindHeaderFooterStyle::none ? "none" : content(*text, context, style);
        css += "; font-size: 9pt; }\n";
    }
}

std::string_view lineHeight(QBBindLineSpacing spacing) {
    switch (spacing) {
        case QBBindLineSpacing::single: return "1.25";
        case QBBindLineSpacing::oneAndAHalf: return "1.75";
        case QBBindLineSpacing::double_: return "2.3";
    }
    return "1.25";
}

void heading(std::string& css, std::string_view selector, const QBBindHeading& h, const std::string& font) {
    css += std::string(selector) + " {\n  font-family: " + font + ";\n  font-size: " + cssNumber(h.sizePt) + "pt;\n  font-weight: " +
           (h.weight == QBBindFontWeight::bold ? "bold" : "normal") + ";\n  text-align: " + std::string(align(h.alignment)) +
           ";\n  margin-top: " + cssNumber(h.spacingBeforePt) + "pt;\n  margin-bottom: " + cssNumber(h.spacingAfterPt) +
           "pt;\n  text-indent: 0;\n  break-after: avoid;\n  page-break-after: avoid;\n";
    if (h.pageBreakBefore) css += "  break-before: page;\n  page-break-before: always;\n";
    css += "}\n";
}

std::string pageRules(const QBBindSpec& spec, const QBBindTokenContext& context) {
    std::string out;
    const auto& hf = spec.headerFooter;
    const auto page = spec.page.effectiveDimensions();
    const auto& m = spec.page.marginIn;
    out += "/* Page */\n@page {\n  size: " + cssNumber(page.widthIn) + "in " + cssNumber(page.heightIn) + "in;\n  margin: " +
           cssNumber(m.topIn) + "in " + cssNumber(m.rightIn) + "in " + cssNumber(m.bottomIn) + "in " + cssNumber(m.leftIn) + "in;\n";
    marginBoxes(out, hf, context, hf.pageNumberStyle, false);
    out += "}\n";
    if (hf.firstPageBlank) {
        out += "@page :first {\n";
        marginBoxes(out, hf, context, hf.pageNumberStyle, true);
        out += "}\n";
    }
    out += "@page bind-front {\n";
    marginBoxes(out, hf, context, hf.frontMatterPageStyle, false);
    out += "}\n.bind-frontmatter { page: bind-front; }\n";
    if (hf.suppressOnChapterFirstPage) {
        out += "section.bind-chapter-section, section.bind-part-section { page: bind-chapter; }\n@page bind-chapter:first {\n";
        marginBoxes(out, hf, context, hf.pageNumberStyle, true);
        out += "}\n";
    }
    out += "h1.bind-chapter, h1.bind-part { string-set: bind-chapter-title attr(data-title); }\n";
    return out;
}

}  // namespace

std::string quoted(std::string_view text) { return "\"" + cssEscaped(text, '"') + "\""; }

std::string fontFamily(std::string_view family) {
    if (family.starts_with("-apple-system") || family.starts_with("system-ui")) {
        // Unquoted on purpose: these are keywords, and quoting turns them into family names.
        std::string keyword;
        for (char c : family)
            if (std::isalnum(static_cast<unsigned char>(c)) || c == '-') keyword += c;
            else break;
        return keyword + ", system-ui, sans-serif";
    }
    const std::string name = lower(family);
    std::string fallback = "Georgia, 'Times New Roman', serif";
    if (containsAny(name, {"mono", "courier", "menlo", "consolas"})) fallback = "Menlo, Consolas, monospace";
    else if (containsAny(name, {"sans", "helvetica", "arial", "inter"})) fallback = "Helvetica, Arial, sans-serif";
    return "'" + cssEscaped(family, '\'') + "', " + fallback;
}

std::string css(const QBBindSpec& spec, const QBBindTokenContext& context, Media media) {
    std::string out;
    if (media == Media::paged) out += pageRules(spec, context);

    const auto& t = spec.typography;
    const std::string bodyFont = fontFamily(t.bodyFont);
    const std::string headingFont = fontFamily(t.headingFont);
    out += "\n/* Body */\nbody {\n  font-family: " + bodyFont + ";\n  font-size: " + cssNumber(t.bodySizePt) + "pt;\n  line-height: " +
           std::string(lineHeight(t.lineSpacing)) + ";\n  margin: 0;\n}\np {\n  margin: 0 0 " + cssNumber(t.paragraphSpacingPt) +
           "pt 0;\n  text-indent: " + cssNumber(t.firstLineIndentIn) + "in;\n  text-align: " + (t.justifyBody ? "justify" : "left") +
           ";\n  widows: 3;\n  orphans: 3;\n}\n";
    // The first paragraph after a heading or a break is set flush, as books do.
    out += "h1 + p, h2 + p, h3 + p, h4 + p, hr + p, .bind-pagebreak + p, blockquote p, li p, figure + p { text-indent: 0; }\n";

    out += "\n/* Headings */\n";
    heading(out, "h1.bind-part", spec.headings.part, headingFont);
    out += "h1.bind-part { white-space: pre-line; }\n";
    heading(out, "h1.bind-chapter", spec.headings.h1, headingFont);
    heading(out, "h1, h2", spec.headings.h2, headingFont);
    heading(out, "h3, h4, h5, h6", spec.headings.h3, headingFont);
    // Structural headings again after the generic rules, so those never override them.
    heading(out, "body h1.bind-part", spec.headings.part, headingFont);
    heading(out, "body h1.bind-chapter", spec.headings.h1, headingFont);

    const auto& sb = spec.sceneBreak;
    out += "\n/* Scene breaks */\nhr {\n  border: none;\n  margin: " + cssNumber(sb.spacingBeforePt) + "pt auto " +
           cssNumber(sb.spacingAfterPt) + "pt auto;\n  text-align: " + std::string(align(sb.alignment)) + ";\n  break-after: avoid;\n";
    switch (sb.rendering) {
        case QBBindSceneBreakRendering::centeredText:
            out += "  height: auto;\n  overflow: visible;\n}\nhr::after {\n  content: " + QBBindCSSGenerator::quoted(sb.text) +
                   ";\n  display: block;\n  text-align: center;\n  letter-spacing: 0.4em;\n  font-size: 1.1em;\n}\n";
            break;
        case QBBindSceneBreakRendering::horizontalRule:
            out += "  width: 25%;\n  border-top: 1px solid currentColor;\n}\n";
            break;
        case QBBindSceneBreakRendering::blankLine:
            out += "  height: 1em;\n}\n";
            break;
    }

    out += "\n/* Code */\npre, code, kbd, samp {\n  font-family: " + fontFamily(t.codeFont) + ";\n  font-size: " + cssNumber(t.codeSizePt) +
           "pt;\n}\npre {\n  background: #f4f4f4;\n  padding: 0.6em 0.8em;\n  white-space: pre-wrap;\n  overflow-wrap: anywhere;\n  "
           "text-indent: 0;\n  line-height: 1.3;\n}\ncode { background: #f4f4f4; padding: 0 0.15em; }\npre code { padding: 0; }\n";

    const auto& tp = spec.frontMatter.titlePage;
    const std::string justify = tp.verticalPosition == "top" ? "flex-start" : tp.verticalPosition == "bottom" ? "flex-end" : "center";
    out += "\n/* Title page */\n.bind-titlepage {\n  display: flex;\n  flex-direction: column;\n  justify-content: " + justify +
           ";\n  min-height: 90vh;\n  text-align: " + std::string(align(tp.alignment)) +
           ";\n  break-after: page;\n  page-break-after: always;\n}\n.bind-titlepage p { text-indent: 0; }\n"
           ".bind-titlepage .bind-title { font-family: " + headingFont +
           "; font-size: 2.4em; font-weight: bold; line-height: 1.15; margin: 0 0 0.4em 0; }\n"
           ".bind-titlepage .bind-subtitle { font-size: 1.4em; margin: 0 0 1.5em 0; }\n"
           ".bind-titlepage .bind-author { font-size: 1.2em; }\n";

    out += R"css(
/* Tables, footnotes, contents, page breaks, diagrams */
table { border-collapse: collapse; margin: 1em 0; font-size: 0.95em; text-indent: 0; }
th, td { border: 1px solid #999; padding: 0.25em 0.5em; vertical-align: top; }
th { font-weight: bold; }
sup.footnote-ref, a.footnote-ref { font-size: 0.75em; vertical-align: super; line-height: 0; }
section.footnotes { font-size: 0.9em; margin-top: 2em; }
section.footnotes hr { width: 30%; margin: 1em 0; border: none; border-top: 1px solid currentColor; }
section.footnotes hr::after { content: none; }
section.footnotes p { text-indent: 0; }
section.bind-endnotes { break-before: page; page-break-before: always; }
nav.bind-toc { break-after: page; page-break-after: always; }
nav.bind-toc ol.bind-toc-list { list-style: none; padding: 0; margin: 0; }
nav.bind-toc li.bind-toc-entry { margin: 0.3em 0; text-indent: 0; }
nav.bind-toc li.bind-toc-entry-chapter { margin-left: 1.5em; }
nav.bind-toc a { text-decoration: none; color: inherit; }
nav.bind-toc span.toc-page { float: right; }
nav.bind-toc span.toc-page::after { content: target-counter(attr(data-target-id url), page); }
.bind-pagebreak { break-after: page; page-break-after: always; height: 0; }
figure { margin: 1em auto; text-align: center; break-inside: avoid; }
figure img, img { max-width: 100%; height: auto; }
figure.bind-mermaid img { max-width: 100%; }
figure.bind-mermaid-caption { color: #666; font-size: 0.9em; }
ul.contains-task-list, li.task-list-item { list-style: none; }
)css";

    out += "\n";
    if (auto theme = QBBindThemes::css(spec.theme)) out += *theme;
    else out += *QBBindThemes::css("manuscript");
    return out;
}

}  // namespace QBBindCSSGenerator

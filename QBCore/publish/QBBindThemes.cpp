#include "QBCore/publish/QBBindThemes.hpp"

namespace QBBindThemes {

namespace {

// Plain black on white, as an editor expects a submission: no colour, underlined links, quiet
// tables, block quotes indented rather than boxed.
constexpr std::string_view kManuscript = R"css(/* Theme: manuscript */
html { color: #000; background: #fff; }
a { color: inherit; text-decoration: underline; }
blockquote { margin: 1em 0.75in; padding: 0; font-style: normal; }
table { border-top: 1px solid #000; border-bottom: 1px solid #000; }
th { border-bottom: 1px solid #000; font-weight: bold; }
th, td { padding: 0.2em 0.6em; }
mark { background: none; text-decoration: underline; }
.bind-titlepage .bind-title { text-transform: uppercase; letter-spacing: 0.05em; }
.bind-titlepage .bind-author { margin-top: 2em; }
figure figcaption { font-style: italic; text-align: center; font-size: 0.9em; }
)css";

// The familiar look of rendered repositories: sans-serif headings with a hairline under them,
// tinted code blocks and zebra-striped tables, blue links.
constexpr std::string_view kGithub = R"css(/* Theme: github */
html { color: #1f2328; background: #fff; }
a { color: #0969da; text-decoration: none; }
a:hover { text-decoration: underline; }
h1, h2 { padding-bottom: 0.3em; border-bottom: 1px solid #d1d9e0; }
h1.bind-chapter, h1.bind-part, h1.bind-toc-title { border-bottom: none; }
blockquote { margin: 1em 0; padding: 0 1em; color: #59636e; border-left: 0.25em solid #d1d9e0; }
pre { background: #f6f8fa; border-radius: 6px; padding: 16px; line-height: 1.45; }
code { background: rgba(129, 139, 152, 0.12); border-radius: 6px; padding: 0.2em 0.4em; }
pre code { background: none; padding: 0; }
table { border-spacing: 0; }
th, td { border: 1px solid #d1d9e0; padding: 6px 13px; }
tr:nth-child(2n) { background: #f6f8fa; }
mark { background: #fff8c5; color: inherit; }
kbd { border: 1px solid #d1d9e0; border-bottom-width: 2px; border-radius: 6px; padding: 0.1em 0.4em; }
)css";

// International typographic style: flush-left, strong contrast of weights, a red accent and
// generous white space, numbers set like a poster.
constexpr std::string_view kSwiss = R"css(/* Theme: swiss */
html { color: #111; background: #fff; }
p { text-align: left; hyphens: auto; }
a { color: #d62718; text-decoration: none; border-bottom: 1px solid currentColor; }
h1, h2, h3, h4 { letter-spacing: -0.01em; line-height: 1.1; }
h1.bind-chapter, h1.bind-part { text-align: left; border-top: 6px solid #d62718; padding-top: 0.4em; }
h2 { text-transform: uppercase; letter-spacing: 0.08em; font-size: 0.95em; }
blockquote { margin: 1.5em 0; padding-left: 1em; border-left: 4px solid #111; font-weight: 500; }
table { border-top: 3px solid #111; }
th { text-align: left; text-transform: uppercase; letter-spacing: 0.06em; font-size: 0.8em; border-bottom: 1px solid #111; }
th, td { padding: 0.4em 0.8em 0.4em 0; }
mark { background: #d62718; color: #fff; }
.bind-titlepage .bind-title { font-weight: bold; font-size: 3em; line-height: 1; text-align: left; }
.bind-titlepage .bind-subtitle, .bind-titlepage .bind-author { text-align: left; }
nav.bind-toc li.bind-toc-entry { border-bottom: 1px solid #ddd; padding: 0.2em 0; }
)css";

// A paper in a journal: small caps for headings and the title page, numbered-looking captions,
// booktabs tables, footnotes in a smaller size.
constexpr std::string_view kAcademic = R"css(/* Theme: academic */
html { color: #000; background: #fff; }
a { color: #1a3d7c; text-decoration: none; }
h2, h3 { font-variant: small-caps; letter-spacing: 0.03em; }
h1.bind-chapter, h1.bind-part { font-variant: small-caps; font-weight: normal; }
blockquote { margin: 1em 2em; font-size: 0.95em; }
table { border-top: 2px solid #000; border-bottom: 2px solid #000; margin: 1em auto; }
th { border-bottom: 1px solid #000; }
th, td { padding: 0.25em 0.75em; }
figure figcaption { font-size: 0.9em; text-align: center; }
figure figcaption::before { content: "Figure. "; font-weight: bold; }
section.footnotes { font-size: 0.85em; }
.bind-titlepage .bind-title { font-variant: small-caps; font-size: 2em; }
.bind-titlepage .bind-author { font-style: italic; }
)css";

}  // namespace

const std::vector<Descriptor>& all() {
    static const std::vector<Descriptor> themes{
        {"manuscript", "Manuscript"}, {"github", "GitHub"}, {"swiss", "Swiss"}, {"academic", "Academic"}};
    return themes;
}

std::optional<std::string_view> css(std::string_view id) {
    if (id == "manuscript") return kManuscript;
    if (id == "github") return kGithub;
    if (id == "swiss") return kSwiss;
    if (id == "academic") return kAcademic;
    return std::nullopt;
}

}  // namespace QBBindThemes

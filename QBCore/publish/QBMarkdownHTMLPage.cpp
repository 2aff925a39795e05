#include "QBCore/publish/QBMarkdownHTMLPage.hpp"

#include "QBCore/publish/QBHTMLEscape.hpp"

namespace {

constexpr std::string_view kStyleSheet = R"CSS(:root {
  color-scheme: light dark;
  --text: #1f2328; --muted: #656d76; --background: #ffffff; --surface: #f6f8fa;
  --border: #d0d7de; --accent: #0969da; --tag: #8250df; --mark: #fff3b0;
  --note: #0969da; --tip: #1a7f37; --important: #8250df; --warning: #9a6700; --caution: #cf222e;
}
@media (prefers-color-scheme: dark) {
  :root {
    --text: #e6edf3; --muted: #8d96a0; --background: #0d1117; --surface: #161b22;
    --border: #30363d; --accent: #4493f8; --tag: #ab7df8; --mark: #5c4a00;
    --note: #4493f8; --tip: #3fb950; --important: #ab7df8; --warning: #d29922; --caution: #f85149;
  }
}
* { box-sizing: border-box; }
html { -webkit-text-size-adjust: 100%; }
body {
  margin: 0 auto; max-width: 46rem; padding: 3rem 1.5rem 5rem;
  font: 17px/1.65 -apple-system, BlinkMacSystemFont, "Segoe UI", "Helvetica Neue", Arial, sans-serif;
  color: var(--text); background: var(--background);
}
h1, h2, h3, h4, h5, h6 { line-height: 1.25; margin: 2em 0 0.6em; font-weight: 650; }
h1 { font-size: 2em; margin-top: 0; } h2 { font-size: 1.5em; } h3 { font-size: 1.25em; }
h1, h2 { padding-bottom: 0.3em; border-bottom: 1px solid var(--border); }
p, ul, ol, blockquote, table, pre, figure { margin: 0 0 1em; }
a { color: var(--accent); text-decoration: none; } a:hover { text-decoration: underline; }
ul, ol { padding-left: 1.6em; } li + li { margin-top: 0.2em; }
li:has(> input[type="checkbox"]) { list-style: none; margin-left: -1.4em; }
input[type="checkbox"] { margin: 0 0.45em 0 0; vertical-align: -0.1em; }
input[data-task-state="in-progress"] { accent-color: var(--warning); box-shadow: inset 0 0 0 2px var(--warning); border-radius: 3px; }
li:has(> input[data-task-state="cancelled"]) { color: var(--muted); text-decoration: line-through; }
blockquote { margin-left: 0; padding: 0 1em; color: var(--muted); border-left: 0.25em solid var(--border); }
code, kbd, samp, pre { font-family: ui-monospace, SFMono-Regular, Menlo, Consolas, monospace; font-size: 0.88em; }
code { padding: 0.15em 0.35em; border-radius: 6px; background: var(--surface); }
pre { padding: 1em; overflow: auto; line-height: 1.45; border-radius: 8px; background: var(--surface); }
pre code { padding: 0; background: none; font-size: 1em; }
table { border-collapse: collapse; display: block; overflow: auto; }
th, td { padding: 0.4em 0.8em; border: 1px solid var(--border); }
th { background: var(--surface); font-weight: 600; }
tr:nth-child(2n) td { background: color-mix(in srgb, var(--surface) 50%, transparent); }
hr { height: 1px; margin: 2em 0; border: 0; background: var(--border); }
img { max-width: 100%; height: auto; border-radius: 4px; }
mark { padding: 0 0.15em; border-radius: 3px; color: inherit; background: var(--mark); }
del { color: var(--muted); }
.qb-tag { color: var(--tag); font-weight: 500; }
.backlink { color: var(--accent); border-bottom: 1px dashed currentColor; }
a.backlink:hover { text-decoration: none; border-bottom-style: solid; }
.backlink-unresolved { color: var(--muted); }
.qb-dateref { padding: 0 0.3em; border-radius: 4px; background: var(--surface); white-space: nowrap; }
.qb-taskmeta { margin-left: 0.2em; padding: 0 0.4em; border-radius: 999px; font-size: 0.8em; color: var(--muted);
  border: 1px solid var(--border); white-space: nowrap; }
.qb-figure { margin: 1.5em 0; text-align: center; }
.qb-figure figcaption { margin-top: 0.5em; font-size: 0.9em; color: var(--muted); }
.qb-web-image { display: inline-block; padding: 1.5em 2em; border: 1px dashed var(--border); border-radius: 8px;
  color: var(--muted); font-size: 0.9em; }
.qb-admonition { margin: 0 0 1em; padding: 0.6em 1em; border-left: 0.25em solid var(--note); border-radius: 4px;
  background: color-mix(in srgb, var(--note) 8%, transparent); }
.qb-admonition > :last-child { margin-bottom: 0; }
.qb-admonition-title { font-weight: 600; color: var(--note); }
.qb-admonition-tip { border-color: var(--tip); background: color-mix(in srgb, var(--tip) 8%, transparent); }
.qb-admonition-tip .qb-admonition-title { color: var(--tip); }
.qb-admonition-important { border-color: var(--important); background: color-mix(in srgb, var(--important) 8%, transparent); }
.qb-admonition-important .qb-admonition-title { color: var(--important); }
.qb-admonition-warning { border-color: var(--warning); background: color-mix(in srgb, var(--warning) 8%, transparent); }
.qb-admonition-warning .qb-admonition-title { color: var(--warning); }
.qb-admonition-caution { border-color: var(--caution); background: color-mix(in srgb, var(--caution) 8%, transparent); }
.qb-admonition-caution .qb-admonition-title { color: var(--caution); }
.qb-attachment-card { display: inline-flex; align-items: center; gap: 0.5em; padding: 0.35em 0.8em; border: 1px solid var(--border);
  border-radius: 8px; background: var(--surface); color: var(--text); }
.qb-attachment-card:hover { border-color: var(--accent); text-decoration: none; }
.qb-attachment-kind { font-size: 0.75em; text-transform: uppercase; letter-spacing: 0.05em; color: var(--muted); }
.footnote-ref a { padding: 0 0.1em; }
.footnotes { margin-top: 3em; font-size: 0.9em; color: var(--muted); }
.footnotes hr { margin-bottom: 1.5em; }
.footnotes li p { margin: 0 0 0.4em; }
.footnote-backref { margin-left: 0.2em; }
@media print { body { max-width: none; padding: 0; font-size: 11pt; } a { color: inherit; } }
)CSS";

}  // namespace

std::string_view QBMarkdownHTMLPage::styleSheet() { return kStyleSheet; }

std::string QBMarkdownHTMLPage::page(std::string_view fragment, std::string_view title, std::string_view language) {
    std::string out;
    out.reserve(fragment.size() + kStyleSheet.size() + 512);
    out += "<!DOCTYPE html>\n<html lang=\"" + QBHTMLEscape::attribute(language) + "\">\n<head>\n<meta charset=\"utf-8\">\n";
    out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    out += "<title>" + QBHTMLEscape::text(title) + "</title>\n<style>\n";
    out += kStyleSheet;
    out += "</style>\n</head>\n<body>\n<article class=\"qb-note\">\n";
    out += fragment;
    if (!fragment.empty() && fragment.back() != '\n') out += '\n';
    out += "</article>\n</body>\n</html>\n";
    return out;
}

#pragma once
// The passes of QBMarkdownToHTML, each a pure function of its input, in the order convert() runs
// them. Exposed so each pass can be held to its rules on small inputs; callers use convert().
//
// Text passes see lines split at line feeds. A line whose trimmed text starts with three backticks
// opens or closes fenced code; fenced code passes every step unchanged (the indentation step
// only turns its leading tabs into spaces).
#include "QBCore/projects/QBProjectTerms.hpp"
#include "QBCore/publish/QBSharingOptions.hpp"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace QBMarkdownHTMLSteps {

// The body as the note file reader reads it (strict reader, else the salvage reader); the text
// unchanged when it has no front matter block, or one that is never closed.
std::string withoutFrontMatter(std::string_view text);

// Line breaks as line feeds, and on each task line outside fenced code (QBTaskHash::isTaskLine)
// the marks that the later passes turn into "<!--qbid:…-->" (the line's identity, when it has
// one) and "<!--qbstate:…-->" (in-progress and cancelled tasks, whose boxes become "[ ]" and
// "[x]" so cmark-gfm draws a checkbox for every task), right after the checkbox prefix. Task
// lines inside fenced code use up their identity without a mark, as the front matter counts them.
// Bytes 0x01 and 0x02 are the marks' delimiters and are dropped from the text.
std::string markTaskLines(std::string_view body, const std::vector<std::string>& taskIDs);
// The marks as the HTML comments the checkbox binding reads.
std::string expandTaskMarks(std::string_view text, const std::vector<std::string>& taskIDs);

// Every "<!--" … "-->" outside fenced and inline code removed; an unclosed "<!--" stays.
std::string withoutComments(std::string_view text);

// Outline tabs → CommonMark indentation: list lines nest by four spaces per tab above the tab
// level of the list's first item, other lines lose their leading tabs (a plain line no deeper
// than the list it follows ends the list with a blank line); in fenced code each leading tab
// becomes four spaces.
std::string normalizeIndentation(std::string_view text);

// A blank line before a line that starts a block a person typed without one: after a quote, a
// table, a level-one heading, a list after a non-list line, and a thematic break after text (so
// the text does not become a heading).
std::string separateBlocks(std::string_view text);

// "<title", "<script", "</style", … (case-insensitive, whole tag names) written as "&lt;…", so
// document-level tags show as text. Fenced and inline code keep theirs.
std::string neutralizeDocumentTags(std::string_view text);

// Wiki links, tags, date references, task markers and highlights decorated (or stripped) by the
// sharing options, task lines handled by the task mode, admonition quotes turned into boxes.
// Tokens are read by the note lexer, as the index reads them; `terms` (null: the default words)
// name the project marker.
std::string decorateLines(std::string_view text, const SharingOptions& options,
                          std::shared_ptr<const QBProjectTermsSnapshot> terms = nullptr);

// Footnote definitions taken out and appended as a numbered list; references become superscript
// links. Ids: idPrefix + "fn-" + label, idPrefix + "fnref-" + label (+ "-2", … for later
// references), the label with bytes other than letters, digits and "-" written as "_XX".
std::string placeFootnotes(std::string_view text, std::string_view idPrefix);

// The rendered fragment: checkboxes bound to their task marks, images sized (or, when web images
// are not loaded, replaced by a placeholder), attachment links written by the options, active
// content removed when the options ask for it.
std::string finishElements(std::string_view html, const SharingOptions& options, bool interactiveCheckboxes, bool loadWebImages);

// Paragraphs holding one image with alt text become figures captioned by it.
std::string makeFigures(std::string_view html);

}  // namespace QBMarkdownHTMLSteps

#pragma once
// The spec's content filters over one note's markdown, before it is converted. Each note is
// filtered on its own, so an unclosed comment or fence in one note never reaches the next.
//
// In order: front matter (removed by the note file reader, or kept as a fenced block when not
// stripped, so it reads as what it is), metadata lines ("key:: value" inline fields), HTML
// comments, task lines or task markers, tags, diagram fences. Fenced code is never touched by
// the tag, task, metadata or comment filters: a "#include" or "<!--" in a code sample is code.
// Tags are those the extractor reads: "#" at the start of a line or after white space, a letter,
// then letters, digits, "_", "-" and "/" ("C#" and "page#anchor" are not tags); inline code
// spans keep theirs. Task markers ("due:", "done:", "priority:", "id:") go only on task lines.
#include "QBCore/publish/QBBindSpec.hpp"

#include <string>
#include <string_view>

namespace QBBindFilter {

inline constexpr std::string_view kDiagramPlaceholder = "*(diagram — view on Mac)*";
inline constexpr std::string_view kDiagramCaption = "<figure class=\"bind-mermaid-caption\"><em>(diagram — view source)</em></figure>";

std::string apply(std::string_view markdown, const QBBindFilters& filters);
// Every step but the front matter one: for text that is not a whole note (a book's section).
std::string applyToBody(std::string_view markdown, const QBBindFilters& filters);

// The single steps, for the tests and for callers that need one.
std::string stripFrontMatter(std::string_view markdown);
std::string fenceFrontMatter(std::string_view markdown);
std::string stripMetadataLines(std::string_view markdown);
std::string stripComments(std::string_view markdown);
std::string stripTasks(std::string_view markdown, QBBindStripTasks mode);
std::string stripTags(std::string_view markdown);
// renderMermaid false: the placeholder; true: the caption figure (no diagram renderer here).
std::string replaceDiagrams(std::string_view markdown, bool renderMermaid);

}  // namespace QBBindFilter

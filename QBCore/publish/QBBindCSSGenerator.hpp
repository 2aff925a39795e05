#pragma once
// The style sheet of a bound book, from its spec, in this order of concerns: page (size, margins,
// running heads), body text, headings, scene breaks, code, title page, fixed rules (tables,
// footnotes, contents, page breaks, diagrams), then the theme. Every text taken from the spec goes
// through CSS string escaping, so a font or running head never ends a rule or the style element.
#include "QBCore/publish/QBBindSpec.hpp"
#include "QBCore/publish/QBBindTokenResolver.hpp"

#include <string>
#include <string_view>

namespace QBBindCSSGenerator {

// Paged output (a PDF renderer) gets the page rules with their running heads; reflowable output
// (EPUB, whose reading systems paginate themselves and whose checkers refuse margin boxes) gets
// everything else.
enum class Media { paged, reflowable };

// Running heads resolve their tokens in `context` (the book's: author, tag, date); "{page}"
// becomes the page counter, "{title}" and "{notetitle}" the current chapter's title.
std::string css(const QBBindSpec& spec, const QBBindTokenContext& context = {}, Media media = Media::paged);

// A font family as a CSS value: "-apple-system…"/"system-ui…" unquoted with system fallbacks,
// anything else quoted with a fallback chosen from its name.
std::string fontFamily(std::string_view family);
// The text as a double-quoted CSS string.
std::string quoted(std::string_view text);

}  // namespace QBBindCSSGenerator

#pragma once
// How binding turns one note's markdown into an HTML fragment. Binding takes any converter of
// this shape; the default is plain cmark-gfm (table, strikethrough, tasklist and autolink
// extensions, footnotes, raw HTML passed through) with its footnote ids prefixed, so that the
// footnotes of two notes bound together never share an id.
#include <functional>
#include <string>
#include <string_view>

// (markdown, idPrefix) → fragment; every id the fragment defines, and every "#" link to one,
// begins with idPrefix.
using QBBindConverter = std::function<std::string(std::string_view markdown, std::string_view idPrefix)>;

namespace QBBindDefaultConverter {
std::string convert(std::string_view markdown, std::string_view idPrefix);
QBBindConverter make();
}  // namespace QBBindDefaultConverter

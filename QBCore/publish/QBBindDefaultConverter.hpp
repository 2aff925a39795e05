#pragma once
// How binding turns one note's markdown into an HTML fragment. Binding takes any converter of
// this shape; the default is the program's own converter (QBMarkdownToHTML) set for a book: wiki
// links read as their titles (a book has no other notes to open), attachment links stay ordinary
// links so the EPUB builder can package the images, and active content is removed. The bind
// filter has already dealt with comments, tasks and tags as the book's bind spec asks. Footnote ids
// are prefixed, so that the footnotes of two notes bound together never share an id.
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

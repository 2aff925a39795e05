#pragma once
// A fragment from QBMarkdownToHTML as a whole HTML5 page with the house style sheet, for reading
// a note in a browser or handing it to someone as one file.
#include <string>
#include <string_view>

namespace QBMarkdownHTMLPage {

// The style sheet: readable measure and type, light and dark schemes, and the fragment's own
// classes (tags, wiki links, task markers, admonitions, figures, attachment cards, footnotes).
std::string_view styleSheet();

// `title` is plain text (escaped here); `language` a BCP 47 tag for the html element.
std::string page(std::string_view fragment, std::string_view title, std::string_view language = "en");

}  // namespace QBMarkdownHTMLPage

#pragma once
// Escaping for each place we write a value into markup. Each function makes any UTF-8 text safe
// for its one context only: a value escaped for text is not safe in a URL, and so on.
#include <string>
#include <string_view>

namespace QBHTMLEscape {

// Element content: & < > escaped (quotes too, so the result also fits an attribute).
std::string text(std::string_view value);
// A double-quoted attribute value: & < > " ' escaped.
std::string attribute(std::string_view value);
// One component of a URL query or path: every byte but A-Z a-z 0-9 - . _ ~ as %XX (UTF-8).
std::string urlComponent(std::string_view value);
// The inside of a CSS string in either quote style: quotes, backslash, "<", ">", "&" and control
// characters as CSS hex escapes ("\22 "), so the value can neither end the string nor the
// <style> element around it.
std::string cssString(std::string_view value);
// XML character data or attribute value: & < > " ' escaped, and the characters XML 1.0 forbids
// (C0 controls other than tab, LF, CR; U+FFFE, U+FFFF) dropped.
std::string xml(std::string_view value);

}  // namespace QBHTMLEscape

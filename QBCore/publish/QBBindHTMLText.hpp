#pragma once
// Escaping for the places bound output writes text into markup: element text, attribute values
// (double-quoted) and XML. One function per context, so no caller picks the wrong one by habit.
#include <string>
#include <string_view>

namespace QBBindHTMLText {
// "&", "<", ">".
std::string text(std::string_view raw);
// "&", "<", ">", the double quote.
std::string attribute(std::string_view raw);
// "&", "<", ">", the double and the single quote: the five XML names.
std::string xml(std::string_view raw);
}  // namespace QBBindHTMLText

#pragma once
// Bodies indent with tabs. Leading spaces in text read from a file (pasted, or written by another
// editor) become tabs, four spaces to a tab rounded down but never less than one, so an indented
// row keeps its level. Fenced code keeps its spaces: there they are content, not outline depth.
#include <string>
#include <string_view>

namespace QBIndentNormalizer {
// Lines are separated by line feeds. Text without a space, or text that is not valid UTF-8, comes
// back unchanged.
std::string normalize(std::string_view body);
// True when `line` (without its line feed) opens or closes a fence: three or more backticks after
// any leading spaces and tabs.
bool isFenceLine(std::string_view line);
}  // namespace QBIndentNormalizer

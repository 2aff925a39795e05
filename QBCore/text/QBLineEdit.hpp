#pragma once
// Single-line questions the document core's edit commands ask of the editor's text: which line
// holds a position, where its terminator starts, how it is indented. Lines end at any character of
// the Unicode newline class, CR LF counting as one terminator, as the rows split them.
#include "QBCore/platform/QBTextRange.hpp"

#include <cstddef>
#include <string_view>

namespace QBLineEdit {

// The line holding `location` (clamped to the text), its terminator excluded. A location between
// the CR and the LF of one terminator belongs to the line the terminator ends.
QBTextRange lineRange(std::u16string_view text, std::size_t location);
// Length of the terminator starting at `location` (2 for CR LF), 0 when none starts there.
std::size_t terminatorLength(std::u16string_view text, std::size_t location);
// The leading tabs and spaces of a line.
std::u16string_view leadingIndentation(std::u16string_view line);
// Whether a line is empty or white space only.
bool isBlank(std::u16string_view line);

}  // namespace QBLineEdit

#pragma once
// The line terminators the scanners recognise: the Unicode newline class (LF, VT, FF, CR, NEL,
// LS, PS), with "\r\n" read as one terminator the way line enumeration on every platform reads it,
// so a file saved with CRLF has as many lines as the same file with LF.
#include "QBCore/platform/QBUnicode.hpp"

#include <cstddef>
#include <string_view>

namespace QBLineSeparators {

inline bool isSeparator(char32_t c) { return QBUnicode::isNewline(c); }

// Bytes of the terminator starting at byte `pos` (2 for "\r\n"), 0 when none starts there.
std::size_t terminatorLength(std::string_view text, std::size_t pos);

// Byte offset of the first terminator at or after `pos`, or text.size(). Works on bytes: every
// terminator is either ASCII or starts with a lead byte, so it can never hide inside another
// scalar's encoding, even in ill-formed text.
std::size_t lineEnd(std::string_view text, std::size_t pos);

}  // namespace QBLineSeparators

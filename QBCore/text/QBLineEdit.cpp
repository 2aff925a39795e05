#include "QBCore/text/QBLineEdit.hpp"

#include "QBCore/platform/QBUnicode.hpp"

#include <algorithm>

namespace QBLineEdit {

std::size_t terminatorLength(std::u16string_view text, std::size_t location) {
    if (location >= text.size() || !QBUnicode::isNewline(text[location])) return 0;
    return text[location] == u'\r' && location + 1 < text.size() && text[location + 1] == u'\n' ? 2 : 1;
}

QBTextRange lineRange(std::u16string_view text, std::size_t location) {
    location = std::min(location, text.size());
    if (location > 0 && location < text.size() && text[location - 1] == u'\r' && text[location] == u'\n') --location;
    std::size_t start = location;
    while (start > 0 && !QBUnicode::isNewline(text[start - 1])) --start;
    std::size_t end = location;
    while (end < text.size() && !QBUnicode::isNewline(text[end])) ++end;
    return {start, end - start};
}

std::u16string_view leadingIndentation(std::u16string_view line) {
    std::size_t i = 0;
    while (i < line.size() && (line[i] == u'\t' || line[i] == u' ')) ++i;
    return line.substr(0, i);
}

bool isBlank(std::u16string_view line) {
    return std::all_of(line.begin(), line.end(), [](char16_t c) { return QBUnicode::isWhitespace(c); });
}

}  // namespace QBLineEdit

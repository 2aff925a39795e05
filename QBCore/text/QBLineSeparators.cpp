#include "QBCore/text/QBLineSeparators.hpp"

namespace QBLineSeparators {

std::size_t terminatorLength(std::string_view text, std::size_t pos) {
    if (pos >= text.size()) return 0;
    const auto b = static_cast<unsigned char>(text[pos]);
    if (b == '\r') return pos + 1 < text.size() && text[pos + 1] == '\n' ? 2 : 1;
    if (b >= 0x0A && b <= 0x0C) return 1;
    if (b == 0xC2 && pos + 1 < text.size() && static_cast<unsigned char>(text[pos + 1]) == 0x85) return 2;
    if (b == 0xE2 && pos + 2 < text.size() && static_cast<unsigned char>(text[pos + 1]) == 0x80) {
        const auto c = static_cast<unsigned char>(text[pos + 2]);
        if (c == 0xA8 || c == 0xA9) return 3;
    }
    return 0;
}

std::size_t lineEnd(std::string_view text, std::size_t pos) {
    for (; pos < text.size(); ++pos) {
        const auto b = static_cast<unsigned char>(text[pos]);
        if (b > 0x0D && b != 0xC2 && b != 0xE2) continue;
        if (terminatorLength(text, pos) > 0) return pos;
    }
    return text.size();
}

}  // namespace QBLineSeparators

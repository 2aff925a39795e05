#include "QBCore/notefile/QBTagNameRules.hpp"

#include "QBCore/platform/QBUnicode.hpp"

#include <unicode/uchar.h>

namespace {

// Letters, digits, "-" and "/", and the combining marks the lexer keeps inside a tag (a
// decomposed accent), so every valid name reads back whole.
bool isTagCharacter(char32_t c) {
    return QBUnicode::isLetter(c) || QBUnicode::isDigit(c) || c == '-' || c == '/' ||
           (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_M_MASK) != 0;
}

}  // namespace

std::optional<std::string> QBTagNameRules::validate(std::string_view name) {
    if (name.empty()) return std::string(kEmpty);
    if (name.front() == '/' || name.back() == '/' || name.find("//") != std::string_view::npos) return std::string(kSlashes);
    if (!QBUnicode::isValidUTF8(name)) return std::string(kCharacters);
    std::size_t pos = 0;
    if (!QBUnicode::isLetter(QBUnicode::decode(name, pos))) return std::string(kFirstLetter);
    for (pos = 0; pos < name.size();) {
        const char32_t c = QBUnicode::decode(name, pos);
        if (QBUnicode::isWhitespace(c) || QBUnicode::isNewline(c)) return std::string(kSpaces);
        if (!isTagCharacter(c)) return std::string(kCharacters);
    }
    return std::nullopt;
}

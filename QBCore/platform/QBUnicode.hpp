#pragma once
// UTF-8 / UTF-16 plumbing shared by the lexers (which walk scalars over UTF-8) and the document
// core (whose ranges are UTF-16 code units, as an editor's text storage counts them).
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace QBUnicode {

constexpr char32_t kReplacement = 0xFFFD;

// True when the bytes are well-formed UTF-8 (no overlongs, surrogates or values past U+10FFFF).
bool isValidUTF8(std::string_view bytes);
// Byte offset of the first ill-formed sequence, or nullopt when the text is valid.
std::optional<std::size_t> firstInvalidUTF8(std::string_view bytes);

// Decodes the scalar starting at `pos` and advances `pos` past it. Ill-formed input yields
// U+FFFD and advances by one byte, so a walk always terminates. Precondition: pos < text.size().
char32_t decode(std::string_view text, std::size_t& pos);
void appendUTF8(std::string& out, char32_t scalar);
std::size_t utf8Length(char32_t scalar);

std::u16string toUTF16(std::string_view utf8);
std::string toUTF8(std::u16string_view utf16);
// Number of UTF-16 code units the UTF-8 text occupies.
std::size_t utf16Length(std::string_view utf8);

// Unicode newline class: LF, VT, FF, CR, NEL, LS, PS.
inline bool isNewline(char32_t c) {
    return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
}
bool isWhitespace(char32_t c);  // ICU white space
bool isLetter(char32_t c);      // \p{L}
bool isDigit(char32_t c);       // \p{N}

std::string toLower(std::string_view utf8);  // full Unicode lower-casing, root locale
// Full Unicode case folding ("Straße" and "STRASSE" both give "strasse"), the result in NFC so
// that canonically equivalent spellings fold alike. For comparing user text without regard to
// case; not for display. Independent of the process locale, so a comparison gives the same answer
// on every machine (Turkic dotless i is not special-cased). ASCII text never reaches ICU.
std::string foldCase(std::string_view utf8);
// Only "A" to "Z" lower-cased; every other unit unchanged (UTF-8 and UTF-16 sequences pass
// through whole). For keywords and ASCII fast paths, never for user text in general.
template <class Unit>
    requires std::same_as<Unit, char> || std::same_as<Unit, char16_t> || std::same_as<Unit, char32_t>
constexpr Unit asciiLower(Unit c) {
    return c >= Unit('A') && c <= Unit('Z') ? static_cast<Unit>(c - Unit('A') + Unit('a')) : c;
}
std::string asciiLower(std::string_view text);
std::string trimmed(std::string_view utf8);  // white space and newlines off both ends
std::string nfc(std::string_view utf8);
std::string nfd(std::string_view utf8);

}  // namespace QBUnicode

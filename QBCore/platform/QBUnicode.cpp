#include "QBCore/platform/QBUnicode.hpp"

#include <cstdint>
#include <cstring>

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace QBUnicode {

// Length of the well-formed sequence at pos, or 0 when it is ill-formed.
static std::size_t sequenceLength(std::string_view s, std::size_t pos, char32_t* out) {
    const auto b0 = static_cast<unsigned char>(s[pos]);
    if (b0 < 0x80) {
        if (out) *out = b0;
        return 1;
    }
    std::size_t need;
    char32_t value, min;
    if ((b0 & 0xE0) == 0xC0) { need = 2; value = b0 & 0x1F; min = 0x80; }
    else if ((b0 & 0xF0) == 0xE0) { need = 3; value = b0 & 0x0F; min = 0x800; }
    else if ((b0 & 0xF8) == 0xF0) { need = 4; value = b0 & 0x07; min = 0x10000; }
    else return 0;
    if (pos + need > s.size()) return 0;
    for (std::size_t i = 1; i < need; ++i) {
        const auto b = static_cast<unsigned char>(s[pos + i]);
        if ((b & 0xC0) != 0x80) return 0;
        value = (value << 6) | (b & 0x3F);
    }
    if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    if (out) *out = value;
    return need;
}

// Whether the eight bytes at pos are all there and all ASCII: most of a note is, and long notes
// go through the loops below whole.
static bool asciiWordAt(std::string_view s, std::size_t pos) {
    std::uint64_t word;
    if (pos + 8 > s.size()) return false;
    std::memcpy(&word, s.data() + pos, 8);
    return (word & 0x8080808080808080ull) == 0;
}

// Writes the scalar's UTF-8 bytes at out; returns how many.
static std::size_t encodeUTF8(char32_t c, char* out) {
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (c >> 18));
    out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

std::optional<std::size_t> firstInvalidUTF8(std::string_view bytes) {
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        if (asciiWordAt(bytes, pos)) {
            pos += 8;
            continue;
        }
        if (static_cast<unsigned char>(bytes[pos]) < 0x80) { ++pos; continue; }
        std::size_t n = sequenceLength(bytes, pos, nullptr);
        if (n == 0) return pos;
        pos += n;
    }
    return std::nullopt;
}

bool isValidUTF8(std::string_view bytes) { return !firstInvalidUTF8(bytes).has_value(); }

char32_t decode(std::string_view text, std::size_t& pos) {
    char32_t c = kReplacement;
    std::size_t n = sequenceLength(text, pos, &c);
    pos += n ? n : 1;
    return n ? c : kReplacement;
}

std::size_t utf8Length(char32_t c) {
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

void appendUTF8(std::string& out, char32_t c) {
    char bytes[4];
    out.append(bytes, encodeUTF8(c, bytes));
}

// Both conversions write into a string sized for what they write, or a little more, and cut it to
// what was written: a long note's text goes through them whole, and a push per unit cost more
// than the decoding.
std::u16string toUTF16(std::string_view utf8) {
    std::u16string out(utf8.size(), u'\0');  // never more units than bytes
    char16_t* o = out.data();
    const char* in = utf8.data();
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        if (asciiWordAt(utf8, pos)) {
            for (int i = 0; i < 8; ++i) *o++ = static_cast<char16_t>(static_cast<unsigned char>(in[pos + i]));
            pos += 8;
            continue;
        }
        char32_t c = decode(utf8, pos);
        if (c >= 0x10000) {
            c -= 0x10000;
            *o++ = static_cast<char16_t>(0xD800 + (c >> 10));
            *o++ = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            *o++ = static_cast<char16_t>(c);
        }
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return out;
}

std::string toUTF8(std::u16string_view utf16) {
    // The exact size first: a string three times too long would be cleared page by page only to
    // be cut back.
    std::size_t bytes = 0;
    for (char16_t u : utf16) bytes += u < 0x80 ? 1 : u < 0x800 ? 2 : 3;  // a pair: 3 + 3 >= 4
    std::string out(bytes, '\0');
    char* o = out.data();
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t c = utf16[i];
        if (c < 0x80) {
            *o++ = static_cast<char>(c);
            continue;
        }
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = kReplacement;  // a lone surrogate cannot be written as UTF-8
        }
        o += encodeUTF8(c, o);
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return out;
}

std::size_t utf16Length(std::string_view utf8) {
    std::size_t n = 0, pos = 0;
    while (pos < utf8.size()) {
        const auto b = static_cast<unsigned char>(utf8[pos]);
        if (b < 0x80) { ++n; ++pos; continue; }
        n += decode(utf8, pos) >= 0x10000 ? 2 : 1;
    }
    return n;
}

bool isWhitespace(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }
bool isLetter(char32_t c) { return U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_L_MASK; }
bool isDigit(char32_t c) { return U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_N_MASK; }

std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = asciiLower(c);
    return out;
}

std::string toLower(std::string_view utf8) {
    bool ascii = true;
    for (char ch : utf8) if (static_cast<unsigned char>(ch) >= 0x80) { ascii = false; break; }
    std::string out;
    if (ascii) return asciiLower(utf8);
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    u.toLower(icu::Locale::getRoot());
    u.toUTF8String(out);
    return out;
}

std::string foldCase(std::string_view utf8) {
    bool ascii = true;
    for (char ch : utf8) if (static_cast<unsigned char>(ch) >= 0x80) { ascii = false; break; }
    if (ascii) return asciiLower(utf8);
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    u.foldCase(U_FOLD_CASE_DEFAULT);
    std::string out;
    u.toUTF8String(out);
    return nfc(out);
}

std::string trimmed(std::string_view utf8) {
    std::size_t start = 0, end = utf8.size();
    while (start < end) {
        std::size_t p = start;
        char32_t c = decode(utf8, p);
        if (!isWhitespace(c) && !isNewline(c)) break;
        start = p;
    }
    while (end > start) {
        std::size_t b = end - 1;
        while (b > start && (static_cast<unsigned char>(utf8[b]) & 0xC0) == 0x80) --b;
        std::size_t p = b;
        char32_t c = decode(utf8, p);
        if (!isWhitespace(c) && !isNewline(c)) break;
        end = b;
    }
    return std::string(utf8.substr(start, end - start));
}

static std::string normalize(std::string_view utf8, bool compose) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* n = compose ? icu::Normalizer2::getNFCInstance(status) : icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status)) return std::string(utf8);
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    icu::UnicodeString r = n->normalize(u, status);
    if (U_FAILURE(status)) return std::string(utf8);
    std::string out;
    r.toUTF8String(out);
    return out;
}

std::string nfc(std::string_view utf8) { return normalize(utf8, true); }
std::string nfd(std::string_view utf8) { return normalize(utf8, false); }

}  // namespace QBUnicode

#include "QBCore/query/QBWordCount.hpp"

#include <unicode/uchar.h>

#include <array>

namespace {

// What a scalar is to a word.
enum Class : std::uint8_t { other, letter, digit, mark, ideograph, apostrophe, numberSeparator, kClasses };

// Where the walk stands: outside a word, inside one (ending in a letter or a digit), just after
// an ideograph (which is a word by itself), or on a joiner that still needs the right neighbour.
enum State : std::uint8_t { outside, inLetters, inDigits, afterIdeograph, onApostrophe, onNumberSeparator, kStates };

// The next state, with kCounts set when the scalar begins a new word. The rules of a word live
// here alone: the ASCII tables below are derived from this one.
constexpr std::uint8_t kCounts = 0x80;

constexpr std::array<std::array<std::uint8_t, kClasses>, kStates> kNext = [] {
    std::array<std::array<std::uint8_t, kClasses>, kStates> t{};
    for (int s = 0; s < kStates; ++s) {
        const bool inWord = s == inLetters || s == inDigits;
        t[s][other] = outside;
        t[s][letter] = (inWord || s == onApostrophe) ? inLetters : (inLetters | kCounts);
        t[s][digit] = (inWord || s == onApostrophe || s == onNumberSeparator) ? inDigits : (inDigits | kCounts);
        // A mark continues what it follows; only with nothing to attach to does it begin a word.
        t[s][mark] = inWord || s == afterIdeograph ? static_cast<std::uint8_t>(s) : (inLetters | kCounts);
        t[s][ideograph] = afterIdeograph | kCounts;
        t[s][apostrophe] = inWord ? onApostrophe : outside;
        t[s][numberSeparator] = s == inDigits ? onNumberSeparator : outside;
    }
    return t;
}();

constexpr std::array<std::uint8_t, 128> kASCII = [] {
    std::array<std::uint8_t, 128> t{};
    for (int c = 'a'; c <= 'z'; ++c) t[c] = letter;
    for (int c = 'A'; c <= 'Z'; ++c) t[c] = letter;
    for (int c = '0'; c <= '9'; ++c) t[c] = digit;
    t['\''] = apostrophe;
    t['.'] = numberSeparator;
    t[','] = numberSeparator;
    return t;
}();

// Inside a run of ASCII the walk is kept as a window of the last two classes instead of a state:
// the state after a byte follows from its class and the class before it (a joiner needs to know
// what it follows, nothing more). The next window is a shift of the byte's class, which does not
// wait for a table load, so the loads of successive bytes overlap instead of forming one chain —
// the difference between some 6 and some 2 cycles a byte.
constexpr unsigned kWindowBits = 3;
constexpr unsigned kWindows = 1u << (2 * kWindowBits);
static_assert(kClasses <= (1u << kWindowBits));

constexpr unsigned window(unsigned before, unsigned last) { return (before << kWindowBits) | last; }

// The state after `last`, given the class before it.
constexpr std::array<std::uint8_t, kWindows> kStateOfWindow = [] {
    std::array<std::uint8_t, kWindows> t{};
    constexpr std::array<std::uint8_t, kClasses> kAfter{outside, inLetters, inDigits, inLetters, afterIdeograph, outside, outside};
    for (unsigned before = 0; before < kClasses; ++before)
        for (unsigned last = 0; last < kClasses; ++last) t[window(before, last)] = kNext[kAfter[before]][last] & 0x7F;
    return t;
}();

// A window that leads to each state.
constexpr std::array<std::uint8_t, kStates> kWindowOfState{
    window(other, other), window(other, letter), window(other, digit), window(other, ideograph),
    window(letter, apostrophe), window(digit, numberSeparator),
};
static_assert([] {
    for (unsigned s = 0; s < kStates; ++s)
        if (kStateOfWindow[kWindowOfState[s]] != s) return false;
    return true;
}());

// kCounts when an ASCII byte begins a word after the window.
constexpr std::array<std::array<std::uint8_t, 128>, kWindows> kBeginsASCII = [] {
    std::array<std::array<std::uint8_t, 128>, kWindows> t{};
    for (unsigned w = 0; w < kWindows; ++w)
        for (unsigned c = 0; c < 128; ++c) t[w][c] = (kNext[kStateOfWindow[w]][kASCII[c]] & kCounts) ? 1 : 0;
    return t;
}();

// Han ideographs, kana and Hangul syllables: scripts written without spaces between words.
bool isIdeograph(char32_t c) {
    return (c >= 0x3005 && c <= 0x3007) || (c >= 0x3021 && c <= 0x3029) || (c >= 0x3038 && c <= 0x303B) ||
           (c >= 0x3041 && c <= 0x3096) || (c >= 0x309D && c <= 0x309F) || (c >= 0x30A1 && c <= 0x30FA) ||
           (c >= 0x30FC && c <= 0x30FF) || (c >= 0x31F0 && c <= 0x31FF) || (c >= 0x3400 && c <= 0x4DBF) ||
           (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFF66 && c <= 0xFF9F) || (c >= 0x1B000 && c <= 0x1B16F) || (c >= 0x20000 && c <= 0x3134F);
}

Class classify(char32_t c) {
    if (c == 0x2019) return apostrophe;  // ’, the typographic apostrophe
    if (c >= 0x3005 && isIdeograph(c)) return ideograph;
    const std::uint32_t category = U_GET_GC_MASK(static_cast<UChar32>(c));
    if (category & U_GC_L_MASK) return letter;
    if (category & U_GC_N_MASK) return digit;
    if (category & U_GC_M_MASK) return mark;
    return other;
}

// One scalar of well-formed UTF-8 starting at a byte ≥ 0x80; `p` moves past it. Anything
// ill-formed (a stray continuation byte, an overlong form, a surrogate, a value past U+10FFFF, a
// sequence cut short) reads as U+FFFD over one byte, which separates words.
char32_t decodeScalar(const unsigned char*& p, const unsigned char* end) {
    const unsigned char lead = *p;
    int length = 0;
    char32_t c = 0;
    char32_t minimum = 0;
    if (lead >= 0xC2 && lead <= 0xDF) length = 2, c = lead & 0x1F, minimum = 0x80;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3, c = lead & 0x0F, minimum = 0x800;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4, c = lead & 0x07, minimum = 0x10000;
    if (length == 0 || end - p < length) {
        ++p;
        return 0xFFFD;
    }
    for (int i = 1; i < length; ++i) {
        const unsigned char next = p[i];
        if ((next & 0xC0) != 0x80) {
            ++p;
            return 0xFFFD;
        }
        c = (c << 6) | (next & 0x3F);
    }
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++p;
        return 0xFFFD;
    }
    p += length;
    return c;
}

}  // namespace

std::int64_t QBWordCount::count(std::string_view utf8) {
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* const end = p + utf8.size();
    std::int64_t words = 0;
    std::uint8_t state = outside;
    while (p < end) {
        if (*p < 0x80) {
            unsigned w = kWindowOfState[state];
            do {
                const unsigned char byte = *p++;
                words += kBeginsASCII[w][byte];
                w = ((w << kWindowBits) | kASCII[byte]) & (kWindows - 1);
            } while (p < end && *p < 0x80);
            state = kStateOfWindow[w];
        } else {
            const std::uint8_t next = kNext[state][classify(decodeScalar(p, end))];
            words += next >> 7;
            state = next & 0x7F;
        }
    }
    return words;
}

// Word counting: runs of letters, digits and marks, the apostrophe and digit joiners, one word
// per ideograph, kana or Hangul syllable, and ill-formed UTF-8 that must never read as letters.
#include "QBCore/query/QBWordCount.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(WordCount, CountsRunsOfLettersDigitsAndMarks) {
    struct Case {
        const char* text;
        std::int64_t words;
    };
    const Case cases[] = {
        {"", 0},
        {"   \n\t ", 0},
        {"hello", 1},
        {"hello world", 2},
        {"  hello,\tworld!\n", 2},
        {"# Heading\n- [ ] Buy milk #errand\n", 4},
        {"well-known", 2},
        {"e-mail me@example.com", 5},
        // Apostrophes join letters and digits only from inside.
        {"don't stop", 2},
        {"rock\u2019n\u2019roll", 1},
        {"'quoted'", 1},
        {"dogs' toys", 2},
        {"it''s", 2},
        {"90's", 1},
        // "." and "," join digits only.
        {"3.14 and 10,000", 3},
        {"end. Next", 2},
        {"a.b", 2},
        {"1.a", 2},
        {"1,5,", 1},
        {"v2.0", 1},
        // Other scripts: letters with marks, Greek, Arabic digits and letters.
        {"na\u00EFve caf\u00E9", 2},
        {"nai\u0308ve", 1},
        {"\u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC \u03BA\u03B5\u03AF\u03BC\u03B5\u03BD\u03BF", 2},
        {"\u0661\u0662\u0663 \u0639\u0631\u0628\u064A", 2},
        {"\u0915\u093F\u0924\u093E\u092C", 1},  // Devanagari: vowel signs are marks inside the word
        // One word per ideograph, kana or Hangul syllable; a run of Latin next to them is one.
        {"\u65E5\u672C\u8A9E", 3},
        {"\u65E5\u672C\u8A9E\u306E\u30C6\u30AD\u30B9\u30C8", 8},
        {"Hello\u4E16\u754C", 3},
        {"\u4E16\u754CHello", 3},
        {"\uD55C\uAD6D\uC5B4 \uB2E8\uC5B4", 5},
        {"\u304B\u3099", 1},            // a combining voicing mark stays with its kana
        {"\U00020B9F\U00020B9F", 2},    // an ideograph beyond the basic plane
        {"\u3002\u3001", 0},            // CJK punctuation is no word
        // Symbols and emoji separate.
        {"hi \U0001F44B there", 2},
        {"a\u2014b", 2},
        {"\u00A0word\u00A0", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(QBWordCount::count(c.text), c.words);
    }
}

TEST(WordCount, IllFormedUTF8SeparatesAndNeverReadsAsALetter) {
    struct Case {
        std::string text;
        std::int64_t words;
    };
    const Case cases[] = {
        {"ab\xFF" "cd", 2},
        {"ab\x80" "cd", 2},                 // a stray continuation byte
        {"ab\xE6\x97", 1},                  // cut short at the end
        {"ab\xE6\x97" "cd", 2},             // cut short in the middle
        {"\xC0\xAF" "ab", 1},               // an overlong "/"
        {"\xC1\x81", 0},                    // an overlong "A" is not a letter
        {"\xE0\x81\x81", 0},                // an overlong three-byte "A"
        {"\xED\xA0\x80", 0},                // a surrogate
        {"\xF4\x90\x80\x80", 0},            // past U+10FFFF
        {"a\xC3", 1},                       // a lead byte as the last byte
        {std::string("a\0b", 3), 2},        // NUL separates like any control
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(QBWordCount::count(c.text), c.words);
    }
}

}  // namespace

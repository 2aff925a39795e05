#pragma once
// The "{token}" texts of a bind spec (headings, title page, running heads, file names) and the
// values they stand for. Pure; ICU supplies number words (the locale's spell-out rules) and the
// locale's full date style, in the zone of the injectable clock.
//
// Surnames ("author_surname"): "Surname, Given" gives the part before the comma; otherwise the
// last word, skipping generational and degree suffixes ("Jr.", "III", "PhD", …), with the lower-
// case particles that precede it ("van", "de la", "bin", …) kept in front ("Ludwig van Beethoven"
// gives "van Beethoven"). A single word is its own surname.
#include "QBCore/platform/QBClock.hpp"

#include <optional>
#include <string>
#include <string_view>

struct QBBindTokenContext {
    std::optional<int> chapterNumber;
    std::optional<std::string> chapterTitle;
    std::optional<std::string> noteTitle;
    std::optional<int> partNumber;
    std::string tagName;
    std::string author;
    QBInstant date = QBNow();
    std::string locale = "en_US";  // an ICU locale id
    std::optional<long long> wordcount;
    std::string zoneID = QBClock::current()->timeZoneID();
};

namespace QBBindTokenResolver {

// The value of one token, or none: an unknown name, or a known one whose value is absent (no
// chapter number, an empty author).
std::optional<std::string> resolve(std::string_view name, const QBBindTokenContext& context);
// Whether the name is one this resolver knows (with or without a value in a context).
bool isKnown(std::string_view name);

enum class Absent {
    keep,   // a known token without a value stays as written ("{author}")
    empty,  // it becomes empty text: what visible places (title page, headings, file names) want
};
// Replaces every "{name}" whose name resolves; unknown names always stay as written.
std::string expand(std::string_view text, const QBBindTokenContext& context, Absent absent = Absent::keep);

// Building blocks, public for the CSS generator and the tests.
std::string roman(int number, bool upper);  // 1…3999; other numbers in decimal
std::string numberWords(long long number, const std::string& locale);
std::string surname(std::string_view author);
std::string tagLeaf(std::string_view tagName);
std::string tagDisplayName(std::string_view tagName);

}  // namespace QBBindTokenResolver

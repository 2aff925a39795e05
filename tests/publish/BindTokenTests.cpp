// Tokens of bind specs: each name's value from a context, absent values, the number forms
// (Roman, words by the locale's spell-out rules), the surname rule, tag names, dates in the
// locale's full style and in ISO form in the clock's zone, and expansion of whole texts.
#include "QBCore/publish/QBBindTokenResolver.hpp"

#include <gmock/gmock.h>

namespace {

using namespace std::chrono;
namespace R = QBBindTokenResolver;

// 2026-03-04 23:30 UTC: already the 5th in Berlin.
const QBInstant kDate{sys_days{2026y / March / 4} + hours{23} + minutes{30}};

QBBindTokenContext context() {
    QBBindTokenContext c;
    c.chapterNumber = 14;
    c.chapterTitle = "The Crossing";
    c.noteTitle = "03 Crossing";
    c.partNumber = 4;
    c.tagName = "memoir_2024/first-pass";
    c.author = "Jane Austen";
    c.date = kDate;
    c.locale = "en_US";
    c.zoneID = "UTC";
    c.wordcount = 81234;
    return c;
}

TEST(BindTokens, EachNameResolvesFromTheContext) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"n", "14"},
        {"n_roman_upper", "XIV"},
        {"n_roman_lower", "xiv"},
        {"n_word", "fourteen"},
        {"title", "The Crossing"},
        {"notetitle", "03 Crossing"},
        {"part_n", "4"},
        {"part_n_roman_upper", "IV"},
        {"part_n_roman_lower", "iv"},
        {"part_n_word", "four"},
        {"tag_name", "memoir_2024/first-pass"},
        {"tag_leaf", "first-pass"},
        {"tag_display_name", "First Pass"},
        {"author", "Jane Austen"},
        {"author_surname", "Austen"},
        {"date", "Wednesday, March 4, 2026"},
        {"date_iso", "2026-03-04"},
        {"wordcount", "81234"},
    };
    for (const auto& [name, value] : cases) {
        EXPECT_EQ(R::resolve(name, context()), value) << name;
        EXPECT_TRUE(R::isKnown(name)) << name;
    }
}

TEST(BindTokens, AbsentValuesAndUnknownNamesResolveToNone) {
    QBBindTokenContext empty;
    empty.author = "   ";
    for (const char* name : {"n", "n_word", "title", "notetitle", "part_n", "part_n_roman_upper", "tag_name", "tag_display_name",
                             "author", "author_surname", "wordcount"})
        EXPECT_EQ(R::resolve(name, empty), std::nullopt) << name;
    for (const char* name : {"page", "ext", "N", "part_n_roman", "", "chapter"}) {
        EXPECT_EQ(R::resolve(name, context()), std::nullopt) << name;
        EXPECT_FALSE(R::isKnown(name)) << name;
    }
}

TEST(BindTokens, DatesFollowTheLocaleAndTheClocksZone) {
    QBBindTokenContext c = context();
    c.zoneID = "Europe/Berlin";
    EXPECT_EQ(R::resolve("date_iso", c), "2026-03-05");
    c.locale = "de_DE";
    EXPECT_EQ(R::resolve("date", c), "Donnerstag, 5. März 2026");
    c.locale = "fr_FR";
    EXPECT_EQ(R::resolve("date", c), "jeudi 5 mars 2026");
}

TEST(BindTokens, NumberWordsUseTheLocalesSpellOutRules) {
    const std::vector<std::tuple<long long, std::string, std::string>> cases{
        {1, "en_US", "one"},   {21, "en_US", "twenty-one"}, {100, "en", "one hundred"},
        {3, "de_DE", "drei"},  {21, "fr_FR", "vingt-et-un"}, {7, "es", "siete"},
    };
    for (const auto& [number, locale, words] : cases) EXPECT_EQ(R::numberWords(number, locale), words) << number << " " << locale;
}

TEST(BindTokens, RomanNumeralsWithinTheirRange) {
    const std::vector<std::tuple<int, std::string>> cases{{1, "I"},    {4, "IV"},       {9, "IX"},       {14, "XIV"},  {40, "XL"},
                                                          {90, "XC"},  {400, "CD"},     {1994, "MCMXCIV"}, {3999, "MMMCMXCIX"},
                                                          {0, "0"},    {4000, "4000"},  {-3, "-3"}};
    for (const auto& [number, text] : cases) EXPECT_EQ(R::roman(number, true), text) << number;
    EXPECT_EQ(R::roman(1994, false), "mcmxciv");
}

TEST(BindTokens, TheSurnameRule) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"Jane Austen", "Austen"},
        {"  Jane   Austen  ", "Austen"},
        {"Austen, Jane", "Austen"},
        {"Martin Luther King, Jr.", "King"},
        {"Martin Luther King Jr.", "King"},
        {"John Smith III", "Smith"},
        {"Ludwig van Beethoven", "van Beethoven"},
        {"Gabriel García Márquez", "Márquez"},
        {"Charles de la Mare", "de la Mare"},
        {"Robert De Niro", "Niro"},
        {"Homer", "Homer"},
        {"", ""},
    };
    for (const auto& [author, surname] : cases) EXPECT_EQ(R::surname(author), surname) << author;
}

TEST(BindTokens, TagDisplayNames) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"memoir_2024/first-pass", "First Pass"},
        {"novel/second-pass", "Second Pass"},
        {"novel", "Novel"},
        {"a/b/ça_va", "Ça Va"},
        {"already Upper", "Already Upper"},
        {"trailing/", ""},
    };
    for (const auto& [tag, display] : cases) EXPECT_EQ(R::tagDisplayName(tag), display) << tag;
}

TEST(BindTokens, ExpandReplacesWhatResolvesAndChoosesWhatAbsentValuesBecome) {
    QBBindTokenContext c = context();
    EXPECT_EQ(R::expand("Chapter {n}\n{title}", c), "Chapter 14\nThe Crossing");
    EXPECT_EQ(R::expand("{unknown} {n} {", c), "{unknown} 14 {");
    EXPECT_EQ(R::expand("{{n}}", c), "{14}");
    EXPECT_EQ(R::expand("{n}{n_roman_lower}", c), "14xiv");
    c.author.clear();
    c.chapterNumber.reset();
    EXPECT_EQ(R::expand("by {author}, chapter {n}", c), "by {author}, chapter {n}");
    EXPECT_EQ(R::expand("by {author}, chapter {n} {page}", c, R::Absent::empty), "by , chapter  {page}");
}

}  // namespace

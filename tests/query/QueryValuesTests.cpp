// How rule values read: the slash-path test, sizes (64-bit safe, strict decimals), day counts,
// priorities, and text that matches regardless of case.
#include "QBCore/query/QBQueryValues.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>

namespace {

TEST(QueryIsUnder, IsEqualOrBelowIgnoringCaseAndNeverAPartialSegment) {
    struct Case {
        const char* path;
        const char* prefix;
        bool under;
    };
    const Case cases[] = {
        {"work", "Work", true},
        {"WORK", "work", true},
        {"work/a/b", "Work", true},
        {"work/client", "work", true},
        {"Work/Client", "work/client", true},
        {"workshop", "Work", false},
        {"homework", "Work", false},
        {"work", "work/client", false},
        {"work", "  work \t", true},  // the prefix is trimmed
        {" work", "work", false},     // the path is not
        {"work/", "work", true},
        {"", "work", false},
        {"work", "", false},
        {"work", "   ", false},
        {"Ärger/Ämter", "ärger", true},
        {"a/b", "a/", false},  // "a/" + "/" is not a prefix of "a/b"
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " under " + c.prefix);
        EXPECT_EQ(QBQueryValues::isUnder(c.path, c.prefix), c.under);
    }
}

TEST(QueryParseSize, ReadsIntegersSuffixesAndDecimalsAndRefusesWhatDoesNotFit) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    struct Case {
        const char* text;
        std::optional<std::int64_t> bytes;
    };
    const Case cases[] = {
        {"2048", 2048},
        {"  +17 ", 17},
        {"-5", -5},
        {"10k", 10240},
        {"10K", 10240},
        {"10 KB", 10240},
        {"1.5 mb", 1572864},
        {"1.5MB", 1572864},
        {"2m", 2097152},
        {"2g", 2147483648},
        {"1 GB", 1073741824},
        {"12b", 12},
        {"0.5k", 512},
        {".5k", 512},
        {"1.9999", 1},   // no suffix: the whole text as a number, truncated
        {"-1.5k", -1536},
        {"-0.9", 0},     // truncated toward zero, not floored
        {"1e3", 1000},
        {"2e1 kb", 20480},
        {"abc", 0},
        {"", 0},
        {"kb", 0},
        {"k10", 0},
        {"1 kb b", 0},
        {"1,5 mb", 0},
        {"0x10", 0},
        {"inf", 0},
        {"nan", 0},
        {"infk", 0},
        {"1e", 0},
        {"1.2.3", 0},
        {"9223372036854775807", kMax},
        {"-9223372036854775808", kMin},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"9999999999 gb", std::nullopt},
        {"8589934592 gb", std::nullopt},  // exactly 2^63 bytes
        {"-8589934592 gb", kMin},
        {"1e400", std::nullopt},
        {"1e400 k", std::nullopt},
        {"1e-400", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        EXPECT_EQ(QBQueryValues::parseSize(c.text), c.bytes);
    }
}

TEST(QueryValueNumbers, DayCountsFallBackToSevenAndPrioritiesToZero) {
    struct Case {
        const char* value;
        int days;
        std::int64_t priority;
    };
    const Case cases[] = {
        {"3", 3, 3},
        {"+2", 2, 2},
        {"-4", -4, -4},
        {"0", 0, 0},
        {"", 7, 0},
        {"abc", 7, 0},
        {"3.5", 7, 0},
        {" 3", 7, 0},
        {"5000000", 1000000, 5000000},
        {"-5000000", -1000000, -5000000},
        {"99999999999999999999", 1000000, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.value + "\"");
        EXPECT_EQ(QBQueryValues::dayCount(c.value), c.days);
        EXPECT_EQ(QBQueryValues::priority(c.value), c.priority);
    }
}

TEST(QueryValueDecimal, ReadsTheWholeTextAsACLocaleNumberOrNothing) {
    struct Case {
        const char* text;
        std::optional<double> number;
    };
    const Case cases[] = {
        {"3", 3},
        {"+2", 2},
        {"-0.5", -0.5},
        {".5", 0.5},
        {"3.", 3},
        {"1e3", 1000},
        {"2.5E-1", 0.25},
        {"-1e+2", -100},
        {"1e-400", 0},  // too small for a double is zero, not nothing
        {"1.7976931348623157e308", std::numeric_limits<double>::max()},
        {"1e999", std::nullopt},  // too large has no finite value
        {"-1e999", std::nullopt},
        {"0.0000000001e-320", 0},
        {"100000000000e300", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"Infinity", std::nullopt},
        {"0x10", std::nullopt},
        {" 3", std::nullopt},
        {"3 ", std::nullopt},
        {"3x", std::nullopt},
        {"1,5", std::nullopt},
        {"1e", std::nullopt},
        {"e3", std::nullopt},
        {".", std::nullopt},
        {"-", std::nullopt},
        {"++1", std::nullopt},
        {"", std::nullopt},
        {"\u0661", std::nullopt},  // an Arabic-Indic one is a digit, but not of this grammar
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        EXPECT_EQ(QBQueryValues::decimal(c.text), c.number);
    }
}

TEST(QueryValueDay, ReadsOnlyRealCalendarDays) {
    using namespace std::chrono;
    EXPECT_EQ(QBQueryValues::day("2024-03-01"), local_days{year{2024} / March / 1});
    for (const char* bad : {"2024-02-30", "yesterday", "", "2024-03-01T10:00", "2024-3-1", " 2024-03-01"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(QBQueryValues::day(bad), std::nullopt);
    }
}

TEST(QueryTextMatch, IgnoresCaseButNotAccentsAndTreatsEquivalentSpellingsAlike) {
    struct Case {
        const char* text;
        const char* part;
        bool contains;
    };
    const Case cases[] = {
        {"The QUARTERLY report", "quarterly", true},
        {"the quarterly report", "Quarterly Report", true},
        {"Straße", "STRASSE", true},      // full case folding, not per-letter lower-casing
        {"CAFÉ au lait", "café", true},
        {"Cafe\u0301", "caf\u00e9", true},  // decomposed text, composed query
        {"cafe", "café", false},           // accents count
        {"ΣΊΣΥΦΟΣ", "σίσυφος", true},      // final sigma
        {"anything", "", true},
        {"", "x", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " ∋ " + c.part);
        EXPECT_EQ(QBQueryValues::containsIgnoringCase(c.text, c.part), c.contains);
    }
    EXPECT_TRUE(QBQueryValues::equalsIgnoringCase("Garden", "gARDEN"));
    EXPECT_FALSE(QBQueryValues::equalsIgnoringCase("Garden", "Gardens"));
}

}  // namespace

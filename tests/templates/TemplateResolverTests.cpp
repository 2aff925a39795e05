// Placeholder resolution: each kind of placeholder, the cursor mark and its UTF-16 offset, dates in
// the zone and the locale asked for, and the faults a naive resolver has — rescanning substituted
// values (a value "{{topic}}" looping, a value "{{cursor}}" moving the cursor), malformed braces.
#include "QBCore/templates/QBTemplateResolver.hpp"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono;
using Values = std::map<std::string, std::string>;

// Friday 14 March 2025, 09:30 UTC: 10:30 in Berlin, already Saturday in Tokyo.
const QBInstant kResolverNow{sys_days{year{2025} / March / 14} + hours{9} + minutes{30}};
const QBInstant kLate{sys_days{year{2025} / March / 14} + hours{23} + minutes{30}};

struct Case {
    const char* what;
    std::string pattern;
    Values values;
    std::string expected;
    std::optional<std::size_t> cursor = std::nullopt;
    const char* locale = "en_US";
    const char* zone = "Europe/Berlin";
    QBInstant now = kResolverNow;
};

TEST(TemplateResolver, ResolvesEachPlaceholderInOnePass) {
    const std::vector<Case> cases = {
        {"title and date", "# {{title}}\nWritten {{date}}", {{"title", "Plan"}}, "# Plan\nWritten 2025-03-14"},
        {"date in the zone, not UTC", "{{date}}", {}, "2025-03-15", std::nullopt, "en_US", "Asia/Tokyo", kLate},
        {"time is HH:mm in the zone", "at {{time}}", {}, "at 10:30"},
        {"weekday in English", "{{date:EEEE}}", {}, "Friday"},
        {"weekday in German", "{{date:EEEE}}", {}, "Freitag", std::nullopt, "de_DE"},
        {"month name in French", "{{date:d MMMM}}", {}, "14 mars", std::nullopt, "fr_FR"},
        {"a fixed note-file form", "{{date:yyyyMMdd}}", {}, "20250314", std::nullopt, "ar_EG"},
        {"time with a format", "{{time:HH:mm:ss}}", {}, "10:30:00"},
        {"a parameter with no value is empty", "a{{missing}}b", {}, "ab"},
        {"the same parameter twice", "{{x}}-{{x}}", {{"x", "1"}}, "1-1"},
        {"a value naming its own placeholder stays text", "{{topic}}!", {{"topic", "{{topic}}"}}, "{{topic}}!"},
        {"a value naming a date stays text", "{{v}}", {{"v", "{{date}} {{time:HH}}"}}, "{{date}} {{time:HH}}"},
        {"a value with a cursor mark is not one", "{{v}}", {{"v", "{{cursor}}"}}, "{{cursor}}"},
        {"an unclosed opening ends the scan", "{{a}} and {{b", {{"a", "A"}, {"b", "B"}}, "A and {{b"},
        {"only the innermost braces are a placeholder", "{{a{{b}}", {{"b", "B"}}, "{{aB"},
        {"a single closing brace is text", "{{a}}}", {{"a", "A"}}, "A}"},
        {"a format ICU refuses stays as written", "{{date:yyyy j}} {{x}}", {{"x", "X"}}, "{{date:yyyy j}} X"},
        {"quoted text in a format", "{{date:'week' w}}", {}, "week 11"},
        {"text without placeholders", "plain {text}", {}, "plain {text}"},
    };
    for (const auto& c : cases) {
        const auto result = QBTemplateResolver::resolve(c.pattern, c.values, c.now, c.locale, c.zone);
        EXPECT_EQ(result.text, c.expected) << c.what;
        EXPECT_EQ(result.cursorOffset, c.cursor) << c.what;
    }
}

TEST(TemplateResolver, CursorOffsetCountsUTF16UnitsOfTheResolvedText) {
    const std::vector<Case> cases = {
        {"at the start", "{{cursor}}text", {}, "text", 0},
        {"after a date", "{{date}} {{cursor}}x", {}, "2025-03-14 x", 11},
        {"after a parameter", "{{p}}{{cursor}}", {{"p", "abc"}}, "abc", 3},
        // "Ünï 😀: " is 11 bytes of UTF-8 before the mark but 8 UTF-16 units.
        {"after characters outside ASCII", "{{p}}: {{cursor}}", {{"p", "Ünï 😀"}}, "Ünï 😀: ", 8},
        {"the second mark is text", "a{{cursor}}b{{cursor}}c", {}, "ab{{cursor}}c", 1},
        {"a value's mark neither moves nor takes the cursor", "{{v}}|{{cursor}}", {{"v", "{{cursor}}"}}, "{{cursor}}|", 11},
        {"at the very end", "done{{cursor}}", {}, "done", 4},
    };
    for (const auto& c : cases) {
        const auto result = QBTemplateResolver::resolve(c.pattern, c.values, c.now, c.locale, c.zone);
        EXPECT_EQ(result.text, c.expected) << c.what;
        EXPECT_EQ(result.cursorOffset, c.cursor) << c.what;
    }
}

TEST(TemplateResolver, ValuesFullOfPlaceholdersAreCopiedNotExpanded) {
    // A rescanning resolver makes a value full of placeholders grow or loop; one pass copies it.
    std::string value;
    for (int i = 0; i < 2000; ++i) value += "{{v}}";
    const auto result = QBTemplateResolver::resolve("[{{v}}]", {{"v", value}}, kResolverNow, "en_US", "UTC");
    EXPECT_EQ(result.text, "[" + value + "]");
}

TEST(TemplateResolver, WithoutAZoneTheClocksZoneIsUsed) {
    QBScopedClock clock(kLate, "Asia/Tokyo");
    EXPECT_EQ(QBTemplateResolver::resolve("{{date}} {{time}}", {}, kLate, "en_US").text, "2025-03-15 08:30");
}

}  // namespace

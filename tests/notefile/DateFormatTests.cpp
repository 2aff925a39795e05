#include "QBCore/notefile/QBDateOnly.hpp"
#include "QBCore/platform/QBDateFormat.hpp"
#include "QBCore/platform/QBISO8601.hpp"

#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <thread>

using namespace std::chrono;

namespace {
QBInstant utc(const char* iso) { return *QBISO8601::parse(iso); }
std::string iso(std::optional<QBInstant> instant) { return instant ? QBISO8601::format(*instant) : "none"; }
local_time<milliseconds> wall(year_month_day day, hours h, minutes m = minutes{0}) {
    return local_time<milliseconds>{local_days{day} + h + m};
}
}  // namespace

TEST(DateFormat, StrictParseRefusesImpossibleDatesAndStrayText) {
    struct Case { const char* text; const char* expected; };
    const Case cases[] = {
        {"2024-02-29", "2024-02-29T00:00:00Z"},
        {"2024-02-30", "none"}, {"2023-02-29", "none"}, {"2024-13-01", "none"}, {"2024-00-10", "none"},
        {"2024-3-5", "none"},    // every field at its full width
        {" 2024-03-05", "none"}, {"2024-03-05 ", "none"}, {"2024-03-05x", "none"}, {"", "none"},
        {"2024/03/05", "none"},
    };
    for (const auto& c : cases) EXPECT_EQ(iso(QBDateFormat::parse(c.text, "yyyy-MM-dd", "UTC")), c.expected) << c.text;
}

TEST(DateFormat, WallTimesFollowTheZoneRulesAcrossClockChanges) {
    struct Case { const char* zone; local_time<milliseconds> local; const char* expected; };
    const Case cases[] = {
        // Berlin springs forward 02:00 → 03:00 on 31 March: 02:30 does not exist, 03:00 is next.
        {"Europe/Berlin", wall(2024y / March / 31, 2h, 30min), "2024-03-31T01:00:00Z"},
        {"Europe/Berlin", wall(2024y / March / 31, 0h), "2024-03-30T23:00:00Z"},
        {"Europe/Berlin", wall(2024y / March / 31, 17h), "2024-03-31T15:00:00Z"},
        // Berlin falls back 03:00 → 02:00 on 27 October: 02:30 happens twice, the first one counts.
        {"Europe/Berlin", wall(2024y / October / 27, 2h, 30min), "2024-10-27T00:30:00Z"},
        {"Europe/Berlin", wall(2024y / October / 27, 17h), "2024-10-27T16:00:00Z"},
        {"America/New_York", wall(2024y / March / 10, 2h, 15min), "2024-03-10T07:00:00Z"},
        {"America/New_York", wall(2024y / November / 3, 1h, 30min), "2024-11-03T05:30:00Z"},
        // São Paulo skipped midnight itself: the day starts at 01:00.
        {"America/Sao_Paulo", wall(2018y / November / 4, 0h), "2018-11-04T03:00:00Z"},
    };
    for (const auto& c : cases) EXPECT_EQ(iso(QBDateFormat::instantFromLocal(c.local, c.zone)), c.expected) << c.zone;

    // A day whose midnight does not exist still parses, to its first moment.
    EXPECT_EQ(iso(QBDateFormat::parse("2018-11-04", "yyyy-MM-dd", "America/Sao_Paulo")), "2018-11-04T03:00:00Z");
    EXPECT_EQ(iso(QBDateFormat::parse("2024-03-31T02:30", "yyyy-MM-dd'T'HH:mm", "Europe/Berlin")), "2024-03-31T01:00:00Z");
    // A pattern with an offset field reads the offset, not the zone.
    EXPECT_EQ(iso(QBDateFormat::parse("2024-05-01T10:00:00+02:00", "yyyy-MM-dd'T'HH:mm:ssXXX", "Asia/Tokyo")),
              "2024-05-01T08:00:00Z");
}

TEST(DateFormat, CalendarDayHelpersCountDaysNotHours) {
    // Pacific/Kiritimati is fourteen hours ahead: its day has already turned.
    EXPECT_EQ(QBDateFormat::localDay(utc("2024-01-01T10:00:00Z"), "Pacific/Kiritimati"), local_days{2024y / January / 2});
    EXPECT_EQ(QBDateFormat::localDay(utc("2024-01-01T10:00:00Z"), "America/Los_Angeles"), local_days{2024y / January / 1});
    // The day after 12:00 on 30 March in Berlin is 12:00 on 31 March: 23 hours later.
    EXPECT_EQ(iso(QBDateFormat::addDays(utc("2024-03-30T11:00:00Z"), 1, "Europe/Berlin")), "2024-03-31T10:00:00Z");
    EXPECT_EQ(iso(QBDateFormat::addDays(utc("2024-10-28T11:00:00Z"), -1, "Europe/Berlin")), "2024-10-27T11:00:00Z");
    EXPECT_EQ(iso(QBDateFormat::startOfDay(local_days{2024y / October / 27}, "Europe/Berlin")), "2024-10-26T22:00:00Z");
    // 23:30 → 00:30 across the spring change is a single calendar day.
    EXPECT_EQ(QBDateFormat::calendarDaysBetween(utc("2024-03-30T22:30:00Z"), utc("2024-04-01T21:59:00Z"), "Europe/Berlin"), 2);
}

TEST(DateFormat, TextIsPOSIXEnglishWhateverTheProcessLocale) {
    const icu::Locale previous = icu::Locale::getDefault();
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("de_DE"), status);
    const std::string text = QBDateFormat::format(utc("2024-03-31T10:00:00Z"), "EEEE, d MMMM yyyy HH:mm", "Europe/Berlin");
    icu::Locale::setDefault(previous, status);
    EXPECT_EQ(text, "Sunday, 31 March 2024 12:00");
}

TEST(DateFormat, CachedFormattersAreSafeAcrossThreads) {
    const char* zones[] = {"Europe/Berlin", "America/New_York", "Asia/Tokyo", "UTC"};
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 400; ++i) {
                const local_days day = local_days{2024y / January / 1} + days{(i * 7 + t) % 366};
                const QBInstant instant = QBDateFormat::startOfDay(day, zones[i % 4]);
                const std::string text = QBDateFormat::format(instant, "yyyy-MM-dd", zones[i % 4]);
                auto back = QBDateFormat::parse(text, "yyyy-MM-dd", zones[i % 4]);
                if (!back || *back != instant || QBDateOnly::parseDay(text) != day) ++failures;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST(DateOnly, SharedFormsFollowThePinnedZone) {
    QBScopedClock clock(utc("2024-05-01T16:00:00Z"), "Asia/Tokyo");  // 01:00 on 2 May in Tokyo
    const QBInstant now = QBNow();
    EXPECT_EQ(QBDateOnly::day().format(now), "2024-05-02");
    EXPECT_EQ(QBDateOnly::dayUTC().format(now), "2024-05-01");
    EXPECT_EQ(QBDateOnly::compactDay().format(now), "20240502");
    EXPECT_EQ(QBDateOnly::compactDayUTC().format(now), "20240501");
    EXPECT_EQ(QBDateOnly::dateTime().format(now), "2024-05-02T01:00");
    EXPECT_EQ(QBDateOnly::stamp().format(now), "2024-05-02 0100");

    for (const char* pattern : {"yyyy-MM-dd", "yyyyMMdd", "yyyy-MM-dd'T'HH:mm", "yyyy-MM-dd HHmm"}) {
        const QBDateFormatter* f = QBDateOnly::formatter(pattern);
        ASSERT_NE(f, nullptr) << pattern;
        EXPECT_EQ(f->pattern(), pattern);
        EXPECT_TRUE(f->followsCurrentZone());
    }
    EXPECT_EQ(QBDateOnly::formatter("dd.MM.yyyy"), nullptr);
}

TEST(DateOnly, DateValuesTryTheirFormsInOrder) {
    QBScopedClock clock(utc("2024-05-01T12:00:00Z"), "Asia/Tokyo");
    struct Case { const char* text; bool withTime; const char* expected; };
    const Case cases[] = {
        {"2024-05-01T10:00:00Z", true, "2024-05-01T10:00:00Z"},
        {"2024-05-01T10:00", true, "2024-05-01T01:00:00Z"},  // Tokyo wall time
        {"2024-05-01", true, "none"},
        {"2024-05-01", false, "2024-04-30T15:00:00Z"},       // start of the day in Tokyo
        {"2024-05-01T10:00:00Z", false, "2024-05-01T10:00:00Z"},
        {"2024-05-01T10:00", false, "none"},
        {"soon", false, "none"},
        {"2024-02-30", false, "none"},
    };
    for (const auto& c : cases) EXPECT_EQ(iso(QBDateOnly::parse(c.text, c.withTime)), c.expected) << c.text;
}

TEST(DateOnly, MarkerDaysAreZoneFree) {
    QBScopedClock clock(utc("2024-05-01T12:00:00Z"), "Pacific/Kiritimati");
    EXPECT_EQ(QBDateOnly::parseDay("2024-02-29"), local_days{2024y / February / 29});
    EXPECT_EQ(QBDateOnly::formatDay(local_days{2024y / February / 29}), "2024-02-29");
    EXPECT_EQ(QBDateOnly::formatDay(local_days{987y / June / 5}), "0987-06-05");
    EXPECT_FALSE(QBDateOnly::parseDay("2024-02-30").has_value());
    EXPECT_FALSE(QBDateOnly::parseDay("2024-05-01T10:00").has_value());
}

TEST(DateOnly, ParseDayAgreesWithTheCalendarFormatter) {
    // Common shapes skip ICU; every answer must still be the one ICU gives.
    for (const char* text : {"2024-02-29", "2023-02-29", "2024-12-31", "2024-13-01", "2024-00-10", "2024-04-31", "0001-01-01",
                             "0000-01-01", "9999-12-31", "2024-1-05", "2024-01-5", "2024-01-05 ", "2024/01/05", "２０２４-01-05",
                             "-024-01-05", "2024-0a-05", ""}) {
        SCOPED_TRACE(text);
        std::optional<local_days> expected;
        if (auto instant = QBDateFormat::parse(text, "yyyy-MM-dd", "UTC")) expected = floor<days>(local_days{} + instant->time_since_epoch());
        EXPECT_EQ(QBDateOnly::parseDay(text), expected);
    }
}

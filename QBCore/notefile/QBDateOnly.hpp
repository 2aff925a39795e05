#pragma once
// The shared fixed-format date forms of note files: marker days ("due:2024-05-01"), daily-note
// days, compact day stamps, date-time values. Created once and reused; the "current" forms follow
// the zone of QBClock::current() at each call.
#include "QBCore/platform/QBDateFormat.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

struct QBDateOnly {
    static const QBDateFormatter& day();            // "yyyy-MM-dd", current zone: markers, date values
    static const QBDateFormatter& dayUTC();         // "yyyy-MM-dd", UTC: daily-note dates
    static const QBDateFormatter& compactDay();     // "yyyyMMdd", current zone
    static const QBDateFormatter& compactDayUTC();  // "yyyyMMdd", UTC
    static const QBDateFormatter& dateTime();       // "yyyy-MM-dd'T'HH:mm", current zone
    static const QBDateFormatter& stamp();          // "yyyy-MM-dd HHmm", current zone
    // Full instants use QBISO8601 (UTC, whole seconds).

    // The shared formatter for one of the four local patterns ("yyyy-MM-dd", "yyyyMMdd",
    // "yyyy-MM-dd'T'HH:mm", "yyyy-MM-dd HHmm"); nullptr for any other pattern.
    static const QBDateFormatter* formatter(std::string_view pattern);

    // A date value typed or stored as text. With time: ISO 8601 instant, then
    // "yyyy-MM-dd'T'HH:mm" in the current zone. Without: "yyyy-MM-dd" in the current zone (the
    // start of that day), then ISO 8601. The first form that reads wins.
    static std::optional<QBInstant> parse(std::string_view text, bool withTime);

    // Calendar days in the "yyyy-MM-dd" form, as markers carry them. Zone-free: the day is read
    // and written as the calendar shows it, so it never shifts with the zone.
    static std::optional<std::chrono::local_days> parseDay(std::string_view text);
    static std::string formatDay(std::chrono::local_days day);
};

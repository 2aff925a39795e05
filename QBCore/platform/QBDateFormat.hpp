#pragma once
// Fixed-format dates: text forms that must never change with the user's locale settings, so
// they are always produced in the POSIX English locale ("en_US_POSIX") on the proleptic
// Gregorian calendar, in an explicit IANA time zone. Patterns use ICU syntax ("yyyy-MM-dd",
// "yyyy-MM-dd'T'HH:mm", "EEEE").
//
// Calendar days are std::chrono::local_days: a day on the calendar with no zone attached. They
// become instants only together with a zone (startOfDay, instantFromLocal), and every
// conversion goes through the zone's rules, so a day with a daylight-saving change is still one
// calendar day and 17:00 on it is still 17:00 on the wall clock.
//
// ICU formatter creation is slow, so formatters are cached per (pattern, zone) for the life of
// the process; all functions here are safe to call from any thread.
#include "QBCore/platform/QBClock.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace QBDateFormat {

inline constexpr std::string_view kLocale = "en_US_POSIX";

// The instant written in `pattern` as seen on the wall clock of `zoneID`. An unknown zone id
// behaves as UTC (ICU's "Etc/Unknown"). A pattern ICU refuses throws std::invalid_argument.
std::string format(QBInstant instant, std::string_view pattern, std::string_view zoneID);

// Strict parse: the whole text must match the pattern and name a real date and time ("2024-02-30"
// is refused). Fields the pattern lacks take their values from 1970-01-01 00:00:00. A wall time
// that the zone skips (a daylight-saving gap) maps to the first existing moment after it, and a
// wall time the zone repeats maps to its first occurrence, so a day never fails to parse just
// because its midnight does not exist in that zone.
std::optional<QBInstant> parse(std::string_view text, std::string_view pattern, std::string_view zoneID);

// The wall-clock reading of an instant in a zone.
std::chrono::local_time<std::chrono::milliseconds> localTime(QBInstant instant, std::string_view zoneID);
// The calendar day an instant falls on in a zone.
std::chrono::local_days localDay(QBInstant instant, std::string_view zoneID);

// The instant a wall-clock reading names in a zone: skipped readings (spring forward) give the
// first existing moment after them, repeated readings (fall back) give the first occurrence.
QBInstant instantFromLocal(std::chrono::local_time<std::chrono::milliseconds> local, std::string_view zoneID);
// The first moment of a calendar day in a zone.
QBInstant startOfDay(std::chrono::local_days day, std::string_view zoneID);
// The same wall-clock time `days` calendar days later (or earlier), which is not always
// days × 24 hours.
QBInstant addDays(QBInstant instant, int days, std::string_view zoneID);
// Calendar days from the day of `from` to the day of `to` in a zone (negative when `to` is earlier).
int calendarDaysBetween(QBInstant from, QBInstant to, std::string_view zoneID);

}  // namespace QBDateFormat

// One fixed format, bound to a zone or to the zone of QBClock::current() at the time of each
// call (so a pinned test clock is honoured). Cheap to copy; the ICU objects live in the cache.
class QBDateFormatter {
public:
    // Follows QBClock::current()->timeZoneID().
    static QBDateFormatter inCurrentZone(std::string pattern);
    static QBDateFormatter inZone(std::string pattern, std::string zoneID);

    std::string format(QBInstant instant) const;
    std::optional<QBInstant> parse(std::string_view text) const;

    const std::string& pattern() const { return pattern_; }
    std::string zoneID() const;
    bool followsCurrentZone() const { return !zone_.has_value(); }

private:
    QBDateFormatter(std::string pattern, std::optional<std::string> zone)
        : pattern_(std::move(pattern)), zone_(std::move(zone)) {}
    std::string pattern_;
    std::optional<std::string> zone_;
};

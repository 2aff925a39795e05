#include "QBCore/notefile/QBDateOnly.hpp"

#include "QBCore/platform/QBISO8601.hpp"

using namespace std::chrono;

const QBDateFormatter& QBDateOnly::day() {
    static const auto f = QBDateFormatter::inCurrentZone("yyyy-MM-dd");
    return f;
}

const QBDateFormatter& QBDateOnly::dayUTC() {
    static const auto f = QBDateFormatter::inZone("yyyy-MM-dd", "UTC");
    return f;
}

const QBDateFormatter& QBDateOnly::compactDay() {
    static const auto f = QBDateFormatter::inCurrentZone("yyyyMMdd");
    return f;
}

const QBDateFormatter& QBDateOnly::compactDayUTC() {
    static const auto f = QBDateFormatter::inZone("yyyyMMdd", "UTC");
    return f;
}

const QBDateFormatter& QBDateOnly::dateTime() {
    static const auto f = QBDateFormatter::inCurrentZone("yyyy-MM-dd'T'HH:mm");
    return f;
}

const QBDateFormatter& QBDateOnly::stamp() {
    static const auto f = QBDateFormatter::inCurrentZone("yyyy-MM-dd HHmm");
    return f;
}

const QBDateFormatter* QBDateOnly::formatter(std::string_view pattern) {
    for (const QBDateFormatter* f : {&day(), &compactDay(), &dateTime(), &stamp()})
        if (f->pattern() == pattern) return f;
    return nullptr;
}

std::optional<QBInstant> QBDateOnly::parse(std::string_view text, bool withTime) {
    if (withTime) {
        if (auto instant = QBISO8601::parse(text)) return instant;
        return dateTime().parse(text);
    }
    if (auto instant = day().parse(text)) return instant;
    return QBISO8601::parse(text);
}

std::optional<local_days> QBDateOnly::parseDay(std::string_view text) {
    // The usual shape is read without ICU: a build parses a date on most task lines. Anything
    // else, an impossible day included, gets ICU's answer (which takes a few more shapes, such as
    // a one-digit month).
    if (auto day = QBISO8601::parseDay(text)) return local_days{*day};
    // Read in UTC, where every day starts at 00:00, and keep the calendar day.
    auto instant = dayUTC().parse(text);
    if (!instant) return std::nullopt;
    return local_days{floor<days>(instant->time_since_epoch())};
}

std::string QBDateOnly::formatDay(local_days day) { return dayUTC().format(QBInstant{day.time_since_epoch()}); }

#pragma once
// Dates written for people, in their own language: an ICU date pattern ("EEEE", "d MMMM yyyy")
// applied in a given locale ("de_DE", "fr", "en_US") and time zone. Unlike the fixed formats of
// QBDateFormat, month and weekday names, digits and the calendar follow the locale, so the same
// pattern reads "Friday" in English and "Freitag" in German.
//
// Formatters are slow to make, so they are cached per (pattern, locale, zone) for the life of the
// process; safe to call from any thread.
#include "QBCore/platform/QBClock.hpp"

#include <string>
#include <string_view>

namespace QBLocalizedDate {
// `localeID` empty means the process's default locale (from LC_ALL, LC_TIME, LANG). A pattern
// ICU refuses throws std::invalid_argument naming it; an unknown zone behaves as UTC.
std::string format(QBInstant instant, std::string_view pattern, std::string_view localeID, std::string_view zoneID);
// The locale ICU takes for the process, as an id ("en_US").
std::string defaultLocaleID();
}  // namespace QBLocalizedDate

#pragma once
// ISO 8601 internet date-time for instants: written in UTC with a "Z" and whole seconds
// ("2024-05-01T09:30:00Z"); read with an optional fraction and a "Z" or ±hh:mm offset.
// Also the one reader and writer of plain calendar days, "yyyy-MM-dd" and the compact
// "yyyyMMdd": ASCII digits in exactly those widths, years 0001 to 9999, days the Gregorian
// calendar has. A day carries no zone; callers decide which zone's day it is.
// Calendar-day formats in a time zone live in QBDateFormat (ICU).
#include "QBCore/platform/QBClock.hpp"

#include <chrono>

#include <optional>
#include <string>
#include <string_view>

namespace QBISO8601 {
std::string format(QBInstant instant);
std::optional<QBInstant> parse(std::string_view text);

std::optional<std::chrono::year_month_day> parseDay(std::string_view text);         // "2024-05-01"
std::optional<std::chrono::year_month_day> parseCompactDay(std::string_view text);  // "20240501"
std::string formatDay(std::chrono::year_month_day day);                            // "2024-05-01"
}  // namespace QBISO8601

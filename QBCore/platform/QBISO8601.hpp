#pragma once
// ISO 8601 internet date-time for instants: written in UTC with a "Z" and whole seconds
// ("2024-05-01T09:30:00Z"); read with an optional fraction and a "Z" or ±hh:mm offset.
// Calendar-day formats in a time zone live in QBDateFormat (ICU).
#include "QBCore/platform/QBClock.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace QBISO8601 {
std::string format(QBInstant instant);
std::optional<QBInstant> parse(std::string_view text);
}  // namespace QBISO8601

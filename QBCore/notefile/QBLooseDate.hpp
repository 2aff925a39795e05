#pragma once
// Dates as people type them into fields: "2025-04-03", "3/4/25", "2025.4.3", "13.4.2025".
// Three groups of digits separated by "-", "/" or "."; a leading four-digit group is the year
// (year, month, day), otherwise the last group is the year and the order of the first two is
// settled by their values when one of them cannot be a month, else by the preference.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

struct QBLooseDate {
    enum class Order { dayFirst, monthFirst, fromLocale };

    // `localeID` (an ICU locale id such as "de_DE" or "en_US") is consulted only for
    // Order::fromLocale; empty means the process's default locale.
    static std::optional<std::chrono::local_days> parse(std::string_view text, Order order = Order::fromLocale,
                                                        std::string_view localeID = {});

    // Whether the locale writes the day before the month in its numeric dates (its best pattern
    // for the skeleton "yMd"); true when that pattern lacks either field.
    static bool localePutsDayFirst(std::string_view localeID = {});
};

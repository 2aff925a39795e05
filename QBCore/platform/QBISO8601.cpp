#include "QBCore/platform/QBISO8601.hpp"

#include <cstdio>

using namespace std::chrono;

namespace {

int digitsAt(std::string_view s, std::size_t at, std::size_t n) {
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return -1;
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

std::optional<year_month_day> calendarDay(int y, int m, int d) {
    if (y < 1 || m < 1 || d < 1) return std::nullopt;
    const year_month_day ymd{year{y}, month{static_cast<unsigned>(m)}, day{static_cast<unsigned>(d)}};
    if (!ymd.ok()) return std::nullopt;
    return ymd;
}

}  // namespace

std::optional<year_month_day> QBISO8601::parseDay(std::string_view s) {
    if (s.size() != 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
    return calendarDay(digitsAt(s, 0, 4), digitsAt(s, 5, 2), digitsAt(s, 8, 2));
}

std::optional<year_month_day> QBISO8601::parseCompactDay(std::string_view s) {
    if (s.size() != 8) return std::nullopt;
    return calendarDay(digitsAt(s, 0, 4), digitsAt(s, 4, 2), digitsAt(s, 6, 2));
}

std::string QBISO8601::formatDay(year_month_day ymd) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                  static_cast<unsigned>(ymd.day()));
    return buf;
}

std::string QBISO8601::format(QBInstant instant) {
    const auto secs = floor<seconds>(instant);
    const auto day = floor<days>(secs);
    const year_month_day ymd{day};
    const hh_mm_ss<seconds> t{secs - day};
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02ld:%02ld:%02ldZ", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<long>(t.hours().count()), static_cast<long>(t.minutes().count()),
                  static_cast<long>(t.seconds().count()));
    return buf;
}

std::optional<QBInstant> QBISO8601::parse(std::string_view s) {
    auto digits = [&](std::size_t at, std::size_t n) -> std::optional<int> {
        if (at + n > s.size()) return std::nullopt;
        int v = 0;
        for (std::size_t i = at; i < at + n; ++i) {
            if (s[i] < '0' || s[i] > '9') return std::nullopt;
            v = v * 10 + (s[i] - '0');
        }
        return v;
    };
    const auto date = s.size() >= 10 ? parseDay(s.substr(0, 10)) : std::nullopt;
    auto h = digits(11, 2), mi = digits(14, 2), se = digits(17, 2);
    if (!date || !h || !mi || !se || (s[10] != 'T' && s[10] != 't') || s[13] != ':' || s[16] != ':') return std::nullopt;
    const year_month_day ymd = *date;
    if (*h > 23 || *mi > 59 || *se > 60) return std::nullopt;
    std::size_t pos = 19;
    milliseconds fraction{0};
    if (pos < s.size() && s[pos] == '.') {
        ++pos;
        int scale = 100, ms = 0;
        const std::size_t start = pos;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
            ms += (s[pos] - '0') * scale;
            scale /= 10;
            ++pos;
        }
        if (pos == start) return std::nullopt;
        fraction = milliseconds{ms};
    }
    minutes offset{0};
    if (pos < s.size() && (s[pos] == 'Z' || s[pos] == 'z')) {
        ++pos;
    } else if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
        auto oh = digits(pos + 1, 2), om = digits(pos + 4, 2);
        if (!oh || !om || s[pos + 3] != ':') return std::nullopt;
        offset = minutes{*oh * 60 + *om} * (s[pos] == '-' ? -1 : 1);
        pos += 6;
    } else {
        return std::nullopt;
    }
    if (pos != s.size()) return std::nullopt;
    return QBInstant{sys_days{ymd}} + hours{*h} + minutes{*mi} + seconds{*se} + fraction - offset;
}

#include "QBCore/query/QBQueryValues.hpp"

#include "QBCore/platform/QBISO8601.hpp"
#include "QBCore/platform/QBUnicode.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// [+-]?[0-9]+, the whole text. Integers need no floating point, so they are exact to the last unit.
bool isInteger(std::string_view s) {
    std::size_t i = (!s.empty() && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
    if (i == s.size()) return false;
    for (; i < s.size(); ++i)
        if (!isDigit(s[i])) return false;
    return true;
}

std::optional<std::int64_t> integer(std::string_view s) {
    if (!isInteger(s)) return std::nullopt;
    if (s[0] == '+') s.remove_prefix(1);  // from_chars takes a minus sign only
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (error != std::errc{} || end != s.data() + s.size()) return std::nullopt;
    return value;
}

// [+-]? (digits [. digits?] | . digits) ([eE] [+-]? digits)?, the whole text. Checked before
// strtod sees it, because strtod also reads "inf", "nan", hex and leading white space.
bool isDecimal(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < s.size() && isDigit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isDigit(s[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t exponentDigits = 0;
        while (i < s.size() && isDigit(s[i])) ++i, ++exponentDigits;
        if (exponentDigits == 0) return false;
    }
    return i == s.size();
}

std::optional<double> decimal(std::string_view s) {
    if (!isDecimal(s)) return std::nullopt;
    const std::string text(s);  // strtod needs a terminator
    return std::strtod(text.c_str(), nullptr);  // may be ±inf: the range check below refuses it
}

// number × multiplier truncated toward zero, or nullopt when that leaves the int64 range.
std::optional<std::int64_t> scaled(double number, double multiplier) {
    const double product = std::trunc(number * multiplier);
    // 2^63 is exact in a double; every finite double in [-2^63, 2^63) converts exactly.
    constexpr double kLimit = 9223372036854775808.0;
    if (!std::isfinite(product) || product >= kLimit || product < -kLimit) return std::nullopt;
    return static_cast<std::int64_t>(product);
}

}  // namespace

bool QBQueryValues::isUnder(std::string_view path, std::string_view prefix) {
    if (path.empty()) return false;
    const std::string trimmedPrefix = QBUnicode::trimmed(prefix);
    if (trimmedPrefix.empty()) return false;
    // One lower-casing for both the equality and the prefix test, so "under" is exactly "equal to
    // or a descendant of" under the same notion of case.
    const std::string lowerPath = QBUnicode::toLower(path);
    const std::string lowerPrefix = QBUnicode::toLower(trimmedPrefix);
    if (lowerPath == lowerPrefix) return true;
    return lowerPath.size() > lowerPrefix.size() && lowerPath.compare(0, lowerPrefix.size(), lowerPrefix) == 0 &&
           lowerPath[lowerPrefix.size()] == '/';
}

std::optional<std::int64_t> QBQueryValues::parseSize(std::string_view input) {
    const std::string text = QBUnicode::toLower(QBUnicode::trimmed(input));
    if (isInteger(text)) return integer(text);  // an integer too large is nullopt, never a double
    static constexpr std::array<std::pair<std::string_view, double>, 7> kSuffixes{{
        {"gb", 1073741824.0},
        {"g", 1073741824.0},
        {"mb", 1048576.0},
        {"m", 1048576.0},
        {"kb", 1024.0},
        {"k", 1024.0},
        {"b", 1.0},
    }};
    const std::string_view view(text);
    for (const auto& [suffix, multiplier] : kSuffixes) {
        if (!view.ends_with(suffix)) continue;
        const std::string rest = QBUnicode::trimmed(view.substr(0, view.size() - suffix.size()));
        if (auto number = decimal(rest)) return scaled(*number, multiplier);
    }
    if (auto number = decimal(text)) return scaled(*number, 1.0);
    return 0;
}

int QBQueryValues::dayCount(std::string_view value) {
    constexpr std::int64_t kLimit = 1'000'000;
    if (!isInteger(value)) return 7;
    auto parsed = integer(value);
    if (!parsed) return value[0] == '-' ? -static_cast<int>(kLimit) : static_cast<int>(kLimit);  // past int64: clamp too
    return static_cast<int>(std::clamp<std::int64_t>(*parsed, -kLimit, kLimit));
}

std::int64_t QBQueryValues::priority(std::string_view value) { return integer(value).value_or(0); }

// Exactly "yyyy-MM-dd": a rule's date is a fixed form, not whatever shapes a task marker accepts.
std::optional<std::chrono::local_days> QBQueryValues::day(std::string_view value) {
    auto day = QBISO8601::parseDay(value);
    if (!day) return std::nullopt;
    return std::chrono::local_days{*day};
}

bool QBQueryValues::containsIgnoringCase(std::string_view text, std::string_view part) {
    if (part.empty()) return true;
    return QBUnicode::foldCase(text).find(QBUnicode::foldCase(part)) != std::string::npos;
}

bool QBQueryValues::equalsIgnoringCase(std::string_view a, std::string_view b) {
    return QBUnicode::foldCase(a) == QBUnicode::foldCase(b);
}

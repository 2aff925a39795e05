#include "QBCore/query/QBQueryValues.hpp"

#include "QBCore/platform/QBISO8601.hpp"
#include "QBCore/platform/QBUnicode.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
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

// The value of text isDecimal accepted, read in the C locale whatever the process locale is
// (strtod would take a comma for the decimal point under a German locale). ±inf when the
// exponent is past the largest double, ±0 when past the smallest.
double decimalValue(std::string_view s) {
    const bool negative = s[0] == '-';
    if (s[0] == '+' || s[0] == '-') s.remove_prefix(1);  // from_chars takes no plus, and the sign is put back below
    double value = 0;
    auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
    if (error == std::errc::result_out_of_range) {
        // Only an exponent far out of range gets here, so the decimal exponent of the first
        // significant digit tells overflow from underflow without doubt.
        const std::size_t exponentAt = s.find_first_of("eE");
        const std::string_view digits = s.substr(0, exponentAt);
        long long exponent = 0;
        if (exponentAt != std::string_view::npos) {
            std::string_view e = s.substr(exponentAt + 1);
            const bool negativeExponent = !e.empty() && e[0] == '-';
            if (!e.empty() && (e[0] == '+' || e[0] == '-')) e.remove_prefix(1);
            for (char c : e) exponent = std::min(exponent * 10 + (c - '0'), 1'000'000'000LL);  // saturates
            if (negativeExponent) exponent = -exponent;
        }
        const std::size_t point = std::min(digits.find('.'), digits.size());
        const std::size_t first = digits.find_first_of("123456789");
        long long magnitude = exponent;
        if (first != std::string_view::npos)
            magnitude += first < point ? static_cast<long long>(point - first) : -static_cast<long long>(first - point - 1);
        value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return negative ? -value : value;
}

std::optional<double> decimalOrInfinity(std::string_view s) {
    if (!isDecimal(s)) return std::nullopt;
    return decimalValue(s);  // may be ±inf: the range check in `scaled` refuses it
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
        if (auto number = decimalOrInfinity(rest)) return scaled(*number, multiplier);
    }
    if (auto number = decimalOrInfinity(text)) return scaled(*number, 1.0);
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

std::optional<double> QBQueryValues::decimal(std::string_view text) {
    auto value = decimalOrInfinity(text);
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

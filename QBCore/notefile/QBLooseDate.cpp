#include "QBCore/notefile/QBLooseDate.hpp"

#include "QBCore/platform/QBUnicode.hpp"

#include <unicode/dtptngen.h>
#include <unicode/locid.h>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

using namespace std::chrono;

namespace {

constexpr std::size_t kMaximumCharacters = 24;

std::optional<int> digitGroup(std::string_view piece) {
    if (piece.empty() || piece.size() > 4) return std::nullopt;
    int value = 0;
    for (char c : piece) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::size_t scalarCount(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < text.size(); ++count) QBUnicode::decode(text, pos);
    return count;
}

bool computeDayFirst(const std::string& localeID) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = localeID.empty() ? icu::Locale::getDefault() : icu::Locale(localeID.c_str());
    std::unique_ptr<icu::DateTimePatternGenerator> generator(icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status) || !generator) return true;
    const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(u"yMd"), status);
    if (U_FAILURE(status)) return true;
    int32_t day = -1, month = -1;
    bool quoted = false;
    for (int32_t i = 0; i < pattern.length(); ++i) {
        const char16_t c = pattern.charAt(i);
        if (c == u'\'') quoted = !quoted;
        else if (quoted) continue;
        else if (c == u'd' && day < 0) day = i;
        else if ((c == u'M' || c == u'L') && month < 0) month = i;
    }
    return day < 0 || month < 0 || day < month;
}

}  // namespace

bool QBLooseDate::localePutsDayFirst(std::string_view localeID) {
    static std::mutex lock;
    static std::map<std::string, bool, std::less<>> cache;
    const std::string key = localeID.empty() ? std::string(icu::Locale::getDefault().getName()) : std::string(localeID);
    std::lock_guard guard(lock);
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    const bool dayFirst = computeDayFirst(key);
    cache.emplace(key, dayFirst);
    return dayFirst;
}

std::optional<local_days> QBLooseDate::parse(std::string_view input, Order order, std::string_view localeID) {
    const std::string text = QBUnicode::trimmed(input);
    if (text.empty() || scalarCount(text) > kMaximumCharacters) return std::nullopt;

    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '-' || text[i] == '/' || text[i] == '.') {
            if (i > start) pieces.emplace_back(text.data() + start, i - start);
            start = i + 1;
        }
    }
    if (pieces.size() != 3) return std::nullopt;
    std::optional<int> values[3];
    for (int i = 0; i < 3; ++i)
        if (!(values[i] = digitGroup(pieces[i]))) return std::nullopt;

    int year = 0, month = 0, day = 0;
    if (pieces[0].size() == 4) {
        year = *values[0];
        month = *values[1];
        day = *values[2];
    } else {
        const int first = *values[0], second = *values[1];
        bool dayFirst;
        if (first >= 13 && second >= 13) return std::nullopt;
        if (first >= 13) dayFirst = true;
        else if (second >= 13) dayFirst = false;
        else if (order == Order::dayFirst) dayFirst = true;
        else if (order == Order::monthFirst) dayFirst = false;
        else dayFirst = localePutsDayFirst(localeID);
        day = dayFirst ? first : second;
        month = dayFirst ? second : first;
        year = *values[2];
        // Two-digit years pivot at 29: 29 is 2029, 30 is 1930.
        if (pieces[2].size() <= 2) year += year > 29 ? 1900 : 2000;
    }
    if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
    const year_month_day ymd{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                             std::chrono::day{static_cast<unsigned>(day)}};
    if (!ymd.ok()) return std::nullopt;  // 31 April, 29 February outside leap years
    return local_days{ymd};
}

#include "QBCore/templates/QBLocalizedDate.hpp"

#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace {

icu::UnicodeString toUnicode(std::string_view utf8) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
}

// ICU formatters are not safe for concurrent use: each carries its own lock, and the map lock is
// only held to find or insert one.
struct Entry {
    std::mutex lock;
    std::unique_ptr<icu::SimpleDateFormat> formatter;
};

std::shared_ptr<Entry> cachedEntry(std::string_view pattern, std::string_view localeID, std::string_view zoneID) {
    static std::mutex mapLock;
    static std::map<std::string, std::shared_ptr<Entry>, std::less<>> entries;
    std::string key(pattern);
    key.append(1, '\x1f').append(localeID).append(1, '\x1f').append(zoneID);
    {
        std::lock_guard guard(mapLock);
        if (auto it = entries.find(key); it != entries.end()) return it->second;
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = localeID.empty() ? icu::Locale::getDefault() : icu::Locale(std::string(localeID).c_str());
    auto made = std::make_shared<Entry>();
    made->formatter = std::make_unique<icu::SimpleDateFormat>(toUnicode(pattern), locale, status);
    if (U_FAILURE(status))
        throw std::invalid_argument("“" + std::string(pattern) + "” is not a date format (" + u_errorName(status) + ")");
    made->formatter->adoptTimeZone(icu::TimeZone::createTimeZone(toUnicode(zoneID)));
    std::lock_guard guard(mapLock);
    return entries.try_emplace(key, std::move(made)).first->second;
}

}  // namespace

std::string QBLocalizedDate::format(QBInstant instant, std::string_view pattern, std::string_view localeID,
                                    std::string_view zoneID) {
    auto e = cachedEntry(pattern, localeID, zoneID);
    icu::UnicodeString out;
    UErrorCode status = U_ZERO_ERROR;
    {
        std::lock_guard guard(e->lock);
        e->formatter->format(static_cast<UDate>(instant.time_since_epoch().count()), out, nullptr, status);
    }
    // ICU takes any pattern when the formatter is made and finds a letter it has no field for
    // only when formatting.
    if (U_FAILURE(status))
        throw std::invalid_argument("“" + std::string(pattern) + "” is not a date format (" + u_errorName(status) + ")");
    std::string utf8;
    out.toUTF8String(utf8);
    return utf8;
}

std::string QBLocalizedDate::defaultLocaleID() { return icu::Locale::getDefault().getName(); }

#include "QBCore/platform/QBDateFormat.hpp"

#include <unicode/basictz.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/tztrans.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

using namespace std::chrono;

namespace {

using LocalMillis = local_time<milliseconds>;

// ICU's documented way to get a pure (proleptic) Gregorian calendar: move the Julian cut-over to
// the earliest date it can represent. std::chrono counts days the same way, so day arithmetic
// done with chrono and text produced by ICU always agree.
constexpr UDate kProlepticGregorianChange = -184303902528000000.0;

// ICU objects are not safe for concurrent use, so each cached object carries its own lock; the
// map lock is held only to find or insert an entry.
template <typename T>
struct Guarded {
    std::mutex lock;
    std::unique_ptr<T> object;
};

template <typename T>
class Cache {
public:
    template <typename Make>
    std::shared_ptr<Guarded<T>> get(const std::string& key, Make make) {
        {
            std::lock_guard guard(lock_);
            if (auto it = entries_.find(key); it != entries_.end()) return it->second;
        }
        // Built outside the map lock: creation is the slow part and may take a while.
        auto entry = std::make_shared<Guarded<T>>();
        entry->object = make();
        std::lock_guard guard(lock_);
        return entries_.try_emplace(key, std::move(entry)).first->second;
    }

private:
    std::mutex lock_;
    std::map<std::string, std::shared_ptr<Guarded<T>>, std::less<>> entries_;
};

icu::UnicodeString ustr(std::string_view utf8) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
}

std::unique_ptr<icu::BasicTimeZone> makeZone(std::string_view id) {
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(ustr(id)));
    if (auto* basic = dynamic_cast<icu::BasicTimeZone*>(zone.get())) {
        zone.release();
        return std::unique_ptr<icu::BasicTimeZone>(basic);
    }
    // Every zone ICU hands out is a BasicTimeZone today; fall back to UTC rather than crash.
    return std::unique_ptr<icu::BasicTimeZone>(
        dynamic_cast<icu::BasicTimeZone*>(icu::TimeZone::getGMT()->clone()));
}

Cache<icu::BasicTimeZone>& zones() {
    static Cache<icu::BasicTimeZone> cache;
    return cache;
}

std::shared_ptr<Guarded<icu::BasicTimeZone>> zoneEntry(std::string_view id) {
    std::string key(id);
    return zones().get(key, [&] { return makeZone(id); });
}

Cache<icu::SimpleDateFormat>& formatters() {
    static Cache<icu::SimpleDateFormat> cache;
    return cache;
}

std::unique_ptr<icu::SimpleDateFormat> makeFormatter(std::string_view pattern, std::string_view zoneID) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale(QBDateFormat::kLocale.data());
    auto formatter = std::make_unique<icu::SimpleDateFormat>(ustr(pattern), locale, status);
    if (U_FAILURE(status))
        throw std::invalid_argument("invalid date pattern “" + std::string(pattern) + "”: " + u_errorName(status));
    auto calendar = std::make_unique<icu::GregorianCalendar>(makeZone(zoneID).release(), locale, status);
    if (U_FAILURE(status)) throw std::runtime_error(std::string("cannot create a Gregorian calendar: ") + u_errorName(status));
    calendar->setGregorianChange(kProlepticGregorianChange, status);
    formatter->adoptCalendar(calendar.release());
    formatter->setLenient(false);
    formatter->setBooleanAttribute(UDAT_PARSE_ALLOW_WHITESPACE, false, status);
    formatter->setBooleanAttribute(UDAT_PARSE_ALLOW_NUMERIC, false, status);
    formatter->setBooleanAttribute(UDAT_PARSE_PARTIAL_LITERAL_MATCH, false, status);
    formatter->setBooleanAttribute(UDAT_PARSE_MULTIPLE_PATTERNS_FOR_MATCH, false, status);
    return formatter;
}

std::shared_ptr<Guarded<icu::SimpleDateFormat>> formatterEntry(std::string_view pattern, std::string_view zoneID) {
    std::string key;
    key.reserve(pattern.size() + zoneID.size() + 1);
    key.append(pattern).push_back('\x1f');
    key.append(zoneID);
    return formatters().get(key, [&] { return makeFormatter(pattern, zoneID); });
}

// True when the pattern has a field that reads or writes a zone or offset, outside quoted text.
bool patternHasZoneField(std::string_view pattern) {
    bool quoted = false;
    for (char c : pattern) {
        if (c == '\'') quoted = !quoted;
        else if (!quoted && std::string_view("zZOvVXx").find(c) != std::string_view::npos) return true;
    }
    return false;
}

UDate toUDate(QBInstant instant) { return static_cast<UDate>(instant.time_since_epoch().count()); }
QBInstant fromUDate(UDate date) { return QBInstant{milliseconds{static_cast<long long>(date)}}; }

std::optional<UDate> parseWith(const std::shared_ptr<Guarded<icu::SimpleDateFormat>>& entry, std::string_view text) {
    const icu::UnicodeString input = ustr(text);
    // ICU skips leading white space even when strict; the whole text must be the date.
    if (input.isEmpty() || u_isUWhiteSpace(input.char32At(0))) return std::nullopt;
    icu::ParsePosition position(0);
    std::lock_guard guard(entry->lock);
    const UDate date = entry->object->parse(input, position);
    if (position.getErrorIndex() >= 0 || position.getIndex() != input.length()) return std::nullopt;
    return date;
}

}  // namespace

std::string QBDateFormat::format(QBInstant instant, std::string_view pattern, std::string_view zoneID) {
    auto entry = formatterEntry(pattern, zoneID);
    icu::UnicodeString out;
    {
        std::lock_guard guard(entry->lock);
        entry->object->format(toUDate(instant), out);
    }
    std::string utf8;
    out.toUTF8String(utf8);
    return utf8;
}

std::optional<QBInstant> QBDateFormat::parse(std::string_view text, std::string_view pattern, std::string_view zoneID) {
    if (patternHasZoneField(pattern)) {
        auto date = parseWith(formatterEntry(pattern, zoneID), text);
        if (!date) return std::nullopt;
        return fromUDate(*date);
    }
    // Read the fields in UTC, which has no gaps, so validation is purely about the calendar; then
    // place the wall time in the zone with our gap and overlap rules. A strict ICU parse directly
    // in the zone would refuse a day whose midnight the zone skips.
    auto wall = parseWith(formatterEntry(pattern, "UTC"), text);
    if (!wall) return std::nullopt;
    return instantFromLocal(LocalMillis{milliseconds{static_cast<long long>(*wall)}}, zoneID);
}

local_time<milliseconds> QBDateFormat::localTime(QBInstant instant, std::string_view zoneID) {
    auto entry = zoneEntry(zoneID);
    int32_t raw = 0, dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    {
        std::lock_guard guard(entry->lock);
        entry->object->getOffset(toUDate(instant), false, raw, dst, status);
    }
    if (U_FAILURE(status)) raw = dst = 0;
    return LocalMillis{instant.time_since_epoch() + milliseconds{raw + dst}};
}

local_days QBDateFormat::localDay(QBInstant instant, std::string_view zoneID) {
    return floor<days>(localTime(instant, zoneID));
}

QBInstant QBDateFormat::instantFromLocal(local_time<milliseconds> local, std::string_view zoneID) {
    auto entry = zoneEntry(zoneID);
    const UDate wall = static_cast<UDate>(local.time_since_epoch().count());
    int32_t raw = 0, dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    std::lock_guard guard(entry->lock);
    // FORMER: a repeated reading takes the offset in force before the change (its first
    // occurrence); a skipped reading is pushed past the gap and corrected below.
    entry->object->getOffsetFromLocal(wall, UCAL_TZ_LOCAL_FORMER, UCAL_TZ_LOCAL_FORMER, raw, dst, status);
    if (U_FAILURE(status)) return QBInstant{local.time_since_epoch()};
    const UDate candidate = wall - raw - dst;
    int32_t checkRaw = 0, checkDst = 0;
    entry->object->getOffset(candidate, false, checkRaw, checkDst, status);
    if (U_SUCCESS(status) && candidate + checkRaw + checkDst != wall) {
        // The reading fell into a gap: the first existing moment after it is the transition.
        icu::TimeZoneTransition transition;
        if (entry->object->getPreviousTransition(candidate, true, transition)) return fromUDate(transition.getTime());
    }
    return fromUDate(candidate);
}

QBInstant QBDateFormat::startOfDay(local_days day, std::string_view zoneID) {
    return instantFromLocal(LocalMillis{day}, zoneID);
}

QBInstant QBDateFormat::addDays(QBInstant instant, int count, std::string_view zoneID) {
    return instantFromLocal(localTime(instant, zoneID) + days{count}, zoneID);
}

int QBDateFormat::calendarDaysBetween(QBInstant from, QBInstant to, std::string_view zoneID) {
    return static_cast<int>((localDay(to, zoneID) - localDay(from, zoneID)).count());
}

QBDateFormatter QBDateFormatter::inCurrentZone(std::string pattern) { return {std::move(pattern), std::nullopt}; }

QBDateFormatter QBDateFormatter::inZone(std::string pattern, std::string zoneID) {
    return {std::move(pattern), std::move(zoneID)};
}

std::string QBDateFormatter::zoneID() const { return zone_ ? *zone_ : QBClock::current()->timeZoneID(); }

std::string QBDateFormatter::format(QBInstant instant) const { return QBDateFormat::format(instant, pattern_, zoneID()); }

std::optional<QBInstant> QBDateFormatter::parse(std::string_view text) const {
    return QBDateFormat::parse(text, pattern_, zoneID());
}

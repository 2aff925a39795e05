#include "QBCore/platform/QBClock.hpp"

#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <mutex>

namespace {
class SystemClock final : public QBClock {
public:
    QBInstant now() const override {
        return std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
    }
    std::string timeZoneID() const override {
        std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::detectHostTimeZone());
        icu::UnicodeString id;
        zone->getID(id);
        std::string out;
        id.toUTF8String(out);
        return out.empty() ? std::string("UTC") : out;
    }
};

std::mutex gClockLock;
std::shared_ptr<const QBClock>& installed() {
    static std::shared_ptr<const QBClock> clock;
    return clock;
}
}  // namespace

std::shared_ptr<const QBClock> QBClock::system() {
    static const auto clock = std::make_shared<SystemClock>();
    return clock;
}

std::shared_ptr<const QBClock> QBClock::current() {
    std::lock_guard lock(gClockLock);
    return installed() ? installed() : system();
}

void QBClock::setCurrent(std::shared_ptr<const QBClock> clock) {
    std::lock_guard lock(gClockLock);
    installed() = std::move(clock);
}

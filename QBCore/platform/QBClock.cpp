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
    // Asking the system costs more than a task line's whole extraction, and a build asks for
    // every note; the answer is kept for a second, so a change of zone is still seen at once
    // by anything a person does.
    std::string timeZoneID() const override {
        const auto now = std::chrono::steady_clock::now();
        std::lock_guard guard(lock_);
        if (zoneID_.empty() || now - detected_ > std::chrono::seconds(1)) {
            std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::detectHostTimeZone());
            icu::UnicodeString id;
            zone->getID(id);
            std::string out;
            id.toUTF8String(out);
            zoneID_ = out.empty() ? std::string("UTC") : out;
            detected_ = now;
        }
        return zoneID_;
    }

private:
    mutable std::mutex lock_;
    mutable std::string zoneID_;
    mutable std::chrono::steady_clock::time_point detected_;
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

#pragma once
// Every "now" and the user's time zone come from here, so tests can pin both.
// The process-wide clock is the system clock with the zone from $TZ (or the machine's) until
// something installs another; QBScopedClock does that for one test.
#include <chrono>
#include <memory>
#include <string>

using QBInstant = std::chrono::sys_time<std::chrono::milliseconds>;

class QBClock {
public:
    virtual ~QBClock() = default;
    virtual QBInstant now() const = 0;
    // An IANA zone name ("Europe/Berlin", "UTC") that ICU understands.
    virtual std::string timeZoneID() const = 0;

    static std::shared_ptr<const QBClock> current();
    static void setCurrent(std::shared_ptr<const QBClock> clock);  // nullptr restores the system clock
    static std::shared_ptr<const QBClock> system();
};

// A clock standing still at a chosen instant in a chosen zone.
class QBFixedClock final : public QBClock {
public:
    QBFixedClock(QBInstant at, std::string zone) : at_(at), zone_(std::move(zone)) {}
    QBInstant now() const override { return at_; }
    std::string timeZoneID() const override { return zone_; }

private:
    QBInstant at_;
    std::string zone_;
};

// Installs a clock for the lifetime of the object and restores the previous one after.
class QBScopedClock {
public:
    explicit QBScopedClock(std::shared_ptr<const QBClock> clock) : previous_(QBClock::current()) {
        QBClock::setCurrent(std::move(clock));
    }
    QBScopedClock(QBInstant at, std::string zone)
        : QBScopedClock(std::make_shared<QBFixedClock>(at, std::move(zone))) {}
    ~QBScopedClock() { QBClock::setCurrent(previous_); }
    QBScopedClock(const QBScopedClock&) = delete;
    QBScopedClock& operator=(const QBScopedClock&) = delete;

private:
    std::shared_ptr<const QBClock> previous_;
};

inline QBInstant QBNow() { return QBClock::current()->now(); }

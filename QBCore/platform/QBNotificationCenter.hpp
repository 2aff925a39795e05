#pragma once
// Named broadcasts inside the process ("com.quillbook.cacheRebuilt", ...). Observers always run
// on the main thread: a post from the main thread delivers at once, a post from any other thread
// is queued on QBMainExecutor and delivered when the main thread drains it.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

struct QBNotification {
    std::string name;
    nlohmann::json userInfo;  // null when the notification carries nothing
};

class QBNotificationCenter {
public:
    using Observer = std::function<void(const QBNotification&)>;
    using Token = std::uint64_t;

    static QBNotificationCenter& shared();

    // An empty name observes every notification.
    Token addObserver(std::string name, Observer observer);
    void removeObserver(Token token);
    void post(std::string name, nlohmann::json userInfo = nullptr);

private:
    void deliver(const QBNotification& n);
    std::mutex lock_;
    Token next_ = 1;
    std::map<Token, std::pair<std::string, Observer>> observers_;
};

// Removes its observer when it goes out of scope.
class QBObservation {
public:
    QBObservation() = default;
    QBObservation(std::string name, QBNotificationCenter::Observer observer)
        : token_(QBNotificationCenter::shared().addObserver(std::move(name), std::move(observer))) {}
    ~QBObservation() { reset(); }
    QBObservation(QBObservation&& o) noexcept : token_(o.token_) { o.token_ = 0; }
    QBObservation& operator=(QBObservation&& o) noexcept {
        if (this != &o) { reset(); token_ = o.token_; o.token_ = 0; }
        return *this;
    }
    void reset() {
        if (token_) QBNotificationCenter::shared().removeObserver(token_);
        token_ = 0;
    }

private:
    QBNotificationCenter::Token token_ = 0;
};

#include "QBCore/platform/QBNotificationCenter.hpp"

#include "QBCore/platform/QBExecutor.hpp"

#include <vector>

QBNotificationCenter& QBNotificationCenter::shared() {
    static QBNotificationCenter center;
    return center;
}

QBNotificationCenter::Token QBNotificationCenter::addObserver(std::string name, Observer observer) {
    std::lock_guard guard(lock_);
    Token t = next_++;
    observers_.emplace(t, std::make_pair(std::move(name), std::move(observer)));
    return t;
}

void QBNotificationCenter::removeObserver(Token token) {
    std::lock_guard guard(lock_);
    observers_.erase(token);
}

void QBNotificationCenter::post(std::string name, nlohmann::json userInfo) {
    QBNotification n{std::move(name), std::move(userInfo)};
    if (QBMainExecutor::shared().isMainThread()) {
        deliver(n);
    } else {
        QBMainExecutor::shared().async([this, n = std::move(n)] { deliver(n); });
    }
}

void QBNotificationCenter::deliver(const QBNotification& n) {
    // Observers may add or remove observers while being called: call a copy, outside the lock.
    std::vector<Observer> targets;
    {
        std::lock_guard guard(lock_);
        for (const auto& [token, entry] : observers_)
            if (entry.first.empty() || entry.first == n.name) targets.push_back(entry.second);
    }
    for (const auto& observer : targets) observer(n);
}

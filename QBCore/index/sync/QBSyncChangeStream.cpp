#include "QBCore/index/sync/QBSyncChangeStream.hpp"

void QBSyncChangeStream::yield(QBSyncChange change) {
    std::function<void()> wake;
    {
        std::lock_guard g(lock_);
        if (finished_) return;
        queue_.push_back(std::move(change));
        wake = wake_;
    }
    if (wake) wake();
}

void QBSyncChangeStream::finish() {
    std::lock_guard g(lock_);
    finished_ = true;
}

std::optional<QBSyncChange> QBSyncChangeStream::next() {
    std::lock_guard g(lock_);
    if (queue_.empty()) return std::nullopt;
    QBSyncChange c = std::move(queue_.front());
    queue_.pop_front();
    return c;
}

bool QBSyncChangeStream::isFinished() const {
    std::lock_guard g(lock_);
    return finished_;
}

std::size_t QBSyncChangeStream::pending() const {
    std::lock_guard g(lock_);
    return queue_.size();
}

void QBSyncChangeStream::setOnAvailable(std::function<void()> wake) {
    bool any = false;
    {
        std::lock_guard g(lock_);
        wake_ = std::move(wake);
        any = !queue_.empty();
    }
    if (any && wake_) wake_();
}

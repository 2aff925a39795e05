#pragma once
// The change stream between the sync engine (producer, on its actor) and its consumer (on the
// main thread). Changes come out strictly in the order they went in. The consumer is woken
// through `onAvailable`, which runs on the producer's thread and should only schedule work.
#include "QBCore/index/sync/QBSyncChange.hpp"

#include <deque>
#include <functional>
#include <mutex>
#include <optional>

class QBSyncChangeStream {
public:
    void yield(QBSyncChange change);
    // No further changes; pending ones can still be taken.
    void finish();
    std::optional<QBSyncChange> next();
    bool isFinished() const;
    std::size_t pending() const;
    void setOnAvailable(std::function<void()> wake);

private:
    mutable std::mutex lock_;
    std::deque<QBSyncChange> queue_;
    bool finished_ = false;
    std::function<void()> wake_;
};

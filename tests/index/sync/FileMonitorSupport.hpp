#pragma once
// Collects the monitor's batches for tests and waits for them with a timeout.
#include "QBCore/index/sync/QBFileSystemMonitor.hpp"
#include "QBCore/platform/QBExecutor.hpp"

#include <condition_variable>
#include <mutex>
#include <vector>

#include <ostream>

inline void PrintTo(const QBFileSystemMonitor::FileChange& c, std::ostream* os) {
    static const char* names[] = {"created", "modified", "deleted", "rescan"};
    *os << names[static_cast<int>(c.kind)] << "(" << c.location.string() << ")";
}

class BatchCollector {
public:
    using Change = QBFileSystemMonitor::FileChange;

    QBFileSystemMonitor::Callback callback() {
        return [this](const QBFileSystemMonitor::Batch& batch) {
            {
                std::lock_guard g(lock_);
                batches_.push_back(batch);
            }
            wake_.notify_all();
        };
    }
    // Delivers on a consumer executor of the test's own, like the sync engine's actor.
    QBFileSystemMonitor::Deliver deliver() {
        return [this](std::function<void()> job) { consumer_.async(std::move(job)); };
    }

    // Waits until `done` holds for the batches received so far.
    bool waitUntil(const std::function<bool(const std::vector<QBFileSystemMonitor::Batch>&)>& done,
                   std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        std::unique_lock g(lock_);
        return wake_.wait_for(g, timeout, [&] { return done(batches_); });
    }
    // Waits until a change for `location` of that kind has arrived.
    bool waitFor(const Change& change, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        return waitUntil([&](auto& batches) { return contains(batches, change); }, timeout);
    }
    static bool contains(const std::vector<QBFileSystemMonitor::Batch>& batches, const Change& change) {
        for (auto& b : batches)
            for (auto& c : b)
                if (c == change) return true;
        return false;
    }
    std::vector<QBFileSystemMonitor::Batch> batches() {
        std::lock_guard g(lock_);
        return batches_;
    }
    std::vector<Change> changes() {
        std::vector<Change> all;
        for (auto& b : batches()) all.insert(all.end(), b.begin(), b.end());
        return all;
    }
    void clear() {
        std::lock_guard g(lock_);
        batches_.clear();
    }

private:
    std::mutex lock_;
    std::condition_variable wake_;
    std::vector<QBFileSystemMonitor::Batch> batches_;
    QBSerialExecutor consumer_{"test.consumer"};
};

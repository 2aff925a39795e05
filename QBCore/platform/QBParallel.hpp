#pragma once
// Two ways to spread work that touches no shared state over the processors.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

// Runs body(0) … body(count - 1), each once and in no set order, on the caller's thread and up
// to three more. Returns when all have run; the first exception thrown is rethrown then.
inline void QBParallelFor(std::size_t count, const std::function<void(std::size_t)>& body) {
    const std::size_t helpers = std::min<std::size_t>({std::max(1u, std::thread::hardware_concurrency()) - 1, 3, count / 2});
    std::atomic<std::size_t> next{0};
    std::exception_ptr error;
    std::mutex errorLock;
    auto work = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < count;) {
            try {
                body(i);
            } catch (...) {
                std::lock_guard guard(errorLock);
                if (!error) error = std::current_exception();
                next = count;  // stop handing out work
            }
        }
    };
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < helpers; ++t) threads.emplace_back(work);
    work();
    for (auto& thread : threads) thread.join();
    if (error) std::rethrow_exception(error);
}

// Computes make(0), make(1), … make(count - 1) on a thread of its own, at most `window` ahead of
// the caller, who takes the results in order. Work that touches no shared state (reading and
// extracting notes) then runs beside work that must stay on one thread (writing the store).
// With a single processor everything is computed on the caller's thread when taken.
template <class T>
class QBPrefetch {
public:
    QBPrefetch(std::size_t count, std::function<T(std::size_t)> make, std::size_t window = 64)
        : count_(count), make_(std::move(make)), slots_(window == 0 ? 1 : window) {
        if (std::thread::hardware_concurrency() > 1 && count_ > 1) worker_ = std::thread([this] { run(); });
    }
    ~QBPrefetch() {
        {
            std::lock_guard guard(lock_);
            stopping_ = true;
        }
        changed_.notify_all();
        if (worker_.joinable()) worker_.join();
    }
    QBPrefetch(const QBPrefetch&) = delete;
    QBPrefetch& operator=(const QBPrefetch&) = delete;

    // The result for `index`; indexes must be taken 0, 1, 2, … Rethrows what make threw.
    T take(std::size_t index) {
        if (!worker_.joinable()) return make_(index);
        std::unique_lock guard(lock_);
        changed_.wait(guard, [&] { return produced_ > index; });
        Slot& slot = slots_[index % slots_.size()];
        Slot taken = std::move(slot);
        slot = Slot{};
        taken_ = index + 1;
        guard.unlock();
        changed_.notify_all();
        if (taken.error) std::rethrow_exception(taken.error);
        return std::move(*taken.value);
    }

private:
    struct Slot {
        std::optional<T> value;
        std::exception_ptr error;
    };

    void run() {
        for (std::size_t i = 0; i < count_; ++i) {
            {
                std::unique_lock guard(lock_);
                changed_.wait(guard, [&] { return stopping_ || i < taken_ + slots_.size(); });
                if (stopping_) return;
            }
            Slot made;
            try {
                made.value.emplace(make_(i));
            } catch (...) {
                made.error = std::current_exception();
            }
            {
                std::lock_guard guard(lock_);
                slots_[i % slots_.size()] = std::move(made);
                produced_ = i + 1;
            }
            changed_.notify_all();
        }
    }

    const std::size_t count_;
    std::function<T(std::size_t)> make_;
    std::vector<Slot> slots_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::size_t produced_ = 0, taken_ = 0;
    bool stopping_ = false;
    std::thread worker_;
};

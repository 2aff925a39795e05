#pragma once
// Executors standing in for the platform's dispatch queues and actors.
//
// QBSerialExecutor is an actor: jobs submitted from any thread run one at a time, in order, on
// its own thread. QBMainExecutor is the main thread's queue: work posted to it from other threads
// waits until the main thread drains it (the command line's run loop, or a test calling drain()).
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>

class QBSerialExecutor {
public:
    explicit QBSerialExecutor(std::string label);
    ~QBSerialExecutor();  // finishes the jobs already queued, then stops
    QBSerialExecutor(const QBSerialExecutor&) = delete;
    QBSerialExecutor& operator=(const QBSerialExecutor&) = delete;

    void async(std::function<void()> job);
    // Runs the job on the executor and waits for its result (exceptions travel back). Calling it
    // from the executor's own thread runs the job inline instead of deadlocking.
    template <class F>
    auto sync(F&& f) -> decltype(f()) {
        if (isCurrent()) return f();
        auto task = std::make_shared<std::packaged_task<decltype(f())()>>(std::forward<F>(f));
        auto result = task->get_future();
        async([task] { (*task)(); });
        return result.get();
    }
    bool isCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }
    const std::string& label() const { return label_; }
    void waitUntilIdle();

private:
    void run();
    std::string label_;
    std::mutex lock_;
    std::condition_variable wake_, idle_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false, busy_ = false;
    std::thread thread_;
};

class QBMainExecutor {
public:
    static QBMainExecutor& shared();
    // The thread that first touched the shared executor is the main thread.
    bool isMainThread() const { return std::this_thread::get_id() == mainThread_; }
    void async(std::function<void()> job);
    // Runs every job queued so far (and those they queue) on the calling thread; returns how many ran.
    std::size_t drain();
    // Drains repeatedly until `done` returns true or the timeout passes; returns done().
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

private:
    QBMainExecutor() : mainThread_(std::this_thread::get_id()) {}
    std::thread::id mainThread_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
};

#include "QBCore/platform/QBExecutor.hpp"

QBSerialExecutor::QBSerialExecutor(std::string label) : label_(std::move(label)), thread_([this] { run(); }) {}

QBSerialExecutor::~QBSerialExecutor() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void QBSerialExecutor::async(std::function<void()> job) {
    {
        std::lock_guard guard(lock_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void QBSerialExecutor::waitUntilIdle() {
    std::unique_lock guard(lock_);
    idle_.wait(guard, [&] { return jobs_.empty() && !busy_; });
}

void QBSerialExecutor::run() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock guard(lock_);
            wake_.wait(guard, [&] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) return;  // stopping and nothing left
            job = std::move(jobs_.front());
            jobs_.pop_front();
            busy_ = true;
        }
        job();
        {
            std::lock_guard guard(lock_);
            busy_ = false;
        }
        idle_.notify_all();
    }
}

QBMainExecutor& QBMainExecutor::shared() {
    static QBMainExecutor executor;
    return executor;
}

void QBMainExecutor::async(std::function<void()> job) {
    {
        std::lock_guard guard(lock_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_all();
}

std::size_t QBMainExecutor::drain() {
    std::size_t ran = 0;
    for (;;) {
        std::function<void()> job;
        {
            std::lock_guard guard(lock_);
            if (jobs_.empty()) return ran;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
        ++ran;
    }
}

bool QBMainExecutor::runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        drain();
        if (done()) return true;
        std::unique_lock guard(lock_);
        if (std::chrono::steady_clock::now() >= deadline) return done();
        wake_.wait_until(guard, std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(10)),
                         [&] { return !jobs_.empty(); });
    }
}

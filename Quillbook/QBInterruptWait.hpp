#pragma once
// Ctrl-C and SIGTERM for a command that runs until it is interrupted. The constructor blocks both
// signals (every thread made afterwards inherits the mask) and one waiting thread takes them,
// never a handler, so the command's loop ends normally and stops its own threads in order.
#include <atomic>
#include <csignal>
#include <thread>

class QBInterruptWait {
public:
    QBInterruptWait();
    // Wakes the waiter when no signal came (the command ended on its own or failed), joins it and
    // unblocks the signals.
    ~QBInterruptWait();
    QBInterruptWait(const QBInterruptWait&) = delete;
    QBInterruptWait& operator=(const QBInterruptWait&) = delete;

    bool interrupted() const { return interrupted_.load(); }
    // Runs the main queue until a signal arrives.
    void runMainQueue();

private:
    sigset_t signals_;
    std::atomic<bool> interrupted_{false};
    std::thread waiter_;
};

#include "Quillbook/QBInterruptWait.hpp"

#include "QBCore/platform/QBExecutor.hpp"

#include <pthread.h>

QBInterruptWait::QBInterruptWait() {
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGINT);
    sigaddset(&signals_, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
    // Named here, on the command's thread: the first call makes its caller the main thread.
    auto& mainQueue = QBMainExecutor::shared();
    waiter_ = std::thread([this, &mainQueue] {
        int signal = 0;
        sigwait(&signals_, &signal);
        interrupted_ = true;
        mainQueue.async([] {});  // wakes the loop
    });
}

QBInterruptWait::~QBInterruptWait() {
    if (!interrupted_.load()) pthread_kill(waiter_.native_handle(), SIGTERM);
    waiter_.join();
    pthread_sigmask(SIG_UNBLOCK, &signals_, nullptr);
}

void QBInterruptWait::runMainQueue() {
    auto& mainQueue = QBMainExecutor::shared();
    while (!interrupted()) mainQueue.runUntil([this] { return interrupted(); }, std::chrono::hours(1));
}

#pragma once
// Keeps versions in a collection's history off the caller's thread. Compressing, digesting,
// inserting and counting lines cost as much as applying an outside change itself, and the sync
// consumer should not wait for them: it hands its replaced texts over here and goes on.
//
// One worker thread owns its own connection to the history file. Batches are kept in the order
// they were handed over; whatever waits when the worker wakes is kept in one transaction, then
// the lines of the versions just kept are counted so listings find them ready. No version is
// ever dropped to save memory: once more than `maxWaitingBytes` of texts wait, submit() waits
// for the worker instead. A batch that fails to be kept is tried again, then logged.
//
// Readers in this process call drain() before listing, so a version handed over just before is
// listed. The destructor drains too: nothing handed over is lost when a command exits.
#include "QBCore/index/history/QBNoteHistory.hpp"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

class QBHistoryWriter {
public:
    static constexpr std::size_t kMaxWaitingBytes = 64u * 1024 * 1024;

    // Opens the file (throws QBSQLiteError, as QBNoteHistory does) and starts the worker.
    explicit QBHistoryWriter(const std::filesystem::path& file,
                             QBNoteHistory::Settings settings = QBNoteHistory::Settings::fromDefaults(),
                             std::size_t maxWaitingBytes = kMaxWaitingBytes);
    // Drains, then stops the worker.
    ~QBHistoryWriter();
    QBHistoryWriter(const QBHistoryWriter&) = delete;
    QBHistoryWriter& operator=(const QBHistoryWriter&) = delete;

    // Hands a batch over. Entries without a dateCreated are stamped with the clock's now here, on
    // the caller's thread, since that is when their text was replaced. Thread-safe.
    void submit(std::vector<QBNoteHistory::Entry> entries);
    // Returns once every batch submitted before the call is kept (or given up on).
    void drain();

    const std::filesystem::path& file() const { return file_; }
    // Batches given up on after their retries, for tests and logs.
    std::uint64_t failedBatches() const;

private:
    struct Batch {
        std::vector<QBNoteHistory::Entry> entries;
        std::size_t bytes = 0;
    };
    void run();
    void keepAll(std::vector<QBNoteHistory::Entry>& entries);

    std::filesystem::path file_;
    QBNoteHistory history_;  // the worker's alone once it runs
    const std::size_t maxWaitingBytes_;

    mutable std::mutex lock_;
    std::condition_variable wake_;     // the worker: work arrived or stop asked
    std::condition_variable progress_; // submitters and drainers: a batch was kept
    std::deque<Batch> queue_;
    std::size_t waitingBytes_ = 0;
    std::uint64_t submitted_ = 0;  // batches handed over
    std::uint64_t finished_ = 0;   // batches kept or given up on
    std::uint64_t failed_ = 0;
    bool stopping_ = false;
    std::thread worker_;
};

#include "QBCore/index/history/QBHistoryWriter.hpp"

#include "QBCore/platform/QBClock.hpp"
#include "QBCore/platform/QBLog.hpp"

#include <chrono>
#include <iterator>

namespace {
std::size_t heldBytes(const QBNoteHistory::Entry& e) {
    std::size_t n = e.text.size() + e.title.size();
    for (const auto& t : e.tasks) n += t.text.size() + sizeof(QBTask);
    return n;
}
// A busy file (another process pruning, a long listing) clears within seconds; a batch is tried
// this many times before it is given up on.
constexpr int kWriterAttempts = 3;
}  // namespace

QBHistoryWriter::QBHistoryWriter(const std::filesystem::path& file, QBNoteHistory::Settings settings, std::size_t maxWaitingBytes)
    : file_(file), history_(file, settings), maxWaitingBytes_(maxWaitingBytes) {
    worker_ = std::thread([this] { run(); });
}

QBHistoryWriter::~QBHistoryWriter() {
    {
        std::lock_guard g(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    worker_.join();  // the worker empties the queue before it ends
}

void QBHistoryWriter::submit(std::vector<QBNoteHistory::Entry> entries) {
    if (entries.empty()) return;
    const QBInstant now = QBNow();
    Batch batch;
    for (auto& e : entries) {
        if (!e.dateCreated) e.dateCreated = now;
        batch.bytes += heldBytes(e);
    }
    batch.entries = std::move(entries);
    {
        std::unique_lock g(lock_);
        // A batch larger than the bound alone still goes in once nothing else waits.
        progress_.wait(g, [&] { return waitingBytes_ == 0 || waitingBytes_ + batch.bytes <= maxWaitingBytes_; });
        waitingBytes_ += batch.bytes;
        queue_.push_back(std::move(batch));
        ++submitted_;
    }
    wake_.notify_one();
}

void QBHistoryWriter::drain() {
    std::unique_lock g(lock_);
    const std::uint64_t target = submitted_;
    progress_.wait(g, [&] { return finished_ >= target; });
}

std::uint64_t QBHistoryWriter::failedBatches() const {
    std::lock_guard g(lock_);
    return failed_;
}

void QBHistoryWriter::run() {
    for (;;) {
        std::vector<QBNoteHistory::Entry> entries;
        std::size_t batches = 0, bytes = 0;
        {
            std::unique_lock g(lock_);
            wake_.wait(g, [&] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;  // stopping, and nothing left
            // Everything waiting goes into one transaction: the commit is the dear part.
            while (!queue_.empty()) {
                auto& b = queue_.front();
                if (entries.empty()) entries = std::move(b.entries);
                else std::move(b.entries.begin(), b.entries.end(), std::back_inserter(entries));
                bytes += b.bytes;
                ++batches;
                queue_.pop_front();
            }
        }
        bool kept = false;
        for (int attempt = 1; !kept && attempt <= kWriterAttempts; ++attempt) {
            try {
                keepAll(entries);
                kept = true;
            } catch (const std::exception& e) {
                QB_LOG_ERROR("history", "keeping %d versions in %{public}s failed (attempt %d): %{public}s",
                             static_cast<int>(entries.size()), file_.string().c_str(), attempt, e.what());
                if (attempt < kWriterAttempts) std::this_thread::sleep_for(std::chrono::milliseconds(250 * attempt));
            }
        }
        {
            std::lock_guard g(lock_);
            waitingBytes_ -= bytes;
            finished_ += batches;
            if (!kept) failed_ += batches;
        }
        progress_.notify_all();
    }
}

void QBHistoryWriter::keepAll(std::vector<QBNoteHistory::Entry>& entries) {
    std::vector<QBUUID> kept;
    history_.keep(entries, &kept);
    // The versions are safe once kept; counting their lines is only ahead of a listing that
    // would otherwise count them itself.
    try {
        history_.countLines(kept);
    } catch (const std::exception& e) {
        QB_LOG_INFO("history", "line counts in %{public}s left for the next listing: %{public}s", file_.string().c_str(), e.what());
    }
}

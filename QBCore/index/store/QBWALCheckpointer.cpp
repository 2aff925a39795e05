#include "QBCore/index/store/QBWALCheckpointer.hpp"

#include "QBCore/platform/QBLog.hpp"

QBWALCheckpointer& QBWALCheckpointer::shared() {
    static QBWALCheckpointer checkpointer;
    return checkpointer;
}

QBWALCheckpointer::~QBWALCheckpointer() {
    {
        std::lock_guard g(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void QBWALCheckpointer::watch(QBSQLiteDatabase& db) { sqlite3_wal_hook(db.handle(), &QBWALCheckpointer::onCommit, this); }

int QBWALCheckpointer::onCommit(void* self, sqlite3* db, const char* schema, int frames) {
    if (frames >= kInlineFrames) {
        sqlite3_wal_checkpoint_v2(db, schema, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    } else if (frames >= kRequestFrames) {
        // An in-memory or temporary database has no file name, and no log to copy.
        const char* file = sqlite3_db_filename(db, schema);
        if (file && *file) static_cast<QBWALCheckpointer*>(self)->request(file);
    }
    return SQLITE_OK;
}

void QBWALCheckpointer::request(std::string path) {
    {
        std::lock_guard g(lock_);
        if (stopping_) return;
        asked_.insert(std::move(path));
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    }
    wake_.notify_one();
}

void QBWALCheckpointer::drain() {
    std::unique_lock g(lock_);
    idle_.wait(g, [&] { return asked_.empty() && !running_; });
}

void QBWALCheckpointer::run() {
    std::unique_lock g(lock_);
    for (;;) {
        wake_.wait(g, [&] { return stopping_ || !asked_.empty(); });
        if (stopping_) break;
        const std::string path = std::move(asked_.extract(asked_.begin()).value());
        running_ = true;
        g.unlock();
        sqlite3* db = nullptr;
        std::error_code ec;
        // No log, nothing to copy (the store was closed or deleted since it asked).
        if (std::filesystem::exists(path + "-wal", ec) &&
            sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK) {
            // Passive: copies what no reader still needs, and never waits for a lock.
            // A connection finds the log when it first reads; until then it would see none.
            sqlite3_exec(db, "PRAGMA schema_version", nullptr, nullptr, nullptr);
            const int rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            if (rc != SQLITE_OK && rc != SQLITE_BUSY)
                QB_LOG_ERROR("index", "Checkpoint of %{public}s failed: %{public}s", path.c_str(), sqlite3_errmsg(db));
        }
        sqlite3_close_v2(db);
        g.lock();
        running_ = false;
        if (asked_.empty()) idle_.notify_all();
    }
    idle_.notify_all();
}

#pragma once
// Copies an index store's write-ahead log back into the store on a thread of its own.
//
// SQLite's own rule checkpoints inside the commit that takes the log past 1,000 pages, and that
// commit then waits for the log and the store to be flushed to disk: a task ticked in a long
// note paid for two flushes every few edits. A watched connection's commit only asks, and one
// thread per process does the copying while nobody waits on it. Should the log grow far past the
// mark all the same (a build commits faster than the thread copies), the committing connection
// checkpoints itself, as SQLite would have.
//
// The thread opens a connection of its own for each checkpoint and never creates a file: a store
// deleted since it asked is skipped.
#include "QBCore/index/store/QBSQLite.hpp"

#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>

class QBWALCheckpointer {
public:
    static QBWALCheckpointer& shared();
    ~QBWALCheckpointer();

    // Takes over the checkpoints of `db`, a connection in WAL mode.
    void watch(QBSQLiteDatabase& db);
    // Returns once no checkpoint is asked for or running.
    void drain();

    // Log pages after which a commit asks for a checkpoint, and after which it checkpoints itself.
    static constexpr int kRequestFrames = 1000;
    static constexpr int kInlineFrames = 4000;

private:
    QBWALCheckpointer() = default;
    static int onCommit(void* self, sqlite3* db, const char* schema, int frames);
    void request(std::string path);
    void run();

    std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::set<std::string> asked_;
    bool running_ = false;  // a checkpoint is under way
    bool stopping_ = false;
    std::thread thread_;
};

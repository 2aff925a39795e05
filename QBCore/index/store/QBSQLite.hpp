#pragma once
// A thin layer over the SQLite C API: one connection, prepared statements that are compiled once
// and reused, and an error value that keeps SQLite's result code so callers can tell a corrupt
// file from a full disk or a lock.
//
// A QBSQLiteDatabase is used by one thread at a time (it is opened without SQLite's own mutex);
// give each thread or actor its own connection.
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

struct QBSQLiteError : std::runtime_error {
    QBSQLiteError(int code, const std::string& message) : std::runtime_error(message), code(code) {}
    int code;  // extended result code
    int primaryCode() const { return code & 0xff; }
    // The file is not a database or its pages do not add up; nothing else means "corrupt".
    bool isCorruption() const { return primaryCode() == SQLITE_CORRUPT || primaryCode() == SQLITE_NOTADB; }
};

class QBSQLiteStatement {
public:
    QBSQLiteStatement(sqlite3* db, std::string_view sql);
    ~QBSQLiteStatement();
    QBSQLiteStatement(const QBSQLiteStatement&) = delete;
    QBSQLiteStatement& operator=(const QBSQLiteStatement&) = delete;

    // Binding indices are 1-based as in SQLite. Text is copied, so temporaries are safe to bind.
    QBSQLiteStatement& bind(int index, std::int64_t value);
    QBSQLiteStatement& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
    QBSQLiteStatement& bind(int index, bool value) { return bind(index, static_cast<std::int64_t>(value)); }
    QBSQLiteStatement& bind(int index, double value);
    QBSQLiteStatement& bind(int index, std::string_view value);
    QBSQLiteStatement& bind(int index, const char* value) { return bind(index, std::string_view(value)); }
    QBSQLiteStatement& bind(int index, const std::string& value) { return bind(index, std::string_view(value)); }
    QBSQLiteStatement& bindNull(int index);
    // Bytes that are not text (compressed data): stored as a BLOB, read back with text().
    QBSQLiteStatement& bindBlob(int index, std::string_view bytes);
    template <class T>
    QBSQLiteStatement& bind(int index, const std::optional<T>& value) {
        return value ? bind(index, *value) : bindNull(index);
    }

    // True while there is a row to read; false when done. Throws QBSQLiteError.
    bool step();
    // Steps to completion, for statements that return no rows.
    void run();
    // Clears bindings and rewinds, ready for the next use.
    void reset();

    bool isNull(int column) const;
    std::int64_t int64(int column) const;
    double real(int column) const;
    std::string text(int column) const;
    std::optional<std::string> optionalText(int column) const;
    std::optional<std::int64_t> optionalInt64(int column) const;

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// A cached statement lent out for one use: it is reset (bindings cleared, read lock released)
// when the loan ends, so a half-read SELECT never pins a snapshot of the database.
class QBSQLiteQuery {
public:
    explicit QBSQLiteQuery(QBSQLiteStatement& s) : s_(&s) {}
    ~QBSQLiteQuery() { s_->reset(); }
    QBSQLiteQuery(const QBSQLiteQuery&) = delete;
    QBSQLiteQuery& operator=(const QBSQLiteQuery&) = delete;
    QBSQLiteStatement* operator->() const { return s_; }
    QBSQLiteStatement& operator*() const { return *s_; }

private:
    QBSQLiteStatement* s_;
};

class QBSQLiteDatabase {
public:
    // Opens (creating when missing) the file read-write. Throws QBSQLiteError.
    explicit QBSQLiteDatabase(const std::filesystem::path& path);
    ~QBSQLiteDatabase();
    QBSQLiteDatabase(const QBSQLiteDatabase&) = delete;
    QBSQLiteDatabase& operator=(const QBSQLiteDatabase&) = delete;

    // Runs SQL text without parameters (schema, pragmas, transaction control).
    void exec(std::string_view sql);
    // A statement compiled on first use and kept for the life of the connection. The cache is
    // keyed by the text's address (hashing long SQL on every call costs more than the insert),
    // so pass string literals only.
    QBSQLiteQuery prepared(std::string_view sql);
    // The same for SQL put together at run time from fixed fragments: cached by its text.
    QBSQLiteQuery preparedComposed(const std::string& sql);
    std::int64_t lastInsertRowID() const { return sqlite3_last_insert_rowid(db_); }
    int changes() const { return sqlite3_changes(db_); }
    std::int64_t totalChanges() const { return sqlite3_total_changes64(db_); }  // since it opened
    sqlite3* handle() const { return db_; }
    const std::filesystem::path& path() const { return path_; }

    [[noreturn]] static void fail(sqlite3* db, int rc, std::string_view what);

private:
    std::filesystem::path path_;
    sqlite3* db_ = nullptr;
    std::unordered_map<const char*, std::unique_ptr<QBSQLiteStatement>> cache_;
    std::unordered_map<std::string, std::unique_ptr<QBSQLiteStatement>> composedCache_;
};

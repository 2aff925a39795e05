#include "QBCore/index/store/QBSQLite.hpp"

void QBSQLiteDatabase::fail(sqlite3* db, int rc, std::string_view what) {
    std::string message(what);
    message += ": ";
    message += db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    int code = db ? sqlite3_extended_errcode(db) : rc;
    // A statement can fail with a code the connection no longer reports (after a reset).
    if ((code & 0xff) == SQLITE_OK) code = rc;
    throw QBSQLiteError(code, message);
}

QBSQLiteStatement::QBSQLiteStatement(sqlite3* db, std::string_view sql) : db_(db) {
    int rc = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
    if (rc != SQLITE_OK) QBSQLiteDatabase::fail(db, rc, "Could not prepare “" + std::string(sql) + "”");
}

QBSQLiteStatement::~QBSQLiteStatement() { sqlite3_finalize(stmt_); }

static void checkBind(sqlite3* db, int rc) {
    if (rc != SQLITE_OK) QBSQLiteDatabase::fail(db, rc, "Could not bind a value");
}

QBSQLiteStatement& QBSQLiteStatement::bind(int index, std::int64_t value) {
    checkBind(db_, sqlite3_bind_int64(stmt_, index, value));
    return *this;
}

QBSQLiteStatement& QBSQLiteStatement::bind(int index, double value) {
    checkBind(db_, sqlite3_bind_double(stmt_, index, value));
    return *this;
}

QBSQLiteStatement& QBSQLiteStatement::bind(int index, std::string_view value) {
    // A null data pointer would bind NULL; an empty string must stay an empty string.
    checkBind(db_, sqlite3_bind_text64(stmt_, index, value.data() ? value.data() : "", value.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
    return *this;
}

QBSQLiteStatement& QBSQLiteStatement::bindBlob(int index, std::string_view bytes) {
    checkBind(db_, sqlite3_bind_blob64(stmt_, index, bytes.data() ? bytes.data() : "", bytes.size(), SQLITE_TRANSIENT));
    return *this;
}

QBSQLiteStatement& QBSQLiteStatement::bindNull(int index) {
    checkBind(db_, sqlite3_bind_null(stmt_, index));
    return *this;
}

bool QBSQLiteStatement::step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    std::string sql = sqlite3_sql(stmt_) ? sqlite3_sql(stmt_) : "";
    sqlite3_reset(stmt_);
    QBSQLiteDatabase::fail(db_, rc, "Statement failed (“" + sql.substr(0, 60) + "”)");
}

void QBSQLiteStatement::run() {
    while (step()) {
    }
}

void QBSQLiteStatement::reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

bool QBSQLiteStatement::isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
std::int64_t QBSQLiteStatement::int64(int column) const { return sqlite3_column_int64(stmt_, column); }
double QBSQLiteStatement::real(int column) const { return sqlite3_column_double(stmt_, column); }

std::string QBSQLiteStatement::text(int column) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column))) : std::string();
}

std::optional<std::string> QBSQLiteStatement::optionalText(int column) const {
    if (isNull(column)) return std::nullopt;
    return text(column);
}

std::optional<std::int64_t> QBSQLiteStatement::optionalInt64(int column) const {
    if (isNull(column)) return std::nullopt;
    return int64(column);
}

QBSQLiteDatabase::QBSQLiteDatabase(const std::filesystem::path& path) : path_(path) {
    int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        std::string message = std::string("Could not open “") + path.string() + "”: " + (db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc));
        int code = db_ ? sqlite3_extended_errcode(db_) : rc;
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw QBSQLiteError(code, message);
    }
    sqlite3_extended_result_codes(db_, 1);
}

QBSQLiteDatabase::~QBSQLiteDatabase() {
    cache_.clear();  // statements first, or the close is deferred
    composedCache_.clear();
    sqlite3_close_v2(db_);
}

void QBSQLiteDatabase::exec(std::string_view sql) {
    std::string text(sql);
    char* error = nullptr;
    int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        std::string message = error ? error : sqlite3_errstr(rc);
        sqlite3_free(error);
        int code = sqlite3_extended_errcode(db_);
        if ((code & 0xff) == SQLITE_OK) code = rc;
        throw QBSQLiteError(code, message);
    }
}

QBSQLiteQuery QBSQLiteDatabase::prepared(std::string_view sql) {
    auto it = cache_.find(sql.data());
    if (it == cache_.end()) it = cache_.emplace(sql.data(), std::make_unique<QBSQLiteStatement>(db_, sql)).first;
    return QBSQLiteQuery(*it->second);
}

QBSQLiteQuery QBSQLiteDatabase::preparedComposed(const std::string& sql) {
    auto it = composedCache_.find(sql);
    if (it == composedCache_.end()) it = composedCache_.emplace(sql, std::make_unique<QBSQLiteStatement>(db_, sql)).first;
    return QBSQLiteQuery(*it->second);
}

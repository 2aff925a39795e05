#include "QBCore/index/QBTitleKeySQL.hpp"

#include "QBCore/index/QBTitleKey.hpp"

#include <mutex>
#include <string>
#include <unordered_set>

namespace {

// Connections that carry the functions. SQLite calls the destroy hook when the connection
// closes, which takes the handle out again, so a later connection that reuses the address is
// not mistaken for one that has them.
std::mutex registryLock;
std::unordered_set<sqlite3*> registered;

void forget(void* handle) {
    std::lock_guard guard(registryLock);
    registered.erase(static_cast<sqlite3*>(handle));
}

template <std::string (*Fold)(std::string_view)>
void fold(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    auto text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    std::string out = Fold(std::string_view(text ? text : "", static_cast<std::size_t>(sqlite3_value_bytes(argv[0]))));
    sqlite3_result_text(ctx, out.data(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
}

}  // namespace

void QBTitleKeySQL::install(QBIndexContext& context) {
    sqlite3* db = context.database().handle();
    {
        std::lock_guard guard(registryLock);
        if (registered.contains(db)) return;
    }
    constexpr int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    int rc = sqlite3_create_function_v2(db, "qb_title_key", 1, flags, nullptr, fold<QBTitleKey::key>, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function_v2(db, "qb_title_loose", 1, flags, db, fold<QBTitleKey::loose>, nullptr, nullptr, forget);
    if (rc != SQLITE_OK) QBSQLiteDatabase::fail(db, rc, "registering the title functions");
    std::lock_guard guard(registryLock);
    registered.insert(db);
}

#pragma once
// The index store's tables. One table per entity, named after it, with the entity's fields as
// columns; `pk` is the row key. Dates are whole milliseconds since 1970 (UTC), lists are JSON
// arrays of strings, UUIDs are their upper-case text.
//
// Delete rules are foreign keys, so they hold for every writer, including a second process:
// a note's tasks and outgoing links cascade, its tag memberships go (tags stay), and a deleted
// note version leaves its task versions with no version.
//
// The schema version lives in PRAGMA user_version. A store written by any other version is a
// cache we cannot read: its tables are dropped and made afresh, and the caller rebuilds the
// index from the note files.
#include "QBCore/index/store/QBSQLite.hpp"

namespace QBIndexSchema {
constexpr int kVersion = 6;  // schema 1.0.0, sixth layout of its tables

// Per-connection settings: WAL, foreign keys, a busy timeout so writers of several processes
// queue up instead of failing.
void configure(QBSQLiteDatabase& db);
// How long a connection waits for another's lock before giving up (default 5000 ms); applies
// to connections opened afterwards. Tests shorten it.
void setBusyTimeout(int milliseconds);
// Creates the tables when the file is new, or replaces tables of another version. Returns true
// when existing tables were replaced (the index must be rebuilt). Throws QBSQLiteError.
bool prepare(QBSQLiteDatabase& db);
}  // namespace QBIndexSchema

#include "QBCore/index/store/QBIndexSchema.hpp"

#include "QBCore/index/store/QBWALCheckpointer.hpp"

#include <atomic>
#include <string>
#include <vector>

namespace {

// Note ids and link targets carry the lookups of the whole system (open a note, backlinks);
// file locations carry every sync event. A note's text is its last column: a column after it
// would be read through the text's overflow pages, and most reads want every field but the text.
// Titles and link references carry their comparison key (QBTitleKey::key), written with the row,
// so that resolving a link or finding the links that name a title is one index lookup, not a
// pass over every title of the collection.
// The file-location index also covers what a warm launch reads of every row, so that launch
// reads the index alone, not each note's page. The FTS table mirrors title and text of QBNote through
// triggers, so no writer can forget it. It keeps indexes of one- and two-letter prefixes: search
// as you type starts with those, and without them a query merges the lists of every word that
// begins so (most of the collection); they double the table and its build time.
// A change to a long text (64 Ki characters or more) is not re-indexed at once: tokenizing the
// old and the new megabyte is most of what one ticked task in a big note costs. The words the
// table holds for the row are kept aside instead (the first ones, when it changes again), and the
// table catches up before the next search or bulk change of it (QBIndexContext::catchUpSearch).
constexpr const char* kSchema = R"SQL(
CREATE TABLE QBNote (
    pk INTEGER PRIMARY KEY,
    id TEXT NOT NULL,
    title TEXT NOT NULL DEFAULT '',
    creationDate INTEGER NOT NULL,
    modifiedDate INTEGER NOT NULL,
    sortModifiedDate INTEGER NOT NULL,
    isFavourite INTEGER NOT NULL DEFAULT 0,
    isTrashed INTEGER NOT NULL DEFAULT 0,
    isBook INTEGER NOT NULL DEFAULT 0,
    status TEXT,
    dailyDate INTEGER,
    lastCursorLocation INTEGER NOT NULL DEFAULT 0,
    lineCount INTEGER NOT NULL DEFAULT 0,
    hasActiveTasks INTEGER NOT NULL DEFAULT 0,
    activeTaskCount INTEGER NOT NULL DEFAULT 0,
    doneTaskCount INTEGER NOT NULL DEFAULT 0,
    overdueTaskCount INTEGER NOT NULL DEFAULT 0,
    imageAttachments TEXT NOT NULL DEFAULT '[]',
    size INTEGER NOT NULL DEFAULT 0,
    userPropertiesJSON TEXT NOT NULL DEFAULT '{}',
    tagRanksJSON TEXT NOT NULL DEFAULT '{}',
    contentHash TEXT NOT NULL DEFAULT '',
    fileDigest TEXT,
    fileURL TEXT,
    titleKey TEXT NOT NULL DEFAULT '',
    text TEXT NOT NULL DEFAULT ''
);
CREATE INDEX QBNote_id ON QBNote(id);
CREATE INDEX QBNote_fileURL ON QBNote(fileURL, id, title, modifiedDate, size, fileDigest);
CREATE INDEX QBNote_sortModifiedDate ON QBNote(sortModifiedDate);
CREATE INDEX QBNote_creationDate ON QBNote(creationDate);
CREATE INDEX QBNote_titleKey ON QBNote(titleKey, isTrashed);

CREATE TABLE QBTask (
    pk INTEGER PRIMARY KEY,
    id TEXT NOT NULL UNIQUE,
    text TEXT NOT NULL DEFAULT '',
    isComplete INTEGER NOT NULL DEFAULT 0,
    dateCompleted INTEGER,
    dateDue INTEGER,
    priority INTEGER NOT NULL DEFAULT 0,
    project TEXT,
    projectIsInherited INTEGER NOT NULL DEFAULT 0,
    contexts TEXT NOT NULL DEFAULT '[]',
    paragraphIndex INTEGER NOT NULL DEFAULT 0,
    statusRaw INTEGER NOT NULL DEFAULT 0,
    detail TEXT,
    note INTEGER REFERENCES QBNote(pk) ON DELETE CASCADE
);
CREATE INDEX QBTask_note ON QBTask(note);

CREATE TABLE QBTag (
    pk INTEGER PRIMARY KEY,
    id TEXT NOT NULL,
    text TEXT NOT NULL DEFAULT '',
    createdDate INTEGER NOT NULL,
    symbolName TEXT,
    tintColorName TEXT
);
CREATE INDEX QBTag_text ON QBTag(text);

CREATE TABLE QBNoteTag (
    note INTEGER NOT NULL REFERENCES QBNote(pk) ON DELETE CASCADE,
    tag INTEGER NOT NULL REFERENCES QBTag(pk) ON DELETE CASCADE,
    PRIMARY KEY (note, tag)
) WITHOUT ROWID;
CREATE INDEX QBNoteTag_tag ON QBNoteTag(tag, note);

CREATE TABLE QBBackLink (
    pk INTEGER PRIMARY KEY,
    id TEXT NOT NULL,
    sourceParagraph TEXT NOT NULL DEFAULT '',
    sourceParagraphIndex INTEGER NOT NULL DEFAULT 0,
    targetNoteID TEXT,
    targetNoteReference TEXT NOT NULL DEFAULT '',
    targetKey TEXT NOT NULL DEFAULT '',
    note INTEGER REFERENCES QBNote(pk) ON DELETE CASCADE
);
CREATE INDEX QBBackLink_targetNoteID ON QBBackLink(targetNoteID);
CREATE INDEX QBBackLink_note ON QBBackLink(note);
CREATE INDEX QBBackLink_targetKey ON QBBackLink(targetKey);

CREATE TABLE QBNoteVersion (
    pk INTEGER PRIMARY KEY,
    id TEXT NOT NULL,
    noteText TEXT NOT NULL DEFAULT '',
    title TEXT NOT NULL DEFAULT '',
    dateCreated INTEGER NOT NULL,
    lineCount INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE QBTaskVersion (
    pk INTEGER PRIMARY KEY,
    id TEXT NOT NULL,
    text TEXT NOT NULL DEFAULT '',
    isComplete INTEGER NOT NULL DEFAULT 0,
    dateDue INTEGER,
    priority INTEGER NOT NULL DEFAULT 0,
    noteVersion INTEGER REFERENCES QBNoteVersion(pk) ON DELETE SET NULL
);
CREATE INDEX QBTaskVersion_noteVersion ON QBTaskVersion(noteVersion);

CREATE VIRTUAL TABLE QBNoteSearch USING fts5(
    title, text, content='QBNote', content_rowid='pk',
    tokenize='unicode61 remove_diacritics 2', prefix='1 2'
);
CREATE TRIGGER QBNote_searchInsert AFTER INSERT ON QBNote BEGIN
    INSERT INTO QBNoteSearch(rowid, title, text) VALUES (new.pk, new.title, new.text);
END;
CREATE TABLE QBNoteSearchPending (
    pk INTEGER PRIMARY KEY,
    title TEXT NOT NULL,
    text TEXT NOT NULL
);
CREATE TRIGGER QBNote_searchDelete AFTER DELETE ON QBNote BEGIN
    INSERT INTO QBNoteSearch(QBNoteSearch, rowid, title, text)
    SELECT 'delete', old.pk, COALESCE(p.title, old.title), COALESCE(p.text, old.text)
    FROM (SELECT 1) LEFT JOIN QBNoteSearchPending p ON p.pk = old.pk;
    DELETE FROM QBNoteSearchPending WHERE pk = old.pk;
END;
-- Sizes in bytes (a blob's length is stored; a text's length in characters is a scan of all of
-- it, four of them per update of a long note).
CREATE TRIGGER QBNote_searchUpdate AFTER UPDATE OF title, text ON QBNote
WHEN (old.title IS NOT new.title OR old.text IS NOT new.text)
    AND length(CAST(old.text AS BLOB)) < 65536 AND length(CAST(new.text AS BLOB)) < 65536
    AND NOT EXISTS (SELECT 1 FROM QBNoteSearchPending WHERE pk = old.pk) BEGIN
    INSERT INTO QBNoteSearch(QBNoteSearch, rowid, title, text) VALUES ('delete', old.pk, old.title, old.text);
    INSERT INTO QBNoteSearch(rowid, title, text) VALUES (new.pk, new.title, new.text);
END;
CREATE TRIGGER QBNote_searchDefer AFTER UPDATE OF title, text ON QBNote
WHEN (old.title IS NOT new.title OR old.text IS NOT new.text)
    AND (length(CAST(old.text AS BLOB)) >= 65536 OR length(CAST(new.text AS BLOB)) >= 65536
         OR EXISTS (SELECT 1 FROM QBNoteSearchPending WHERE pk = old.pk)) BEGIN
    INSERT INTO QBNoteSearchPending(pk, title, text) SELECT old.pk, old.title, old.text
    WHERE NOT EXISTS (SELECT 1 FROM QBNoteSearchPending WHERE pk = old.pk);
END;
)SQL";

std::atomic<int> busyTimeout{5000};

int userVersion(QBSQLiteDatabase& db) {
    auto q = db.prepared("PRAGMA user_version");
    return q->step() ? static_cast<int>(q->int64(0)) : 0;
}

std::vector<std::pair<std::string, std::string>> schemaObjects(QBSQLiteDatabase& db) {
    std::vector<std::pair<std::string, std::string>> out;
    auto q = db.prepared("SELECT type, name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%'");
    while (q->step()) out.emplace_back(q->text(0), q->text(1));
    return out;
}

}  // namespace

void QBIndexSchema::configure(QBSQLiteDatabase& db) {
    sqlite3_busy_timeout(db.handle(), busyTimeout.load());
    // Takes effect only in a file that has no tables yet. Twice the default page: a note's text
    // fits on its row's page, and a build's inserts split and rewrite half as many pages.
    db.exec("PRAGMA page_size=8192");
    // Reading the journal mode is the first thing that touches the file, so a file that is not a
    // database fails here with SQLITE_NOTADB.
    db.exec("PRAGMA journal_mode=WAL");
    // In WAL mode NORMAL cannot corrupt the file; a power cut may lose the last commits, which
    // the next sync puts back from the note files.
    db.exec("PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON");
    // An update that fires triggers keeps a statement journal of every page it touches; in a
    // file that is hundreds of small writes for one long note's row.
    db.exec("PRAGMA temp_store=MEMORY");
    // Debian builds SQLite to zero every freed page, so a long note's changed row wrote its old
    // overflow pages a second time, as zeros. FAST still clears what is freed on the table's own
    // pages and leaves only freed whole pages as they were: their text is in the note files.
    db.exec("PRAGMA secure_delete=FAST");
    QBWALCheckpointer::shared().watch(db);
    if (sqlite3_db_readonly(db.handle(), "main") == 1)
        throw QBSQLiteError(SQLITE_READONLY, "“" + db.path().string() + "” can only be opened read-only");
}

void QBIndexSchema::setBusyTimeout(int milliseconds) { busyTimeout = milliseconds; }

bool QBIndexSchema::prepare(QBSQLiteDatabase& db) {
    if (userVersion(db) == kVersion) return false;
    // Tables of another version are dropped in any order; the pragma is a no-op inside a
    // transaction, so it goes first.
    db.exec("PRAGMA foreign_keys=OFF");
    // Another process may be creating the same store right now; the write lock decides who does.
    db.exec("BEGIN IMMEDIATE");
    try {
        bool replaced = false;
        if (userVersion(db) != kVersion) {
            auto objects = schemaObjects(db);
            replaced = !objects.empty();
            for (auto& [type, name] : objects) {
                // Indexes, triggers and FTS shadow tables go with their tables.
                if (type != "table") continue;
                if (name.starts_with("QBNoteSearch_")) continue;
                std::string quoted;
                for (char c : name) quoted += (c == '"') ? std::string("\"\"") : std::string(1, c);
                db.exec("DROP TABLE IF EXISTS \"" + quoted + "\"");
            }
            db.exec(kSchema);
            db.exec("PRAGMA user_version=" + std::to_string(kVersion));
        }
        db.exec("COMMIT");
        db.exec("PRAGMA foreign_keys=ON");
        return replaced;
    } catch (...) {
        sqlite3_exec(db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_exec(db.handle(), "PRAGMA foreign_keys=ON", nullptr, nullptr, nullptr);
        throw;
    }
}

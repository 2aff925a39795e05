#include "QBCore/index/store/QBIndexContext.hpp"

#include "QBCore/index/store/QBIndexSchema.hpp"
#include "QBCore/index/store/QBTitleKey.hpp"
#include "QBCore/notefile/QBLineBreaks.hpp"
#include "QBCore/platform/QBLog.hpp"
#include "QBCore/platform/QBUnicode.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <numeric>
#include <cstdio>

namespace {

std::int64_t toMillis(QBInstant t) { return t.time_since_epoch().count(); }
QBInstant instantFromMillis(std::int64_t ms) { return QBInstant(std::chrono::milliseconds(ms)); }
std::optional<std::int64_t> toMillis(const std::optional<QBInstant>& t) {
    return t ? std::optional<std::int64_t>(toMillis(*t)) : std::nullopt;
}
std::optional<QBInstant> optionalInstant(const QBSQLiteStatement& s, int column) {
    if (s.isNull(column)) return std::nullopt;
    return instantFromMillis(s.int64(column));
}
// A damaged id reads as the nil id, so one bad row does not hide the rest of a listing; the log
// names the value so the row can be found.
QBUUID uuidAt(const QBSQLiteStatement& s, int column) {
    const std::string text = s.text(column);
    if (auto id = QBUUID::parse(text)) return *id;
    QB_LOG_ERROR("index", "Index row has an unreadable id %{public}s; read as the nil id", text.c_str());
    return QBUUID::nil();
}
std::optional<QBRowID> relation(QBRowID row) { return row ? std::optional<QBRowID>(row) : std::nullopt; }

// Lists are JSON arrays of strings; a damaged value reads as an empty list, like the map fields.
// Written by hand: this runs for every task row, and a general JSON encoder costs more than the
// insert itself.
std::string encodeList(const std::vector<std::string>& list) {
    if (list.empty()) return "[]";
    std::string out = "[";
    for (const auto& item : list) {
        if (out.size() > 1) out += ',';
        out += '"';
        for (unsigned char c : item) {
            switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
            }
        }
        out += '"';
    }
    out += ']';
    return out;
}
std::vector<std::string> decodeList(const std::string& text) {
    std::vector<std::string> out;
    // Most lists are empty (a task without contexts, a note without images), and bulk reads
    // decode tens of thousands of them: not worth a JSON parser each.
    if (text == "[]") return out;
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (!j.is_array()) return out;
    for (auto& v : j) {
        if (!v.is_string()) return {};
        out.push_back(v.get<std::string>());
    }
    return out;
}

#define QB_NOTE_COLUMNS                                                                                       \
    "id, title, text, creationDate, modifiedDate, sortModifiedDate, isFavourite, isTrashed, isBook, status, " \
    "dailyDate, lastCursorLocation, lineCount, hasActiveTasks, activeTaskCount, doneTaskCount, "              \
    "overdueTaskCount, imageAttachments, size, userPropertiesJSON, tagRanksJSON, contentHash, fileDigest, fileURL"
#define QB_NOTE_SELECT "SELECT pk, " QB_NOTE_COLUMNS " FROM QBNote "

// The note columns with the text read as '': the reader stays the same, and a long note's text,
// most of what reading its row costs, stays on disk.
const std::string& noteColumnsWithoutText() {
    static const std::string columns = [] {
        std::string all = QB_NOTE_COLUMNS;
        return all.replace(all.find(" text,"), 6, " '' AS text,");
    }();
    return columns;
}

void bindNote(QBSQLiteStatement& s, const QBNote& n) {
    s.bind(1, n.id.string()).bind(2, n.title).bind(3, n.text);
    s.bind(4, toMillis(n.creationDate)).bind(5, toMillis(n.modifiedDate)).bind(6, toMillis(n.sortModifiedDate));
    s.bind(7, n.isFavourite).bind(8, n.isTrashed).bind(9, n.isBook).bind(10, n.status).bind(11, toMillis(n.dailyDate));
    s.bind(12, n.lastCursorLocation).bind(13, n.lineCount).bind(14, n.hasActiveTasks);
    s.bind(15, n.activeTaskCount).bind(16, n.doneTaskCount).bind(17, n.overdueTaskCount);
    s.bind(18, encodeList(n.imageAttachments)).bind(19, n.size).bind(20, n.userPropertiesJSON);
    s.bind(21, n.tagRanksJSON).bind(22, n.contentHash).bind(23, n.fileDigest).bind(24, n.fileURL);
}

QBNote noteFromRow(const QBSQLiteStatement& s) {
    QBNote n;
    n.rowID = s.int64(0);
    n.id = uuidAt(s, 1);
    n.title = s.text(2);
    n.text = s.text(3);
    n.creationDate = instantFromMillis(s.int64(4));
    n.modifiedDate = instantFromMillis(s.int64(5));
    n.sortModifiedDate = instantFromMillis(s.int64(6));
    n.isFavourite = s.int64(7) != 0;
    n.isTrashed = s.int64(8) != 0;
    n.isBook = s.int64(9) != 0;
    n.status = s.optionalText(10);
    n.dailyDate = optionalInstant(s, 11);
    n.lastCursorLocation = s.int64(12);
    n.lineCount = s.int64(13);
    n.hasActiveTasks = s.int64(14) != 0;
    n.activeTaskCount = s.int64(15);
    n.doneTaskCount = s.int64(16);
    n.overdueTaskCount = s.int64(17);
    n.imageAttachments = decodeList(s.text(18));
    n.size = s.int64(19);
    n.userPropertiesJSON = s.text(20);
    n.tagRanksJSON = s.text(21);
    n.contentHash = s.text(22);
    n.fileDigest = s.optionalText(23);
    n.fileURL = s.optionalText(24);
    return n;
}

#define QB_TASK_COLUMNS                                                                                  \
    "id, text, isComplete, dateCompleted, dateDue, priority, project, projectIsInherited, contexts, " \
    "paragraphIndex, statusRaw, detail, note"
#define QB_TASK_SELECT "SELECT pk, " QB_TASK_COLUMNS " FROM QBTask "
// The same columns in the same places, the texts only a list shows left out (a NULL id reads as nil).
#define QB_TASK_COLUMNS_WITHOUT_TEXTS                                                                          \
    "NULL AS id, '' AS text, isComplete, dateCompleted, dateDue, priority, project, projectIsInherited, contexts, " \
    "paragraphIndex, statusRaw, NULL AS detail, note"

void bindTask(QBSQLiteStatement& s, const QBTask& t) {
    s.bind(1, t.id.string()).bind(2, t.text).bind(3, t.isComplete).bind(4, toMillis(t.dateCompleted));
    s.bind(5, toMillis(t.dateDue)).bind(6, t.priority).bind(7, t.project).bind(8, t.projectIsInherited);
    s.bind(9, encodeList(t.contexts)).bind(10, t.paragraphIndex).bind(11, t.statusRaw).bind(12, t.detail);
    s.bind(13, relation(t.note));
}

QBTask readTask(const QBSQLiteStatement& s) {
    QBTask t;
    t.rowID = s.int64(0);
    t.id = s.isNull(1) ? QBUUID::nil() : uuidAt(s, 1);
    t.text = s.text(2);
    t.isComplete = s.int64(3) != 0;
    t.dateCompleted = optionalInstant(s, 4);
    t.dateDue = optionalInstant(s, 5);
    t.priority = s.int64(6);
    t.project = s.optionalText(7);
    t.projectIsInherited = s.int64(8) != 0;
    t.contexts = decodeList(s.text(9));
    t.paragraphIndex = s.int64(10);
    t.statusRaw = s.int64(11);
    t.detail = s.optionalText(12);
    t.note = s.optionalInt64(13).value_or(0);
    return t;
}

#define QB_TAG_SELECT "SELECT QBTag.pk, QBTag.id, QBTag.text, QBTag.createdDate, QBTag.symbolName, QBTag.tintColorName FROM QBTag "

QBTag readTag(const QBSQLiteStatement& s) {
    QBTag t;
    t.rowID = s.int64(0);
    t.id = uuidAt(s, 1);
    t.text = s.text(2);
    t.createdDate = instantFromMillis(s.int64(3));
    t.symbolName = s.optionalText(4);
    t.tintColorName = s.optionalText(5);
    return t;
}

#define QB_LINK_SELECT \
    "SELECT pk, id, sourceParagraph, sourceParagraphIndex, targetNoteID, targetNoteReference, note FROM QBBackLink "

QBBackLink readLink(const QBSQLiteStatement& s) {
    QBBackLink l;
    l.rowID = s.int64(0);
    l.id = uuidAt(s, 1);
    l.sourceParagraph = s.text(2);
    l.sourceParagraphIndex = s.int64(3);
    if (auto target = s.optionalText(4)) l.targetNoteID = QBUUID::parse(*target);
    l.targetNoteReference = s.text(5);
    l.note = s.optionalInt64(6).value_or(0);
    return l;
}

template <class Row, class Reader>
std::vector<Row> readAll(QBSQLiteStatement& s, Reader read) {
    std::vector<Row> out;
    while (s.step()) out.push_back(read(s));
    return out;
}

}  // namespace

QBIndexContext::QBIndexContext(const std::filesystem::path& storePath) : db_(storePath) {
    QBIndexSchema::configure(db_);
}

void QBIndexContext::performWrite(const std::function<void()>& body) {
    if (depth_ > 0) {
        // An inner batch that fails is undone on its own, so an outer caller that catches the
        // error can still commit the rest.
        db_.prepared("SAVEPOINT qb_nested")->run();
        ++depth_;
        try {
            body();
        } catch (...) {
            --depth_;
            sqlite3_exec(db_.handle(), "ROLLBACK TO qb_nested; RELEASE qb_nested", nullptr, nullptr, nullptr);
            throw;
        }
        --depth_;
        db_.prepared("RELEASE qb_nested")->run();
        return;
    }
    db_.prepared("BEGIN IMMEDIATE")->run();
    depth_ = 1;
    try {
        body();
        db_.prepared("COMMIT")->run();
        depth_ = 0;
    } catch (...) {
        depth_ = 0;
        sqlite3_exec(db_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void QBIndexContext::joinWrite(const std::function<void()>& body) {
    if (depth_ > 0) body();
    else performWrite(body);
}

QBIndexContext::TriggersSuspended::TriggersSuspended(QBIndexContext& context) : context_(context) {
    sqlite3_db_config(context_.db_.handle(), SQLITE_DBCONFIG_ENABLE_TRIGGER, -1, &wereEnabled_);
    sqlite3_db_config(context_.db_.handle(), SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
}

QBIndexContext::TriggersSuspended::~TriggersSuspended() {
    sqlite3_db_config(context_.db_.handle(), SQLITE_DBCONFIG_ENABLE_TRIGGER, wereEnabled_, nullptr);
}

void QBIndexContext::clearSearch() {
    db_.exec("INSERT INTO QBNoteSearch(QBNoteSearch) VALUES('delete-all'); DELETE FROM QBNoteSearchPending");
}

bool QBIndexContext::searchIsBehind() { return db_.prepared("SELECT 1 FROM QBNoteSearchPending LIMIT 1")->step(); }

std::size_t QBIndexContext::catchUpSearch() {
    std::size_t count = 0;
    joinWrite([&] {
        // The kept words out, the row's present words in: the table then matches the row again.
        db_.exec("INSERT INTO QBNoteSearch(QBNoteSearch, rowid, title, text) SELECT 'delete', pk, title, text FROM QBNoteSearchPending");
        db_.exec("INSERT INTO QBNoteSearch(rowid, title, text) "
                 "SELECT n.pk, n.title, n.text FROM QBNoteSearchPending p JOIN QBNote n ON n.pk = p.pk");
        db_.exec("DELETE FROM QBNoteSearchPending");
        count = static_cast<std::size_t>(sqlite3_changes(db_.handle()));
    });
    return count;
}

void QBIndexContext::unindexSearch(QBRowID first, QBRowID last) {
    // What the table holds for a row with kept words is those words, not the row's text.
    if (searchIsBehind()) catchUpSearch();
    auto q = db_.prepared(
        "INSERT INTO QBNoteSearch(QBNoteSearch, rowid, title, text) SELECT 'delete', pk, title, text FROM QBNote WHERE pk BETWEEN ?1 AND ?2");
    q->bind(1, first).bind(2, last).run();
}

void QBIndexContext::indexSearch(QBRowID first, QBRowID last) {
    auto q = db_.prepared("INSERT INTO QBNoteSearch(rowid, title, text) SELECT pk, title, text FROM QBNote WHERE pk BETWEEN ?1 AND ?2");
    q->bind(1, first).bind(2, last).run();
}

// MARK: Notes

void QBIndexContext::insert(QBNote& note) {
    auto q = db_.prepared("INSERT INTO QBNote (" QB_NOTE_COLUMNS ", titleKey) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    bindNote(*q, note);
    q->bind(25, QBTitleKey::key(note.title));
    q->run();
    note.rowID = db_.lastInsertRowID();
}

void QBIndexContext::update(const QBNote& note) {
    auto q = db_.prepared(
        "UPDATE QBNote SET id=?1, title=?2, text=?3, creationDate=?4, modifiedDate=?5, sortModifiedDate=?6, "
        "isFavourite=?7, isTrashed=?8, isBook=?9, status=?10, dailyDate=?11, lastCursorLocation=?12, lineCount=?13, "
        "hasActiveTasks=?14, activeTaskCount=?15, doneTaskCount=?16, overdueTaskCount=?17, imageAttachments=?18, "
        "size=?19, userPropertiesJSON=?20, tagRanksJSON=?21, contentHash=?22, fileDigest=?23, fileURL=?24, titleKey=?25 "
        "WHERE pk=?26");
    bindNote(*q, note);
    q->bind(25, QBTitleKey::key(note.title)).bind(26, note.rowID);
    q->run();
}

void QBIndexContext::updateFileFacts(const QBNote& note) {
    auto q = db_.prepared("UPDATE QBNote SET modifiedDate=?1, sortModifiedDate=?2, size=?3, fileDigest=?4 WHERE pk=?5");
    q->bind(1, toMillis(note.modifiedDate)).bind(2, toMillis(note.sortModifiedDate)).bind(3, note.size);
    q->bind(4, note.fileDigest).bind(5, note.rowID);
    q->run();
}

void QBIndexContext::deleteNote(QBRowID note) { deleteRow(QBIndexEntity::note, note); }

std::optional<QBNote> QBIndexContext::note(QBRowID rowID) {
    auto q = db_.prepared(QB_NOTE_SELECT "WHERE pk=?");
    q->bind(1, rowID);
    if (!q->step()) return std::nullopt;
    return noteFromRow(*q);
}

std::vector<QBNote> QBIndexContext::notes(const QBUUID& id) {
    auto q = db_.prepared(QB_NOTE_SELECT "WHERE id=? ORDER BY pk");
    q->bind(1, id.string());
    return readAll<QBNote>(*q, noteFromRow);
}

std::optional<QBNote> QBIndexContext::firstNote(const QBUUID& id, bool withText) {
    static const std::string withoutText = "SELECT pk, " + noteColumnsWithoutText() + " FROM QBNote WHERE id=? ORDER BY pk LIMIT 1";
    auto q = withText ? db_.prepared(QB_NOTE_SELECT "WHERE id=? ORDER BY pk LIMIT 1") : db_.preparedComposed(withoutText);
    q->bind(1, id.string());
    if (!q->step()) return std::nullopt;
    return noteFromRow(*q);
}

std::optional<QBNote> QBIndexContext::noteAtFileURL(const std::string& fileURL) {
    auto q = db_.prepared(QB_NOTE_SELECT "WHERE fileURL=? ORDER BY pk LIMIT 1");
    q->bind(1, fileURL);
    if (!q->step()) return std::nullopt;
    return noteFromRow(*q);
}

std::vector<QBNote> QBIndexContext::notesByModifiedDate(std::optional<std::int64_t> limit, bool includeTrashed) {
    auto q = db_.prepared(QB_NOTE_SELECT "WHERE (?1 OR isTrashed=0) ORDER BY sortModifiedDate DESC, pk DESC LIMIT ?2");
    q->bind(1, includeTrashed).bind(2, limit.value_or(-1));
    return readAll<QBNote>(*q, noteFromRow);
}

std::vector<QBNote> QBIndexContext::allNotes() {
    auto q = db_.prepared(QB_NOTE_SELECT "ORDER BY pk");
    return readAll<QBNote>(*q, noteFromRow);
}

namespace {
// The WHERE clause over QBNote (as "n") for a scan; only fixed fragments go in.
std::string scanCondition(const QBIndexContext::NoteScan& scan) {
    using R = QBIndexContext::NoteScan::Requirement;
    std::string where = scan.includeTrashed ? "1" : "n.isTrashed=0";
    const char* task = nullptr;
    switch (scan.requirement) {
    case R::none: break;
    case R::anyTask: task = "1"; break;
    case R::openTask: task = "t.isComplete=0"; break;
    case R::completedTask: task = "t.isComplete<>0"; break;
    case R::taskWithDueDate: task = "t.dateDue IS NOT NULL"; break;
    case R::openTaskWithDueDate: task = "t.isComplete=0 AND t.dateDue IS NOT NULL"; break;
    }
    if (task) where += std::string(" AND EXISTS (SELECT 1 FROM QBTask t WHERE t.note=n.pk AND ") + task + ")";
    return where;
}
}  // namespace

std::vector<QBNote> QBIndexContext::scanNotes(const NoteScan& scan) {
    const std::string columns = scan.withText ? std::string(QB_NOTE_COLUMNS) : noteColumnsWithoutText();
    auto q = db_.preparedComposed("SELECT pk, " + columns + " FROM QBNote n WHERE " + scanCondition(scan) + " ORDER BY pk");
    return readAll<QBNote>(*q, noteFromRow);
}

std::vector<QBNote> QBIndexContext::notePage(NoteOrder order, std::int64_t limit, std::int64_t offset) {
    static const std::string select = "SELECT pk, " + noteColumnsWithoutText() + " FROM QBNote WHERE isTrashed=0 ";
    const char* orderBy = "ORDER BY sortModifiedDate DESC, pk DESC";
    if (order == NoteOrder::created) orderBy = "ORDER BY creationDate DESC, pk DESC";
    else if (order == NoteOrder::title) orderBy = "ORDER BY titleKey, pk";
    auto q = db_.preparedComposed(select + orderBy + " LIMIT ?1 OFFSET ?2");
    q->bind(1, limit).bind(2, std::max<std::int64_t>(0, offset));
    return readAll<QBNote>(*q, noteFromRow);
}

std::int64_t QBIndexContext::countNotesOutsideTrash() {
    auto q = db_.prepared("SELECT count(*) FROM QBNote WHERE isTrashed=0");
    return q->step() ? q->int64(0) : 0;
}

std::vector<QBTask> QBIndexContext::scanTasks(const NoteScan& scan) {
    // "+note": the table is read in storage order rather than every task sought through
    // QBTask_note (a scan keeps most notes, and a seek per task cost more than reading the few
    // others), and sorted here, which costs less than a temporary B-tree of whole rows in SQL.
    const std::string columns = scan.withTaskTexts ? QB_TASK_COLUMNS : QB_TASK_COLUMNS_WITHOUT_TEXTS;
    auto q = db_.preparedComposed("SELECT pk, " + columns + " FROM QBTask WHERE +note IN (SELECT n.pk FROM QBNote n WHERE " + scanCondition(scan) + ")");
    auto rows = readAll<QBTask>(*q, readTask);
    // Positions are sorted, not rows: each row then moves once.
    std::vector<std::size_t> order(rows.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&rows](std::size_t a, std::size_t b) {
        return std::tie(rows[a].note, rows[a].paragraphIndex, rows[a].rowID) < std::tie(rows[b].note, rows[b].paragraphIndex, rows[b].rowID);
    });
    std::vector<QBTask> tasks;
    tasks.reserve(rows.size());
    for (std::size_t i : order) tasks.push_back(std::move(rows[i]));
    return tasks;
}

std::int64_t QBIndexContext::dataVersion() {
    auto q = db_.prepared("PRAGMA data_version");
    return q->step() ? q->int64(0) : 0;
}

std::vector<QBIndexContext::NoteStamp> QBIndexContext::noteStamps() {
    // The columns of QBNote_fileURL and the pk only: the scan never reaches the rows and their texts.
    auto q = db_.prepared("SELECT pk, modifiedDate, size, fileDigest, fileURL FROM QBNote INDEXED BY QBNote_fileURL");
    std::vector<NoteStamp> out;
    auto mix = [](std::uint64_t h, std::uint64_t v) { return (h ^ v) * 0x100000001b3ULL; };
    auto mixText = [&](std::uint64_t h, std::string_view text) {
        for (unsigned char c : text) h = mix(h, c);
        return mix(h, 0xff);  // ends the field, so ("ab","c") and ("a","bc") differ
    };
    while (q->step()) {
        std::uint64_t h = 0xcbf29ce484222325ULL;
        h = mix(h, static_cast<std::uint64_t>(q->int64(1)));
        h = mix(h, static_cast<std::uint64_t>(q->int64(2)));
        h = mixText(h, q->isNull(3) ? std::string_view("\x01") : std::string_view(q->text(3)));
        h = mixText(h, q->isNull(4) ? std::string_view("\x01") : std::string_view(q->text(4)));
        out.push_back({q->int64(0), h});
    }
    std::sort(out.begin(), out.end(), [](const NoteStamp& a, const NoteStamp& b) { return a.note < b.note; });
    return out;
}

std::vector<std::pair<QBRowID, std::string>> QBIndexContext::scanTagTexts(const NoteScan& scan) {
    auto q = db_.preparedComposed("SELECT nt.note, g.text FROM QBNoteTag nt JOIN QBTag g ON g.pk = nt.tag WHERE nt.note IN "
                          "(SELECT n.pk FROM QBNote n WHERE " + scanCondition(scan) + ") ORDER BY nt.note, nt.tag");  // the key order: no sort
    std::vector<std::pair<QBRowID, std::string>> out;
    while (q->step()) out.emplace_back(q->int64(0), q->text(1));
    return out;
}

std::vector<QBNote> QBIndexContext::notesWithTag(QBRowID tag) {
    auto q = db_.prepared("SELECT pk, " QB_NOTE_COLUMNS " FROM QBNote JOIN QBNoteTag ON QBNoteTag.note = QBNote.pk "
                          "WHERE QBNoteTag.tag=? ORDER BY pk");
    q->bind(1, tag);
    return readAll<QBNote>(*q, noteFromRow);
}

std::vector<QBNoteSearchHit> QBIndexContext::search(std::string_view query, int limit) {
    // Every word becomes a quoted phrase, so nothing the user types is read as FTS syntax; the
    // tokenizer still splits and folds inside the quotes.
    std::string match;
    std::size_t i = 0;
    while (i < query.size()) {
        while (i < query.size() && (query[i] == ' ' || query[i] == '\t' || query[i] == '\n' || query[i] == '\r')) ++i;
        std::size_t start = i;
        while (i < query.size() && !(query[i] == ' ' || query[i] == '\t' || query[i] == '\n' || query[i] == '\r')) ++i;
        if (start == i) break;
        if (!match.empty()) match += ' ';
        match += '"';
        for (char c : query.substr(start, i - start)) match += (c == '"') ? std::string("\"\"") : std::string(1, c);
        match += '"';
    }
    if (match.empty()) return {};
    match += '*';
    if (searchIsBehind()) {
        // A reader that cannot write now (another process holds the lock past the wait) still
        // searches; only the long texts changed since their last catch-up answer by older words.
        try {
            catchUpSearch();
        } catch (const QBSQLiteError& e) {
            QB_LOG_ERROR("index", "Full-text catch-up failed: %{public}s", e.what());
        }
    }
    // Ranked inside the full-text table first and joined after: joined before the limit, every
    // match (for a short prefix, nearly every note) would have its row read only to be dropped.
    auto q = db_.prepared(
        "SELECT n.pk, n.id, n.title, s.score FROM (SELECT rowid AS pk, bm25(QBNoteSearch, 10.0, 1.0) AS score "
        "FROM QBNoteSearch WHERE QBNoteSearch MATCH ? ORDER BY score LIMIT ?) s JOIN QBNote n ON n.pk = s.pk ORDER BY s.score");
    q->bind(1, match).bind(2, limit);
    std::vector<QBNoteSearchHit> out;
    while (q->step()) out.push_back({q->int64(0), uuidAt(*q, 1), q->text(2), q->real(3)});
    return out;
}

// MARK: Tasks

void QBIndexContext::insert(QBTask& task) {
    // A plain insert is the common case and the cheapest; an id that exists already (a copied
    // file) takes the rare path and moves the existing row.
    try {
        auto q = db_.prepared("INSERT INTO QBTask (" QB_TASK_COLUMNS ") VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)");
        bindTask(*q, task);
        q->run();
        task.rowID = db_.lastInsertRowID();
        return;
    } catch (const QBSQLiteError& e) {
        if (e.code != SQLITE_CONSTRAINT_UNIQUE) throw;
    }
    auto existing = db_.prepared("SELECT pk FROM QBTask WHERE id=?");
    existing->bind(1, task.id.string());
    if (!existing->step()) throw QBSQLiteError(SQLITE_CONSTRAINT_UNIQUE, "task id conflict without a row");
    QBTask moved = task;
    moved.rowID = existing->int64(0);
    update(moved);
    task.rowID = moved.rowID;
}

void QBIndexContext::update(const QBTask& task) {
    auto q = db_.prepared("UPDATE QBTask SET id=?1, text=?2, isComplete=?3, dateCompleted=?4, dateDue=?5, priority=?6, "
                          "project=?7, projectIsInherited=?8, contexts=?9, paragraphIndex=?10, statusRaw=?11, "
                          "detail=?12, note=?13 WHERE pk=?14");
    bindTask(*q, task);
    q->bind(14, task.rowID);
    q->run();
}

std::optional<QBTask> QBIndexContext::task(const QBUUID& id) {
    auto q = db_.prepared(QB_TASK_SELECT "WHERE id=?");
    q->bind(1, id.string());
    if (!q->step()) return std::nullopt;
    return readTask(*q);
}

std::vector<QBTask> QBIndexContext::tasksForNote(QBRowID note) {
    auto q = db_.prepared(QB_TASK_SELECT "WHERE note=? ORDER BY paragraphIndex, pk");
    q->bind(1, note);
    return readAll<QBTask>(*q, readTask);
}

void QBIndexContext::deleteTasksForNote(QBRowID note) {
    auto q = db_.prepared("DELETE FROM QBTask WHERE note=?");
    q->bind(1, note).run();
}

// MARK: Tags

void QBIndexContext::insert(QBTag& tag) {
    auto q = db_.prepared("INSERT INTO QBTag (id, text, createdDate, symbolName, tintColorName) VALUES (?,?,?,?,?)");
    q->bind(1, tag.id.string()).bind(2, tag.text).bind(3, toMillis(tag.createdDate)).bind(4, tag.symbolName).bind(5, tag.tintColorName);
    q->run();
    tag.rowID = db_.lastInsertRowID();
}

void QBIndexContext::update(const QBTag& tag) {
    auto q = db_.prepared("UPDATE QBTag SET id=?, text=?, createdDate=?, symbolName=?, tintColorName=? WHERE pk=?");
    q->bind(1, tag.id.string()).bind(2, tag.text).bind(3, toMillis(tag.createdDate)).bind(4, tag.symbolName).bind(5, tag.tintColorName);
    q->bind(6, tag.rowID).run();
}

std::optional<QBTag> QBIndexContext::tag(QBRowID rowID) {
    auto q = db_.prepared(QB_TAG_SELECT "WHERE pk=?");
    q->bind(1, rowID);
    if (!q->step()) return std::nullopt;
    return readTag(*q);
}

std::vector<QBTag> QBIndexContext::tagsWithText(std::string_view text) {
    auto q = db_.prepared(QB_TAG_SELECT "WHERE text=? ORDER BY pk");
    q->bind(1, text);
    return readAll<QBTag>(*q, readTag);
}

std::vector<QBTag> QBIndexContext::allTags() {
    auto q = db_.prepared(QB_TAG_SELECT "ORDER BY pk");
    return readAll<QBTag>(*q, readTag);
}

std::vector<QBTag> QBIndexContext::tagsForNote(QBRowID note) {
    auto q = db_.prepared(QB_TAG_SELECT "JOIN QBNoteTag ON QBNoteTag.tag = QBTag.pk WHERE QBNoteTag.note=? ORDER BY QBTag.pk");
    q->bind(1, note);
    return readAll<QBTag>(*q, readTag);
}

void QBIndexContext::addTag(QBRowID tag, QBRowID note) {
    auto q = db_.prepared("INSERT OR IGNORE INTO QBNoteTag (note, tag) VALUES (?, ?)");
    q->bind(1, note).bind(2, tag).run();
}

void QBIndexContext::removeTag(QBRowID tag, QBRowID note) {
    auto q = db_.prepared("DELETE FROM QBNoteTag WHERE note=? AND tag=?");
    q->bind(1, note).bind(2, tag).run();
}

void QBIndexContext::removeAllTags(QBRowID note) {
    auto q = db_.prepared("DELETE FROM QBNoteTag WHERE note=?");
    q->bind(1, note).run();
}

// MARK: Links

void QBIndexContext::insert(QBBackLink& link, bool lineInNoteText) {
    auto q = db_.prepared("INSERT INTO QBBackLink (id, sourceParagraph, sourceParagraphIndex, targetNoteID, "
                          "targetNoteReference, note, targetKey) VALUES (?,?,?,?,?,?,?)");
    q->bind(1, link.id.string()).bind(2, lineInNoteText ? std::string() : link.sourceParagraph).bind(3, link.sourceParagraphIndex);
    if (link.targetNoteID) q->bind(4, link.targetNoteID->string());
    q->bind(5, link.targetNoteReference).bind(6, relation(link.note));
    q->bind(7, QBTitleKey::key(QBUnicode::trimmed(link.targetNoteReference))).run();
    link.rowID = db_.lastInsertRowID();
}

void QBIndexContext::update(const QBBackLink& link, bool lineInNoteText) {
    auto q = db_.prepared(
        "UPDATE QBBackLink SET id=?1, sourceParagraph=?2, sourceParagraphIndex=?3, targetNoteID=?4, targetNoteReference=?5, "
        "note=?6, targetKey=?7 WHERE pk=?8");
    q->bind(1, link.id.string()).bind(2, lineInNoteText ? std::string() : link.sourceParagraph).bind(3, link.sourceParagraphIndex);
    if (link.targetNoteID) q->bind(4, link.targetNoteID->string());
    q->bind(5, link.targetNoteReference).bind(6, relation(link.note));
    q->bind(7, QBTitleKey::key(QBUnicode::trimmed(link.targetNoteReference))).bind(8, link.rowID).run();
}

void QBIndexContext::fillSourceLines(std::vector<QBBackLink>& links, std::optional<std::string_view> noteText) {
    // Rows are in source-note order often enough that one note's text is split once.
    QBRowID splitNote = -1;
    std::string text;
    std::vector<QBLineBreaks::Line> lines;
    auto q = db_.prepared("SELECT text FROM QBNote WHERE pk=?1");
    for (auto& link : links) {
        if (!link.sourceParagraph.empty()) continue;
        if (link.note != splitNote) {
            splitNote = link.note;
            if (noteText) {
                text = *noteText;
            } else {
                q->reset();
                q->bind(1, link.note);
                text = q->step() ? q->text(0) : std::string();
            }
            lines = QBLineBreaks::split(text);
        }
        if (link.sourceParagraphIndex >= 0 && static_cast<std::size_t>(link.sourceParagraphIndex) < lines.size()) {
            const auto& line = lines[static_cast<std::size_t>(link.sourceParagraphIndex)];
            link.sourceParagraph = text.substr(line.start, line.end - line.start);
        }
    }
}

std::vector<QBBackLink> QBIndexContext::linksFromNote(QBRowID note, std::optional<std::string_view> noteText) {
    auto q = db_.prepared(QB_LINK_SELECT "WHERE note=? ORDER BY sourceParagraphIndex, pk");
    q->bind(1, note);
    auto out = readAll<QBBackLink>(*q, readLink);
    fillSourceLines(out, noteText);
    return out;
}

std::vector<QBBackLink> QBIndexContext::linksToTarget(const QBUUID& targetNoteID) {
    auto q = db_.prepared(QB_LINK_SELECT "WHERE targetNoteID=? ORDER BY note, pk");
    q->bind(1, targetNoteID.string());
    auto out = readAll<QBBackLink>(*q, readLink);
    fillSourceLines(out, std::nullopt);
    std::sort(out.begin(), out.end(), [](const QBBackLink& a, const QBBackLink& b) { return a.rowID < b.rowID; });
    return out;
}

void QBIndexContext::deleteLinksFromNote(QBRowID note) {
    auto q = db_.prepared("DELETE FROM QBBackLink WHERE note=?");
    q->bind(1, note).run();
}

// MARK: Versions

void QBIndexContext::insert(QBNoteVersion& v) {
    auto q = db_.prepared("INSERT INTO QBNoteVersion (id, noteText, title, dateCreated, lineCount) VALUES (?,?,?,?,?)");
    q->bind(1, v.id.string()).bind(2, v.noteText).bind(3, v.title).bind(4, toMillis(v.dateCreated)).bind(5, v.lineCount).run();
    v.rowID = db_.lastInsertRowID();
}

void QBIndexContext::insert(QBTaskVersion& v) {
    auto q = db_.prepared("INSERT INTO QBTaskVersion (id, text, isComplete, dateDue, priority, noteVersion) VALUES (?,?,?,?,?,?)");
    q->bind(1, v.id.string()).bind(2, v.text).bind(3, v.isComplete).bind(4, toMillis(v.dateDue)).bind(5, v.priority);
    q->bind(6, relation(v.noteVersion)).run();
    v.rowID = db_.lastInsertRowID();
}

std::vector<QBNoteVersion> QBIndexContext::noteVersions() {
    auto q = db_.prepared("SELECT pk, id, noteText, title, dateCreated, lineCount FROM QBNoteVersion ORDER BY pk");
    return readAll<QBNoteVersion>(*q, [](const QBSQLiteStatement& s) {
        return QBNoteVersion{s.int64(0), uuidAt(s, 1), s.text(2), s.text(3), instantFromMillis(s.int64(4)), s.int64(5)};
    });
}

std::vector<QBTaskVersion> QBIndexContext::taskVersions(std::optional<QBRowID> noteVersion) {
    auto q = db_.prepared("SELECT pk, id, text, isComplete, dateDue, priority, noteVersion FROM QBTaskVersion "
                          "WHERE noteVersion IS ? ORDER BY pk");
    q->bind(1, noteVersion);
    return readAll<QBTaskVersion>(*q, [](const QBSQLiteStatement& s) {
        return QBTaskVersion{s.int64(0), uuidAt(s, 1), s.text(2), s.int64(3) != 0, optionalInstant(s, 4), s.int64(5),
                             s.optionalInt64(6).value_or(0)};
    });
}

// MARK: Whole entities

#define QB_PER_ENTITY(prefix, suffix)                                                      \
    switch (entity) {                                                                      \
    case QBIndexEntity::note: return db_.prepared(prefix "QBNote" suffix);                 \
    case QBIndexEntity::task: return db_.prepared(prefix "QBTask" suffix);                 \
    case QBIndexEntity::tag: return db_.prepared(prefix "QBTag" suffix);                   \
    case QBIndexEntity::backLink: return db_.prepared(prefix "QBBackLink" suffix);         \
    case QBIndexEntity::noteVersion: return db_.prepared(prefix "QBNoteVersion" suffix);   \
    case QBIndexEntity::taskVersion: return db_.prepared(prefix "QBTaskVersion" suffix);   \
    }                                                                                      \
    return db_.prepared(prefix "QBNote" suffix)

std::int64_t QBIndexContext::count(QBIndexEntity entity) {
    auto q = [&] { QB_PER_ENTITY("SELECT count(*) FROM ", ""); }();
    return q->step() ? q->int64(0) : 0;
}

std::vector<QBRowID> QBIndexContext::rowIDs(QBIndexEntity entity) {
    auto q = [&] { QB_PER_ENTITY("SELECT pk FROM ", " ORDER BY pk"); }();
    std::vector<QBRowID> out;
    while (q->step()) out.push_back(q->int64(0));
    return out;
}

void QBIndexContext::deleteRow(QBIndexEntity entity, QBRowID rowID) {
    auto q = [&] { QB_PER_ENTITY("DELETE FROM ", " WHERE pk=?"); }();
    q->bind(1, rowID).run();
}

void QBIndexContext::deleteAll(QBIndexEntity entity) {
    if (faultHook) faultHook("deleteAll");
    auto q = [&] { QB_PER_ENTITY("DELETE FROM ", ""); }();
    q->run();
}

void QBIndexContext::probe() {
    auto q = db_.prepared("SELECT pk FROM QBNote LIMIT 1");
    q->step();
}

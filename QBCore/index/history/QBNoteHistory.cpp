#include "QBCore/index/history/QBNoteHistory.hpp"

#include "QBCore/index/conflicts/QBLineDiff.hpp"
#include "QBCore/platform/QBDefaults.hpp"
#include "QBCore/platform/QBDigest.hpp"
#include "QBCore/platform/QBLog.hpp"
#include "QBCore/platform/QBPaths.hpp"
#include "QBCore/platform/QBUnicode.hpp"

#include <zlib.h>

#include <algorithm>
#include <cctype>

namespace fs = std::filesystem;

namespace {

// QBHistoryText is a rowid table: a note's packed text (1–2 KB) fits on a table page, where a
// WITHOUT ROWID row that size spills into an overflow page of its own, and the file grows by
// some 4 KB a text.
constexpr const char* kHistorySchema = R"SQL(
CREATE TABLE IF NOT EXISTS QBHistoryText (
    digest TEXT PRIMARY KEY,
    size INTEGER NOT NULL,
    data BLOB NOT NULL
);
CREATE TABLE IF NOT EXISTS QBNoteVersion (
    pk INTEGER PRIMARY KEY,
    id TEXT NOT NULL UNIQUE,
    noteID TEXT NOT NULL,
    title TEXT NOT NULL DEFAULT '',
    titleKey TEXT NOT NULL DEFAULT '',
    noteText TEXT NOT NULL REFERENCES QBHistoryText(digest),
    dateCreated INTEGER NOT NULL,
    lineCount INTEGER NOT NULL DEFAULT 0,
    source TEXT NOT NULL,
    linesAdded INTEGER NOT NULL DEFAULT 0,
    linesRemoved INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS QBNoteVersion_note ON QBNoteVersion(noteID, dateCreated);
CREATE INDEX IF NOT EXISTS QBNoteVersion_date ON QBNoteVersion(dateCreated);
CREATE INDEX IF NOT EXISTS QBNoteVersion_text ON QBNoteVersion(noteText);
CREATE INDEX IF NOT EXISTS QBNoteVersion_titleKey ON QBNoteVersion(titleKey);
CREATE TABLE IF NOT EXISTS QBTaskVersion (
    pk INTEGER PRIMARY KEY,
    id TEXT NOT NULL,
    text TEXT NOT NULL DEFAULT '',
    isComplete INTEGER NOT NULL DEFAULT 0,
    dateDue INTEGER,
    priority INTEGER NOT NULL DEFAULT 0,
    noteVersion INTEGER REFERENCES QBNoteVersion(pk) ON DELETE SET NULL
);
CREATE INDEX IF NOT EXISTS QBTaskVersion_noteVersion ON QBTaskVersion(noteVersion);
)SQL";

// linesAdded and linesRemoved of a version not listed yet.
constexpr int kNotCounted = -1;

std::int64_t millisOf(QBInstant t) { return t.time_since_epoch().count(); }
QBInstant fromMillis(std::int64_t ms) { return QBInstant(std::chrono::milliseconds(ms)); }

std::string deflateText(std::string_view text) {
    uLongf size = compressBound(static_cast<uLong>(text.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
                  static_cast<uLong>(text.size()), Z_BEST_SPEED) != Z_OK)
        throw QBNoteHistoryError("could not compress a note text for the history");
    out.resize(size);
    return out;
}

int linesIn(std::string_view text) { return static_cast<int>(QBLineDiff::splitLines(text).size()); }

QBNoteHistory::Source sourceNamed(const std::string& s) {
    return s == "own" ? QBNoteHistory::Source::own : QBNoteHistory::Source::outside;
}

// An id as typed: lower case without dashes, so "3f2a" and "3F2A-…" both match.
std::string compact(std::string_view s) {
    std::string out;
    for (char c : s)
        if (c != '-') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

const char* QBNoteHistory::name(Source source) { return source == Source::own ? "own" : "outside"; }

QBNoteHistory::Settings QBNoteHistory::Settings::fromDefaults() {
    Settings s;
    if (auto v = QBDefaults::value("historyMaxAgeDays"); v && v->is_number() && v->get<double>() > 0)
        s.maxAge = std::chrono::days(static_cast<int>(v->get<double>()));
    if (auto v = QBDefaults::value("historyMaxBytes"); v && v->is_number() && v->get<double>() > 0)
        s.maxBytes = static_cast<std::int64_t>(v->get<double>());
    return s;
}

fs::path QBNoteHistory::fileFor(const QBUUID& collectionID) {
    return QBPaths::applicationSupport() / "History" / (collectionID.string() + ".history");
}

static const fs::path& madeParent(const fs::path& file) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    return file;
}

// Files made before the texts moved to a rowid table get their texts copied over once.
static void moveTextsToRowidTable(QBSQLiteDatabase& db) {
    {
        auto q = db.prepared("SELECT sql FROM sqlite_schema WHERE type='table' AND name='QBHistoryText'");
        if (!q->step() || q->text(0).find("WITHOUT ROWID") == std::string::npos) return;
    }
    db.exec("BEGIN IMMEDIATE");
    try {
        auto q = db.prepared("SELECT sql FROM sqlite_schema WHERE type='table' AND name='QBHistoryText'");
        const bool stillOld = q->step() && q->text(0).find("WITHOUT ROWID") != std::string::npos;
        q->reset();
        if (stillOld)  // another process may have moved them while this one waited
            db.exec(
                "CREATE TABLE QBHistoryTextMoved (digest TEXT PRIMARY KEY, size INTEGER NOT NULL, data BLOB NOT NULL);"
                "INSERT INTO QBHistoryTextMoved SELECT digest, size, data FROM QBHistoryText;"
                "DROP TABLE QBHistoryText;"
                "ALTER TABLE QBHistoryTextMoved RENAME TO QBHistoryText;");
        db.exec("COMMIT");
    } catch (...) {
        db.exec("ROLLBACK");
        throw;
    }
}

QBNoteHistory::QBNoteHistory(const fs::path& file, Settings settings) : db_(madeParent(file)), settings_(settings) {
    db_.exec("PRAGMA busy_timeout=10000");
    db_.exec("PRAGMA journal_mode=WAL");
    db_.exec("PRAGMA synchronous=NORMAL");
    moveTextsToRowidTable(db_);
    db_.exec(kHistorySchema);
}

std::optional<QBNoteHistory::Version> QBNoteHistory::newest(const QBUUID& noteID, std::optional<Source> source) {
    auto q = db_.prepared(
        "SELECT id, noteText, dateCreated FROM QBNoteVersion WHERE noteID=?1 AND (?2 IS NULL OR source=?2) "
        "ORDER BY dateCreated DESC, pk DESC LIMIT 1");
    q->bind(1, noteID.string());
    if (source) q->bind(2, name(*source));
    else q->bindNull(2);
    if (!q->step()) return std::nullopt;
    Version v;
    v.version.id = *QBUUID::parse(q->text(0));
    v.textDigest = q->text(1);
    v.version.dateCreated = fromMillis(q->int64(2));
    return v;
}

std::size_t QBNoteHistory::keep(const std::vector<Entry>& entries, std::vector<QBUUID>* keptNotes) {
    if (entries.empty()) return 0;
    const QBInstant clockNow = QBNow();
    QBInstant latest = QBInstant::min();
    std::size_t kept = 0;
    db_.exec("BEGIN IMMEDIATE");
    try {
        for (const auto& e : entries) {
            const QBInstant now = e.dateCreated.value_or(clockNow);
            latest = std::max(latest, now);
            const std::string digest = QBDigest::content(e.text);
            const auto last = newest(e.noteID, std::nullopt);
            if (last && last->textDigest == digest) continue;
            if (e.source == Source::own && e.spaced) {
                const auto lastOwn = newest(e.noteID, Source::own);
                if (lastOwn && now - lastOwn->version.dateCreated < kOwnSaveSpacing) continue;
            }
            {
                auto q = db_.prepared("INSERT OR IGNORE INTO QBHistoryText (digest, size, data) VALUES (?1, ?2, ?3)");
                // Compressing is the cost; a text already stored needs none of it.
                auto exists = db_.prepared("SELECT 1 FROM QBHistoryText WHERE digest=?1");
                exists->bind(1, digest);
                if (!exists->step()) {
                    const std::string packed = deflateText(e.text);
                    q->bind(1, digest).bind(2, static_cast<std::int64_t>(packed.size())).bindBlob(3, packed);
                    q->run();
                    // Counted before the commit: a rollback leaves the total too high, which only
                    // makes the next prune sum the sizes again.
                    if (knownBytes_) *knownBytes_ += static_cast<std::int64_t>(packed.size());
                }
            }
            // Lines added and removed are counted when the versions are first listed: a change of
            // many files keeps many versions, and most are never looked at.
            const int added = kNotCounted, removed = kNotCounted;
            QBNoteVersion v;
            v.id = QBUUID::random();
            auto q = db_.prepared(
                "INSERT INTO QBNoteVersion (id, noteID, title, titleKey, noteText, dateCreated, lineCount, source, linesAdded, "
                "linesRemoved) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
            q->bind(1, v.id.string()).bind(2, e.noteID.string()).bind(3, e.title).bind(4, QBUnicode::foldCase(e.title));
            q->bind(5, digest).bind(6, millisOf(now)).bind(7, static_cast<std::int64_t>(linesIn(e.text)));
            q->bind(8, name(e.source)).bind(9, added).bind(10, removed);
            q->run();
            const std::int64_t pk = db_.lastInsertRowID();
            for (const auto& t : e.tasks) {
                auto tq = db_.prepared(
                    "INSERT INTO QBTaskVersion (id, text, isComplete, dateDue, priority, noteVersion) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
                tq->bind(1, t.id.string()).bind(2, t.text).bind(3, t.isComplete);
                if (t.dateDue) tq->bind(4, millisOf(*t.dateDue));
                else tq->bindNull(4);
                tq->bind(5, t.priority).bind(6, pk);
                tq->run();
            }
            ++kept;
            if (keptNotes) keptNotes->push_back(e.noteID);
        }
        db_.exec("COMMIT");
    } catch (...) {
        db_.exec("ROLLBACK");
        throw;
    }
    if (kept) prune(latest);
    return kept;
}

std::vector<QBNoteHistory::Version> QBNoteHistory::listed(const QBUUID& noteID) {
    std::vector<Version> out;
    auto q = db_.prepared(
        "SELECT pk, id, title, dateCreated, lineCount, source, noteText, linesAdded, linesRemoved FROM QBNoteVersion "
        "WHERE noteID=?1 ORDER BY dateCreated DESC, pk DESC");
    q->bind(1, noteID.string());
    while (q->step()) {
        Version v;
        v.version.rowID = q->int64(0);
        v.version.id = QBUUID::parse(q->text(1)).value_or(QBUUID{});
        v.version.title = q->text(2);
        v.version.dateCreated = fromMillis(q->int64(3));
        v.version.lineCount = q->int64(4);
        v.source = sourceNamed(q->text(5));
        v.textDigest = q->text(6);
        v.linesAdded = static_cast<int>(q->int64(7));
        v.linesRemoved = static_cast<int>(q->int64(8));
        v.noteID = noteID;
        out.push_back(std::move(v));
    }
    return out;
}

std::vector<std::size_t> QBNoteHistory::countMissing(std::vector<Version>& out) {
    // Oldest first, so that each text is inflated once for the pair it ends and the one it begins.
    std::vector<std::size_t> counted;
    std::string olderText;
    std::string olderDigest;
    for (std::size_t i = out.size(); i-- > 0;) {
        Version& v = out[i];
        const bool older = i + 1 < out.size();
        if (v.linesAdded >= 0 && v.linesRemoved >= 0) continue;
        if (!older) {
            v.linesAdded = static_cast<int>(v.version.lineCount);  // the first: every line new
            v.linesRemoved = 0;
        } else {
            const std::string& previous = out[i + 1].textDigest;
            if (olderDigest != previous) {
                olderText = inflate(previous);
                olderDigest = previous;
            }
            std::string text = inflate(v.textDigest);
            const auto summary = QBLineDiff::diffLines(olderText, text).summary;
            v.linesAdded = summary.linesAdded + summary.linesModified;
            v.linesRemoved = summary.linesDeleted + summary.linesModified;
            olderText = std::move(text);
            olderDigest = v.textDigest;
        }
        counted.push_back(i);
    }
    return counted;
}

void QBNoteHistory::storeCounts(const std::vector<Version>& out, const std::vector<std::size_t>& counted) {
    auto q = db_.prepared("UPDATE QBNoteVersion SET linesAdded=?1, linesRemoved=?2 WHERE pk=?3");
    for (auto i : counted) {
        q->reset();
        q->bind(1, out[i].linesAdded).bind(2, out[i].linesRemoved).bind(3, out[i].version.rowID);
        q->run();
    }
}

std::vector<QBNoteHistory::Version> QBNoteHistory::versions(const QBUUID& noteID) {
    std::vector<Version> out = listed(noteID);
    const auto counted = countMissing(out);
    if (counted.empty()) return out;
    // Kept for the next listing. Another process holding the file (a watch keeping versions)
    // only means counting again next time.
    try {
        db_.exec("BEGIN IMMEDIATE");
        try {
            storeCounts(out, counted);
            db_.exec("COMMIT");
        } catch (...) {
            db_.exec("ROLLBACK");
            throw;
        }
    } catch (const QBSQLiteError& e) {
        QB_LOG_INFO("history", "line counts of %{public}s not kept: %{public}s", noteID.string().c_str(), e.what());
    }
    return out;
}

void QBNoteHistory::countLines(const std::vector<QBUUID>& noteIDs) {
    if (noteIDs.empty()) return;
    std::vector<QBUUID> notes = noteIDs;
    std::sort(notes.begin(), notes.end());
    notes.erase(std::unique(notes.begin(), notes.end()), notes.end());
    db_.exec("BEGIN IMMEDIATE");
    try {
        for (const auto& id : notes) {
            auto out = listed(id);
            storeCounts(out, countMissing(out));
        }
        db_.exec("COMMIT");
    } catch (...) {
        db_.exec("ROLLBACK");
        throw;
    }
}

QBNoteHistory::Version QBNoteHistory::find(const QBUUID& noteID, const std::string& spec) {
    auto all = listed(noteID);
    if (all.empty()) throw QBNoteHistoryError("the note has no versions in its history");
    Version found;
    if (!spec.empty() && spec[0] == '@') {
        std::size_t n = 0;
        const std::string digits = spec.substr(1);
        if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }) ||
            digits.size() > 9 || (n = std::stoul(digits)) == 0)
            throw QBNoteHistoryError("'" + spec + "' is not a version: @1 is the newest, @2 the one before");
        if (n > all.size())
            throw QBNoteHistoryError("'" + spec + "': the note has only " + std::to_string(all.size()) +
                                     (all.size() == 1 ? " version" : " versions"));
        found = all[n - 1];
    } else {
        const std::string wanted = compact(spec);
        if (wanted.empty()) throw QBNoteHistoryError("a version is an id prefix or @N");
        std::vector<const Version*> matches;
        for (const auto& v : all)
            if (compact(v.version.id.string()).rfind(wanted, 0) == 0) matches.push_back(&v);
        if (matches.empty()) throw QBNoteHistoryError("no version of the note begins with '" + spec + "'");
        if (matches.size() > 1)
            throw QBNoteHistoryError("'" + spec + "' names " + std::to_string(matches.size()) + " versions; give more of the id");
        found = *matches.front();
    }
    auto q = db_.prepared("SELECT pk, id, text, isComplete, dateDue, priority FROM QBTaskVersion WHERE noteVersion=?1 ORDER BY pk");
    q->bind(1, found.version.rowID);
    while (q->step()) {
        QBTaskVersion t;
        t.rowID = q->int64(0);
        t.id = QBUUID::parse(q->text(1)).value_or(QBUUID{});
        t.text = q->text(2);
        t.isComplete = q->int64(3) != 0;
        if (auto due = q->optionalInt64(4)) t.dateDue = fromMillis(*due);
        t.priority = q->int64(5);
        t.noteVersion = found.version.rowID;
        found.taskVersions.push_back(std::move(t));
    }
    return found;
}

std::string QBNoteHistory::inflate(const std::string& digest) {
    auto q = db_.prepared("SELECT data FROM QBHistoryText WHERE digest=?1");
    q->bind(1, digest);
    if (!q->step()) throw QBNoteHistoryError("the text of a version is missing from " + db_.path().string());
    const std::string packed = q->text(0);
    // Texts are notes: start at four times the packed size and grow when that is not enough.
    std::string out(std::max<std::size_t>(packed.size() * 4, 256), '\0');
    for (;;) {
        uLongf size = static_cast<uLongf>(out.size());
        const int rc = uncompress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(packed.data()),
                                  static_cast<uLong>(packed.size()));
        if (rc == Z_OK) {
            out.resize(size);
            break;
        }
        if (rc != Z_BUF_ERROR || out.size() > (std::size_t(1) << 31))
            throw QBNoteHistoryError("a stored text does not inflate in " + db_.path().string());
        out.resize(out.size() * 2);
    }
    if (QBDigest::content(out) != digest) throw QBNoteHistoryError("a stored text does not match its digest in " + db_.path().string());
    return out;
}

std::string QBNoteHistory::text(const Version& version) { return inflate(version.textDigest); }

std::optional<QBUUID> QBNoteHistory::noteTitled(const std::string& title) {
    auto q = db_.prepared("SELECT noteID FROM QBNoteVersion WHERE titleKey=?1 ORDER BY dateCreated DESC, pk DESC LIMIT 1");
    q->bind(1, QBUnicode::foldCase(title));
    if (!q->step()) return std::nullopt;
    return QBUUID::parse(q->text(0));
}

void QBNoteHistory::dropVersion(std::int64_t rowID, PruneReport& report) {
    std::string digest;
    {
        auto q = db_.prepared("SELECT noteText FROM QBNoteVersion WHERE pk=?1");
        q->bind(1, rowID);
        if (!q->step()) return;
        digest = q->text(0);
    }
    {
        auto q = db_.prepared("DELETE FROM QBTaskVersion WHERE noteVersion=?1");
        q->bind(1, rowID);
        q->run();
    }
    {
        auto q = db_.prepared("DELETE FROM QBNoteVersion WHERE pk=?1");
        q->bind(1, rowID);
        q->run();
    }
    ++report.versions;
    auto used = db_.prepared("SELECT 1 FROM QBNoteVersion WHERE noteText=?1 LIMIT 1");
    used->bind(1, digest);
    if (used->step()) return;
    {
        auto size = db_.prepared("SELECT size FROM QBHistoryText WHERE digest=?1");
        size->bind(1, digest);
        if (size->step()) report.bytes += size->int64(0);
    }
    auto q = db_.prepared("DELETE FROM QBHistoryText WHERE digest=?1");
    q->bind(1, digest);
    q->run();
    ++report.texts;
}

std::int64_t QBNoteHistory::storedBytes() {
    auto q = db_.prepared("SELECT COALESCE(SUM(size), 0) FROM QBHistoryText");
    q->step();
    return q->int64(0);
}

QBNoteHistory::PruneReport QBNoteHistory::prune() { return prune(QBNow()); }

QBNoteHistory::PruneReport QBNoteHistory::prune(QBInstant now) {
    PruneReport report;
    const std::int64_t cutoff = millisOf(now - settings_.maxAge);
    db_.exec("BEGIN IMMEDIATE");
    try {
        std::vector<std::int64_t> old;
        {
            auto q = db_.prepared("SELECT pk FROM QBNoteVersion WHERE dateCreated < ?1");
            q->bind(1, cutoff);
            while (q->step()) old.push_back(q->int64(0));
        }
        for (auto pk : old) dropVersion(pk, report);
        // Summing the sizes reads every text page, so the total is known from the last prune
        // and what was kept since; only once that says "too much" is it summed again, which
        // also takes in what other processes kept.
        std::int64_t bytes = knownBytes_ ? *knownBytes_ - report.bytes : storedBytes();
        if (bytes > settings_.maxBytes) bytes = storedBytes();
        while (bytes > settings_.maxBytes) {
            std::vector<std::int64_t> oldest;
            {
                auto q = db_.prepared("SELECT pk FROM QBNoteVersion ORDER BY dateCreated, pk LIMIT 64");
                while (q->step()) oldest.push_back(q->int64(0));
            }
            if (oldest.empty()) break;
            for (auto pk : oldest) {
                const std::int64_t before = report.bytes;
                dropVersion(pk, report);
                bytes -= report.bytes - before;
                if (bytes <= settings_.maxBytes) break;
            }
        }
        db_.exec("COMMIT");
        knownBytes_ = bytes;
    } catch (...) {
        knownBytes_.reset();
        db_.exec("ROLLBACK");
        throw;
    }
    return report;
}

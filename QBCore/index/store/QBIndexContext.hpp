#pragma once
// A context is one connection to an index store: the typed reads and writes of the six entities.
// Each thread or actor works through its own context and hands rows to others by `id`, never as
// objects. A context is not safe to use from two threads at once.
//
// Writes outside performWrite commit one by one; a batch (a note with its tasks, tags and links;
// a whole build phase) belongs inside performWrite, which commits once or not at all.
#include "QBCore/index/store/QBIndexEntities.hpp"
#include "QBCore/index/store/QBSQLite.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class QBIndexEntity { note, task, tag, backLink, noteVersion, taskVersion };

struct QBNoteSearchHit {
    QBRowID rowID = 0;
    QBUUID id;
    std::string title;
    double rank = 0;  // bm25: lower is better
};

class QBIndexContext {
public:
    // Opens a connection to an existing store file (QBIndexStore creates and checks the file).
    explicit QBIndexContext(const std::filesystem::path& storePath);

    // Runs `body` in one write transaction: committed when it returns, rolled back when it
    // throws (the exception travels on). Takes the write lock at once, so two writers queue on
    // the busy timeout instead of failing half-way. A nested call is a savepoint: it is undone
    // on its own when it throws, so an outer caller that catches can still commit the rest.
    void performWrite(const std::function<void()>& body);
    // Like performWrite, but a nested call simply runs inside the outer transaction, and a throw
    // undoes as much as the outer caller decides. For the per-note writes of a batch: every
    // savepoint makes the full-text index flush its pending terms into a segment of its own.
    void joinWrite(const std::function<void()>& body);
    bool inTransaction() const { return depth_ > 0; }

    // The full-text table follows QBNote through triggers. A bulk load switches the triggers of
    // this connection off (other connections keep theirs) and mirrors its rows in one statement
    // per batch: row by row, each statement would flush the table's pending terms into a
    // segment of its own, and the segments would be merged over and over. Every commit must
    // leave the table in step with the rows: another process's trigger that takes a row's
    // words out of an index that never held them fails.
    class TriggersSuspended {
    public:
        explicit TriggersSuspended(QBIndexContext& context);
        ~TriggersSuspended();
        TriggersSuspended(const TriggersSuspended&) = delete;
        TriggersSuspended& operator=(const TriggersSuspended&) = delete;

    private:
        QBIndexContext& context_;
        int wereEnabled_ = 1;  // nests: the outermost restores
    };
    void clearSearch();  // empties the full-text table
    // Re-indexes the long texts whose changes the full-text table has not taken in yet (see the
    // schema); returns how many. Search and the bulk calls below do it first.
    std::size_t catchUpSearch();
    bool searchIsBehind();
    // Takes the rows with keys first…last out of the full-text table (before they change) or
    // puts them in (after).
    void unindexSearch(QBRowID first, QBRowID last);
    void indexSearch(QBRowID first, QBRowID last);

    // Notes. `insert` assigns rowID; `update` writes every field of the row with that rowID.
    void insert(QBNote& note);
    void update(const QBNote& note);
    // Only the row's file facts (both modified dates, size, digest): the rest of a long note's
    // row, its text above all, is not written again.
    void updateFileFacts(const QBNote& note);
    void deleteNote(QBRowID note);  // its tasks and outgoing links go too; tags stay
    std::optional<QBNote> note(QBRowID rowID);
    std::vector<QBNote> notes(const QBUUID& id);      // every row with that id, oldest first
    // Without its text (read as ''), when the caller only needs the rest of the row: a long
    // note's text is most of what reading it costs.
    std::optional<QBNote> firstNote(const QBUUID& id, bool withText = true);
    std::optional<QBNote> noteAtFileURL(const std::string& fileURL);
    // Newest first by sortModifiedDate (ties: newest row first); no limit when none.
    std::vector<QBNote> notesByModifiedDate(std::optional<std::int64_t> limit = std::nullopt, bool includeTrashed = true);
    std::vector<QBNote> allNotes();
    std::vector<QBNote> notesWithTag(QBRowID tag);
    // Words of the query match words of title or text ignoring case and diacritics; the last
    // word also matches as a prefix ("caf" finds "Café"). Best match first (title weighs more).
    std::vector<QBNoteSearchHit> search(std::string_view query, int limit = 50);

    // Whole-collection reads for evaluating saved queries and views: the notes a scan selects,
    // and the tasks and tag texts of exactly those notes, each list in note (pk) order, so a
    // caller can zip them in one pass. A scan may ask only for notes that own a task of some kind:
    // the condition runs in SQL, which is what keeps a query for overdue tasks from reading the
    // many notes that have none. Conditions are fixed fragments, never text from outside.
    struct NoteScan {
        enum class Requirement { none, anyTask, openTask, completedTask, taskWithDueDate, openTaskWithDueDate };
        bool includeTrashed = false;
        bool withText = true;  // the text is most of a row; scans that never look at it skip it
        // A task's id, text and detail: what a list of tasks shows, never what a rule tests.
        // Without them a scan's tasks have the nil id and empty texts.
        bool withTaskTexts = true;
        Requirement requirement = Requirement::none;
    };
    std::vector<QBNote> scanNotes(const NoteScan& scan);
    // A page of the notes outside the trash, without their texts, in one of the lists' orders
    // (modified and created newest first, title by its comparison key; ties by row, newest first
    // for dates). Read through the order's index: a first page costs the same for ten notes or
    // ten thousand. `limit` < 0: to the end.
    enum class NoteOrder { modified, created, title };
    std::vector<QBNote> notePage(NoteOrder order, std::int64_t limit, std::int64_t offset);
    std::int64_t countNotesOutsideTrash();
    std::vector<QBTask> scanTasks(const NoteScan& scan);  // by note, then paragraph order
    std::vector<std::pair<QBRowID, std::string>> scanTagTexts(const NoteScan& scan);  // (note, tag text), by note

    // What tells a reader that kept rows in memory whether they still stand. `dataVersion`
    // changes when another connection commits (never for this connection's own writes), so a
    // reader on a connection of its own learns in one step that nothing changed. `noteStamps`
    // gives every note row (trashed ones too) a stamp of its file's date, size, digest and place,
    // read from a covering index: every change the index records of a note follows a change of
    // its file, so a row whose stamp is the same holds what it held.
    struct NoteStamp {
        QBRowID note = 0;
        std::uint64_t stamp = 0;
    };
    std::int64_t dataVersion();
    // The rows this connection itself has written since it opened: with `dataVersion`, whether
    // anything at all changed since a reader last looked.
    std::int64_t ownChangeCount() const { return db_.totalChanges(); }
    std::vector<NoteStamp> noteStamps();  // by pk

    // Tasks. A task id is unique: inserting an id that exists moves that row to the new values
    // (a file copied by another device carries the same task ids until identity repair).
    void insert(QBTask& task);
    void update(const QBTask& task);
    std::optional<QBTask> task(const QBUUID& id);
    std::vector<QBTask> tasksForNote(QBRowID note);  // in paragraph order
    void deleteTasksForNote(QBRowID note);

    // Tags and the note↔tag relation.
    void insert(QBTag& tag);
    void update(const QBTag& tag);
    std::optional<QBTag> tag(QBRowID rowID);
    std::vector<QBTag> tagsWithText(std::string_view text);  // oldest first
    std::vector<QBTag> allTags();
    std::vector<QBTag> tagsForNote(QBRowID note);
    void addTag(QBRowID tag, QBRowID note);  // adding twice is harmless
    void removeTag(QBRowID tag, QBRowID note);
    void removeAllTags(QBRowID note);

    // Wiki links: `note` is the source; backlinks of N are links whose target is N's id.
    // A link's line is most often exactly line `sourceParagraphIndex` of its note's stored text:
    // then the writer says so (`lineInNoteText`) and the row keeps no copy of it (links sit in
    // long lines, several to a line), and reads take the line from the note's text. Whoever
    // changes a note's text brings its link rows along in the same transaction (QBLinkRows).
    void insert(QBBackLink& link, bool lineInNoteText = false);
    void update(const QBBackLink& link, bool lineInNoteText = false);
    // `noteText`: the note's text the rows were written against, when it is no longer the
    // stored one (the rows are read to be compared with a new text).
    std::vector<QBBackLink> linksFromNote(QBRowID note, std::optional<std::string_view> noteText = std::nullopt);
    std::vector<QBBackLink> linksToTarget(const QBUUID& targetNoteID);
    void deleteLinksFromNote(QBRowID note);

    // Stored versions.
    void insert(QBNoteVersion& version);
    void insert(QBTaskVersion& version);
    std::vector<QBNoteVersion> noteVersions();
    std::vector<QBTaskVersion> taskVersions(std::optional<QBRowID> noteVersion);  // none: those without a version

    // Whole-entity operations.
    std::int64_t count(QBIndexEntity entity);
    std::vector<QBRowID> rowIDs(QBIndexEntity entity);
    void deleteRow(QBIndexEntity entity, QBRowID rowID);
    void deleteAll(QBIndexEntity entity);  // one statement

    // Cheapest read that touches the note table (the probe after opening).
    void probe();

    // Where tests inject a failure into a named step ("deleteAll"); the hook throws to fail it.
    std::function<void(std::string_view step)> faultHook;

    // For benchmarks and tests that need to reach the file under the typed API.
    QBSQLiteDatabase& database() { return db_; }

private:
    void fillSourceLines(std::vector<QBBackLink>& links, std::optional<std::string_view> noteText);

    QBSQLiteDatabase db_;
    int depth_ = 0;
};

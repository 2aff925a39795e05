#pragma once
// Changing one task line inside a note file without opening the note: its status, due day,
// priority, other markers, text and comments (the quoted detail lines under it).
//
// An operation reads the file, finds the task's line, edits that line (and, for comments, the
// lines under it), and writes the file back atomically as this process's own write, only while
// the file still holds the bytes it read: an edit made elsewhere in between is never overwritten
// (the operation fails instead, and can simply be run again). Only the task's lines change, and
// in the front matter only the "qb-tasks:" and "qb-folded:" lines, when row indices or the
// task's hash moved; every other byte, line breaks included, stays as it was. A file that is not
// valid UTF-8, or one in a read-only collection, is never written.
//
// With an index at hand the note's rows are brought up to date from the bytes written, so the
// file event the write causes is only an echo for the sync engine; then
// "com.quillbook.tasksChanged" is posted. Main thread (the index context is the main one).
#include "QBCore/index/collection/QBCollectionRecord.hpp"
#include "QBCore/index/store/QBIndexContext.hpp"
#include "QBCore/projects/QBProjectTerms.hpp"
#include "QBCore/tasks/FileMap.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Which task an operation is about. The id finds the line through the front matter's task
// entries; a file with no entry for it (a note another tool wrote) is searched by what the index
// knows of the line instead: its row and its task hash, both required to agree.
struct QBTaskReference {
    QBUUID id;
    std::optional<int> paragraphIndex;
    std::optional<std::string> hash;

    // The reference the index gives for one of its task rows: its id, its row, and the hash of
    // that row of the note's text as the index read it.
    static QBTaskReference fromIndex(QBIndexContext& context, const QBTask& task, const std::vector<std::string>& projectKeywords);
};

struct QBTaskFileSurgeon {
    // The collection the note belongs to.
    struct Collection {
        std::filesystem::path root;
        QBCollectionMode mode = QBCollectionMode::quillbook;
        std::shared_ptr<const QBProjectTermsSnapshot> terms;  // null: the default words
        QBIndexContext* index = nullptr;                      // null: no index to bring up to date
        // Runs between the read and the write; where tests let another program edit the file.
        std::function<void()> afterRead;

        const std::vector<std::string>& projectKeywords() const;
    };

    enum class Outcome {
        changed,
        unchanged,      // the edit would give the same line(s); nothing written
        notFound,       // no line of the file is this task; nothing written
        unknownStatus,  // the checkbox holds a character that is no status; nothing written
    };
    struct Result {
        Outcome outcome = Outcome::notFound;
        std::optional<int> row;                 // the task's body row, when found
        std::optional<int> fileLine;            // its line in the whole file (front matter included), from 0
        std::string line;                       // the task line as the file now has it (when found)
        std::vector<std::string> comments;      // its comment lines' texts after "> " (when found)
        std::optional<QBTask> task;             // the index row afterwards, when an index was given
        bool changed() const { return outcome == Outcome::changed; }
    };

    // Every operation throws QBSyncError: writeFailed for a read-only collection, for a file that
    // changed since it was read and for a failed write; readFailed for a missing, unreadable or
    // undecodable file. The file is unchanged whenever one is thrown.

    // 0 open, 1 in progress, 2 done, 3 cancelled. Done gets " done:" + today (the clock's day in
    // its zone); leaving done removes the done markers.
    static Result setStatus(const Collection& collection, const std::filesystem::path& file, const QBTaskReference& task, int status);
    static Result setDue(const Collection& collection, const std::filesystem::path& file, const QBTaskReference& task,
                         std::optional<std::chrono::local_days> day);
    static Result setPriority(const Collection& collection, const std::filesystem::path& file, const QBTaskReference& task, int priority);
    // Every marker matching `pattern` (case-insensitively) removed, then `marker` appended when
    // given. Throws QBTaskPatternError for a pattern that does not compile.
    static Result setMarker(const Collection& collection, const std::filesystem::path& file, const QBTaskReference& task,
                            const std::string& pattern, const std::optional<std::string>& marker);
    // Everything after the checkbox; the task keeps its id (its entry takes the new line's hash).
    static Result setText(const Collection& collection, const std::filesystem::path& file, const QBTaskReference& task,
                          const std::string& text);
    // A comment line after the task's last one (or right under the task).
    static Result addComment(const Collection& collection, const std::filesystem::path& file, const QBTaskReference& task,
                             const std::string& text);
    // Comment `index` (0 the first) replaced; removed when `text` is empty. An index outside the
    // comments is unchanged.
    static Result editComment(const Collection& collection, const std::filesystem::path& file, const QBTaskReference& task,
                              int index, const std::string& text);

    // The body row of the task's line in `map`, or nullopt (see QBTaskReference).
    static std::optional<int> findRow(const FileMap& map, const QBTaskReference& task, const std::vector<std::string>& projectKeywords);
    // The comment rows of the task at `row`: the rows right under it that are comment lines.
    static std::vector<int> commentRows(const FileMap& map, int row);
};

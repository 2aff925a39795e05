#pragma once
// Replaces the task rows of one note with the task lines of its body. Task identities come from
// the front matter's task entries, matched to the lines again (a file edited elsewhere may have
// moved its tasks); a line no entry claims gets an identity derived from the note and the line's
// words, so rebuilding the index from the same files always gives the same task ids.
#include "QBCore/index/store/QBIndexContext.hpp"
#include "QBCore/index/indexing/QBNoteIndexing.hpp"
#include "QBCore/notefile/QBFileFrontMatter.hpp"

#include <map>
#include <string>
#include <string_view>
#include <vector>

struct QBTaskCacheSync {
    struct Outcome {
        enum class Kind { synced, noteNotFound, clearedNoTasks };
        Kind kind = Kind::synced;
        std::int64_t count = 0;  // synced: rows now held
        bool changed = false;    // rows were written (the caller posts "com.quillbook.tasksChanged")
        friend bool operator==(const Outcome&, const Outcome&) = default;
    };

    // Task id per line index of `body`, for the task lines of `tasks`. `projectKeywords`: the
    // collection's words for "project", which the line hashes leave out.
    static std::map<int, QBUUID> identities(const QBUUID& noteID, std::string_view body, const std::vector<TaskEntry>& entries,
                                            const std::vector<QBTagExtractor::TaskInfo>& tasks,
                                            const std::vector<std::string>& projectKeywords);

    // `userProperties` of the note give the project a task inherits when its line names none
    // (a property named by one of the project words). Runs inside the caller's transaction when
    // there is one. Due-date reminders are not part of this program, so "taskNotificationsEnabled"
    // has nothing to reschedule.
    // `ids`: identities() already worked out for these arguments.
    static Outcome sync(QBIndexContext& context, QBRowID note, const QBUUID& noteID, std::string_view body,
                        const std::vector<QBTagExtractor::TaskInfo>& tasks, const std::vector<TaskEntry>& entries,
                        const std::map<std::string, std::string>& userProperties,
                        const std::vector<std::string>& projectKeywords, const std::map<int, QBUUID>* ids = nullptr);
};

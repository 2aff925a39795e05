#pragma once
// The saved queries of one collection: one file per query, ".queries/ID.json" under the
// collection root, so queries travel with the notes to every device and tool that syncs them.
//
// A store is a cheap value bound to a root; it keeps nothing in memory, so two stores on the same
// root (the app and a command) never disagree. File operations run on the caller's thread.
//
// Loading is forgiving: a file we cannot read or decode is skipped and logged, and the others
// still load. A built-in query's rules always come from the built-in definition, whatever its
// file says. Writing is atomic (QBAtomicFile) and every change is announced with
// "com.quillbook.queriesChanged", its userInfo naming the collection root.
#include "QBCore/query/QBSavedQuery.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QBQueryStore {
public:
    static constexpr std::string_view kChangedNotification = "com.quillbook.queriesChanged";
    static constexpr std::string_view kFolderName = ".queries";
    static constexpr std::string_view kLegacyFolderName = ".views";
    // Records, per collection, that the built-ins were seeded once (user settings, QBDefaults).
    static constexpr std::string_view kSeedingKey = "qbDefaultQueriesVersion";

    explicit QBQueryStore(std::filesystem::path collectionRoot);

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path folder() const;
    std::filesystem::path fileFor(const QBUUID& id) const;  // ".queries/<UPPER-CASE UUID>.json"

    // Every query of the collection, oldest first. Moves a legacy ".views" folder's queries into
    // ".queries" first (never over a file of the same name).
    std::vector<QBSavedQuery> loadAll() const;
    // One query by id; nullopt when its file is missing or cannot be decoded.
    std::optional<QBSavedQuery> load(const QBUUID& id) const;
    // Throws QBFileError when the file cannot be written, QBSavedQueryError when the query cannot
    // be saved (savingProblem), and leaves any old file as it was.
    void save(const QBSavedQuery& query) const;
    // Removes the query's file; false when there was none.
    bool remove(const QBUUID& id) const;

    // Writes each built-in query whose file is missing, once per collection: a user who deletes
    // "Overdue" does not get it back on the next launch. The collection is recorded as seeded
    // only when every write succeeded, so a failed attempt (read-only folder, full disk) is
    // retried next time instead of leaving the collection without built-ins for good. Returns
    // how many files were written.
    int seedDefaults() const;

    // Why a query may not be saved, as the query builder says it; nullopt when it may. A query
    // needs a rule (a task group's rules count), and every operator that compares with a value
    // must have one.
    struct Problem {
        std::string title;    // "Cannot Save Query"
        std::string message;  // "Add at least one rule with a value before saving."
    };
    static std::optional<Problem> savingProblem(const QBSavedQuery& query);

private:
    void migrateLegacyFolder() const;
    std::optional<QBSavedQuery> read(const std::filesystem::path& file) const;
    void announce() const;

    std::filesystem::path root_;
};

#pragma once
// Repairs the collection's hidden folders after a synchronisation service forked one of them
// into numbered copies (".daily 2", ".trash 3"): every item of a fork is merged back into its
// canonical folder, and an emptied fork is removed.
//
// Nothing is ever overwritten: an item that differs from the canonical one is kept beside it as a
// " (recovered)" copy (daily notes stay in the fork for the user to review). Moves are renames,
// so items keep their modification dates. Stateless; touches only the file system.
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

struct QBHiddenDirReconciler {
    struct Move {
        enum class Kind { moved, deletedDuplicate, recoveredCollision };
        std::filesystem::path from;
        std::filesystem::path to;  // for deletedDuplicate: the canonical file it duplicated
        Kind kind;
        bool operator==(const Move&) const = default;
        static std::string rawValue(Kind kind);  // "moved", "deletedDuplicate", "recoveredCollision"
    };

    struct Report {
        std::vector<Move> moves;
        std::vector<std::string> forksProcessed;
        std::vector<std::string> forksRemoved;
        std::vector<std::string> errors;
        std::size_t count(Move::Kind kind) const;
    };

    // The hidden folders a sync service may fork.
    static const std::set<std::string>& reconciledFolderNames();
    // ".daily 2" → ".daily"; none for anything that is not a fork (".daily copy", ".daily 2a").
    static std::optional<std::string> canonicalFolderName(std::string_view folderName);
    // The free name for a recovered copy of `destination`: "Note (recovered).md", then
    // "Note (recovered 2).md"… The extension stays last, so a note stays a note.
    static std::optional<std::filesystem::path> recoveredPath(const std::filesystem::path& destination,
                                                              const std::function<bool(const std::filesystem::path&)>& taken);

    // With `dryRun` nothing is moved, deleted or created; the report says what would be done.
    static Report reconcile(const std::filesystem::path& root, bool dryRun);
};

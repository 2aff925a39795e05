#pragma once
// Settles the versions a synchronisation service kept of one note file, without asking: the
// version with the latest modification date wins (a tie keeps the current file) and its content
// replaces the file atomically. The conflict versions, the winner's included, are then moved to
// the collection's trash, never deleted: each is some device's edit, and the trash is where a user
// looks for what the application set aside.
//
// Runs wherever the file operation runs and touches no shared state besides the version store.
#include "QBCore/platform/QBFileVersionStore.hpp"

#include <filesystem>
#include <optional>
#include <utility>

class QBConflictResolver {
public:
    struct ConflictCheckResult {
        bool hadConflicts = false;
        std::filesystem::path winningURL;                   // the version whose content the file now holds
        std::optional<QBInstant> winningModificationDate;  // absent when the winner had none
        friend bool operator==(const ConflictCheckResult&, const ConflictCheckResult&) = default;
    };

    // `store` must outlive the resolver. `trashFolder` is the collection's ".trash"
    // (QBCollectionPath::trashFolder).
    QBConflictResolver(QBFileVersionStore& store, std::filesystem::path trashFolder)
        : store_(store), trashFolder_(std::move(trashFolder)) {}

    // Throws QBFileError when the winning version cannot replace the file; then nothing has been
    // marked resolved or removed, and the next check tries again.
    ConflictCheckResult resolve(const std::filesystem::path& fileURL) const;

private:
    QBFileVersionStore& store_;
    std::filesystem::path trashFolder_;
};

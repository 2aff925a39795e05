#pragma once
// The file version store on Linux, where no platform service keeps versions: the unresolved
// versions of a file are the conflicting copies a synchronisation tool left beside it in the same
// folder (see QBConflictCopyName). Replacing copies the version's bytes over the file atomically
// and gives the file the version's modification date, so a later check sees the two as a tie and
// keeps the file. Setting a copy aside moves it into the given folder under its own name (in a
// numbered sub-folder when that is taken), so it still reads as a conflict copy and is never
// indexed as a note. Marking resolved is remembered by this object for the
// copy as it is now (location and modification date): a copy that changes again comes back.
//
// Thread safety: one object may be shared; its resolved set is behind a lock.
#include "QBCore/platform/QBFileVersionStore.hpp"

#include <mutex>
#include <set>
#include <utility>

class QBSiblingFileVersionStore final : public QBFileVersionStore {
public:
    QBFileVersion currentVersion(const std::filesystem::path& file) const override;
    // Sorted by file name, so every run walks the copies in the same order.
    std::vector<QBFileVersion> unresolvedVersions(const std::filesystem::path& file) const override;
    void replaceItem(const std::filesystem::path& file, const QBFileVersion& version) override;
    void markResolved(const QBFileVersion& version) override;
    std::filesystem::path moveAside(const QBFileVersion& version, const std::filesystem::path& folder) override;

private:
    using Key = std::pair<std::filesystem::path, std::optional<QBInstant>>;
    mutable std::mutex lock_;
    std::set<Key> resolved_;
};

#pragma once
// Names of the conflicting copies that Linux file-synchronisation tools leave beside a file:
//   Syncthing            "NAME.sync-conflict-20240102-153045-ABCDEF1.md"
//   Dropbox              "NAME (Ann's conflicted copy 2024-01-02).md", "... 2024-01-02 (1)).md",
//                        "NAME (conflicted copy 2024-01-02 153045).md"
//   Nextcloud / ownCloud "NAME (conflicted copy 2024-01-02 153045).md",
//                        "NAME (conflicted copy ann 2024-01-02 153045).md",
//                        "NAME (conflict 2024-01-02 153045).md", "NAME_conflict-20240102-153045.md"
// Such a copy is a version of NAME.md, never a note of its own. The shapes are matched exactly
// (a date is always required), so ordinary titles with parentheses stay ordinary notes.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

struct QBConflictCopyName {
    // The name of the file this is a copy of ("NAME.md"). A copy of a copy (Syncthing makes
    // those) names the original file, not the intermediate copy.
    std::string originalName;
    // The device or account named in the copy's name, when the tool writes one.
    std::optional<std::string> deviceName;

    // nullopt unless `fileName` (a bare file name, no folder) has one of the shapes above.
    static std::optional<QBConflictCopyName> parse(std::string_view fileName);
};

// True when the file at `path` is a sync tool's conflicting copy of another file.
bool isConflictCopy(const std::filesystem::path& path);

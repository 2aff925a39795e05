#pragma once
// Whether a folder the user picks may become a collection, and what kind of folder it is.
// Checks run in a fixed order and the first that applies is the answer.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

struct FolderRejection {
    enum class Kind {
        systemPath,
        broadUserDirectory,
        tooManyNonMarkdownFiles,
        containsExecutables,
        tooLargeNonMarkdownContent,
        isDevelopmentProject,
        isGitRepo,
        isXcodeProject,
        isNodeProject,
    };
    Kind kind;
    std::string name;        // systemPath, broadUserDirectory, isDevelopmentProject
    std::int64_t count = 0;  // files, or megabytes for tooLargeNonMarkdownContent

    std::string description() const;  // the message shown to the user
    friend bool operator==(const FolderRejection&, const FolderRejection&) = default;
};

namespace QBFolderCheck {
std::optional<FolderRejection> validate(const std::filesystem::path& folder);
bool isCloudSynced(const std::filesystem::path& folder);
bool isOnRemovableVolume(const std::filesystem::path& folder);
bool looksLikeObsidianVault(const std::filesystem::path& folder);
bool looksLikeLogseqGraph(const std::filesystem::path& folder);
}  // namespace QBFolderCheck

#pragma once
// Whole-file reads and atomic replacement. A file we write is never truncated in place: the new
// bytes go to a temporary file in the same folder, are flushed to disk, and renamed over the old
// name, so a crash or a full disk leaves either the old file or the new one, never a mix.
#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

struct QBFileError : std::runtime_error {
    enum class Kind { notFound, readFailed, writeFailed, changedSinceRead, alreadyExists };
    QBFileError(Kind kind, std::filesystem::path path, const std::string& message)
        : std::runtime_error(message), kind(kind), path(std::move(path)) {}
    Kind kind;
    std::filesystem::path path;
};

struct QBAtomicWriteOptions {
    // Keep the old file's modification time (the sync engine relies on it for files it only
    // re-identifies, not edits).
    bool preserveMtime = false;
    // Refuse to write when a file already exists at the path (creating a new note).
    bool createOnly = false;
    // Write only if the file on disk still has this whole-file digest (QBDigest::content);
    // otherwise throw changedSinceRead and leave it alone. Guards every read-modify-write.
    std::optional<std::string> expectedDigest;
    // The same check against the very bytes the caller read, for a caller that still holds them:
    // comparing is cheaper than a digest of a long file. Must stay alive until write returns.
    std::optional<std::string_view> expectedBytes;
    // Give the new file this modification time (taking another file's content together with its
    // date). Wins over preserveMtime.
    std::optional<std::chrono::sys_time<std::chrono::nanoseconds>> modificationTime;
};

namespace QBAtomicFile {
std::string read(const std::filesystem::path& path);  // throws notFound / readFailed
// Creates missing parent folders. Carries over permissions and extended attributes of the file
// it replaces. Throws QBFileError; on failure the old file is untouched and no temp file remains.
void write(const std::filesystem::path& path, std::string_view bytes, const QBAtomicWriteOptions& options = {});
}  // namespace QBAtomicFile

#pragma once
// How the sync engine reads one note file: the file's size and date are taken before its bytes
// (a change racing the read then shows as a later date at the next look, never as a stale date
// beside new content), the bytes are decoded strictly, and the whole file's digest is computed.
//
// A file the strict reader refuses (no front matter, another tool's front matter, one missing
// "created:") is still a note: it is read with the tolerant reader (or as plain text) and given
// an identity derived from its path until it is adopted (never, when its front matter keeps
// another tool's id or created date).
#include "QBCore/notefile/QBDocumentFile.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

struct QBSyncFileRead {
    std::shared_ptr<QBDocumentFile> document;  // fileDigest set
    bool strict = true;  // false: identity derived from the path; adoption would give it one
    std::string bytes;   // as read, for a rewrite with the digest precondition
};

namespace QBSyncFileReader {
// Throws QBSyncError::readFailed (missing, unreadable, not UTF-8).
QBSyncFileRead read(const std::filesystem::path& location, const std::filesystem::path& root);
// The same over bytes already in hand, with the file's facts as given.
QBSyncFileRead parse(const std::filesystem::path& location, const std::filesystem::path& root, std::string bytes,
                     QBInstant modifiedDate, std::int64_t size);
// The file's modification date as the index keeps it (whole milliseconds) and its size; none
// when it cannot be examined.
std::optional<std::pair<QBInstant, std::int64_t>> stat(const std::filesystem::path& location);
}  // namespace QBSyncFileReader

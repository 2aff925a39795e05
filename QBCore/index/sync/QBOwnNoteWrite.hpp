#pragma once
// The note-file writers of this process, registered as our own writes: the location is marked
// in flight for the duration (QBOwnFileWrites) and the new content's digest is recorded before
// the file can be seen (QBOwnFileContent), so the sync engine takes the resulting file event for
// an echo. Every code path that writes a note file goes through one of these.
#include "QBCore/notefile/QBDocumentFile.hpp"
#include "QBCore/platform/QBAtomicFile.hpp"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace QBOwnNoteWrite {
// QBDocumentFile::write, registered. Throws what it throws; a failed write leaves no record.
QBNoteWriteResult write(const std::filesystem::path& url, const QBFileFrontMatter& frontMatter, std::string_view body,
                        const QBNoteWriteMode& mode, const std::vector<std::string>& projectKeywords,
                        bool preserveMtime = false);
// Replaces the file with exactly these bytes (QBAtomicFile::write), registered. Returns the digest
// written. Throws QBFileError; a failed write leaves no record.
std::string replace(const std::filesystem::path& url, std::string_view bytes, const QBAtomicWriteOptions& options);
}  // namespace QBOwnNoteWrite

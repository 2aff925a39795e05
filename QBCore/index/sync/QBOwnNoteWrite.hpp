#pragma once
// The note-file writers of this process, registered as our own writes: the location is marked
// in flight for the duration (QBOwnFileWrites) and the new content's digest is recorded before
// the file can be seen (QBOwnFileContent), so the sync engine takes the resulting file event for
// an echo. Every code path that writes a note file goes through one of these.
#include "QBCore/notefile/QBDocumentFile.hpp"
#include "QBCore/platform/QBAtomicFile.hpp"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace QBOwnNoteWrite {
// QBDocumentFile::write, registered. Throws what it throws; a failed write leaves no record.
QBNoteWriteResult write(const std::filesystem::path& url, const QBFileFrontMatter& frontMatter, std::string_view body,
                        const QBNoteWriteMode& mode, const std::vector<std::string>& projectKeywords,
                        bool preserveMtime = false);
// Replaces the file with exactly these bytes (QBAtomicFile::write), registered. Returns the digest
// written. Throws QBFileError; a failed write leaves no record. `isEdit` false: only the front
// matter changed (an identity given), which is no save the save observer hears of.
std::string replace(const std::filesystem::path& url, std::string_view bytes, const QBAtomicWriteOptions& options,
                    bool isEdit = true);

// Hears of every note this process saved, once the file is in place, with the note's id, title
// and body as written: the local history keeps own saves from here. Called on the writer's
// thread; an observer that throws is logged and ignored. Process-wide; empty to stop.
using SaveObserver =
    std::function<void(const std::filesystem::path& url, const QBUUID& id, const std::string& title, std::string_view body)>;
void setSaveObserver(SaveObserver observer);
}  // namespace QBOwnNoteWrite

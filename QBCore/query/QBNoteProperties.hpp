#pragma once
// Setting and removing one user property in note files, outside the editor: the note is read,
// its front matter changed and the file replaced through QBDocumentFile::write, only while it
// still holds what was read. A file that is not UTF-8, or whose front matter does not read in
// full, is never rewritten (what could not be read would be lost).
//
// Property names match ignoring letter case, as the schema's do: setting "Status" replaces a
// note's "status" line under its existing spelling, and removing "status" removes both.
//
// These writes are not registered as this process's own: a caller that keeps an index learns of
// them as outside edits, which is what brings the note's property rows up to date.
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// A note whose properties cannot be changed: no front matter, or one that does not read. The
// message names the file.
struct QBNotePropertiesError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

namespace QBNoteProperties {

struct Change {
    std::string key;                       // the key written or removed (the note's own spelling when it had one)
    std::optional<std::string> previous;   // the value before
    std::optional<std::string> value;      // the value now; none: removed
    bool written = false;                  // false when nothing changed
};

// Reads the note, asks `valueFor` (given the current value, if any) for the new value — none
// removes the property — and writes the note when that changes it. `valueFor` may throw to
// refuse; nothing is written then. `projectKeywords` are the collection's words for "project"
// (they decide the task hashes the write keeps). Throws QBNotePropertiesError, QBSyncError
// (readFailed, writeFailed — also when the file changed since it was read), or QBFrontMatterError.
Change set(const std::filesystem::path& note, const std::string& name,
           const std::function<std::optional<std::string>(const std::optional<std::string>& current)>& valueFor,
           const std::vector<std::string>& projectKeywords);

struct CleanUp {
    std::vector<std::filesystem::path> cleaned;  // notes the property was removed from, in path order
    // Notes that have the property but were left alone, with the reason.
    std::vector<std::pair<std::filesystem::path, std::string>> skipped;
};
// Removes the property from every note file of the collection at `root` that has it (the notes
// the index covers: hidden note folders included, conflict copies not).
CleanUp removeEverywhere(const std::filesystem::path& root, const std::string& name,
                         const std::vector<std::string>& projectKeywords);

}  // namespace QBNoteProperties

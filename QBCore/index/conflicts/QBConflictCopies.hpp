#pragma once
// The conflicting copies that file-synchronisation tools leave beside the notes of a collection
// (see QBConflictCopyName), for `quillbook conflicts` and the app: found, compared with their
// note, and resolved by keeping the note, taking the copy, or merging the two line by line.
//
// Resolution never loses text. The note file is only ever replaced atomically, from bytes that
// decoded as UTF-8 and against the digest it had when it was read; the copy is not deleted but
// moved into the collection's ".trash" folder under its own name, so the sync engine still takes
// it for a copy and never indexes it as a note. When any step fails, every file is back where it
// was and the error is thrown.
#include "QBCore/index/conflicts/QBConflictManager.hpp"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace QBConflictCopies {

// Why a copy could not be found, compared or resolved; the message names the file or value and
// says that nothing was changed where that is so.
struct Error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Copy {
    // Eight hex digits of the digest of the copy's path relative to the collection: short enough
    // to type, and the same for as long as the copy stays where it is.
    std::string id;
    std::filesystem::path note;      // the note file the copy belongs to
    std::filesystem::path location;  // the copy itself
    std::optional<QBInstant> modificationDate;
    std::optional<std::string> deviceName;  // as the sync tool wrote it into the copy's name
};

struct ConflictedNote {
    std::filesystem::path note;
    std::vector<Copy> versions;  // in file-name order
};

std::string copyID(const std::filesystem::path& root, const std::filesystem::path& copy);

// Every note of the collection with unresolved copies beside it, in path order. Hidden folders
// are not searched except ".daily" and ".templates", which hold notes; ".trash" is where resolved
// copies go. A copy whose note no longer exists is left out: there is nothing to compare it with.
std::vector<ConflictedNote> list(const std::filesystem::path& root);

// The copy named by `reference`: its id, its path relative to the collection, or its file name
// when no other copy has that name. Throws Error for an unknown or ambiguous reference.
Copy find(const std::filesystem::path& root, std::string_view reference);

struct Comparison {
    // Note and copy as a pending conflict, with both diffs: mine is the note, theirs the copy.
    QBConflictManager::PendingConflict conflict;
    // A note without strict front matter (a plain markdown file, another tool's block) is
    // compared and merged as whole text, so a merge never invents front matter for it.
    bool wholeText = false;
    std::string noteBytes;
    std::string copyBytes;
    int mergeConflicts = 0;  // conflicting regions of a line merge of the two
};

// Reads both files. Throws Error naming the file when one cannot be read or is not
// valid UTF-8.
Comparison compare(const std::filesystem::path& root, const Copy& copy);

enum class Take { mine, theirs, merge };

struct Resolution {
    std::filesystem::path trashedCopy;  // where the copy went
    bool noteChanged = false;
};

// `mine` keeps the note as it is; `theirs` replaces it with the copy's bytes; `merge` writes the
// line merge of the two, with title and properties merged (mine wins where both differ). A merge
// with conflicting regions is refused unless `conflictTake` ("mine", "theirs" or "both") settles
// every one of them. In each case the copy then goes to the trash. Throws Error, with
// every file left in place, when a file cannot be read or decoded, the merge is refused, the note
// changed meanwhile, or a move or write fails.
Resolution resolve(const std::filesystem::path& root, const Copy& copy, Take take,
                   const std::optional<std::string>& conflictTake = std::nullopt);

}  // namespace QBConflictCopies

#pragma once
// Giving note files an identity of their own, touching only the lines that must change.
//
// Files here may belong to other tools as well (a folder shared with another editor, a git
// repository): a key we do not read, a foreign "id:" or a numeric "created:", the order of the
// lines and every byte of the body stay exactly as they were. Adoption inserts an "id:" line
// (and a "created:" line when no readable one exists) right after the opening "---", or a whole
// block before the text when there is none; after it the file reads with the strict reader, so
// it is never adopted twice. Reassignment rewrites the value of the one "id:" line the reader
// takes and the task ids of the task-entry line, nothing else.
//
// Our lines go first in the block: YAML readers that meet a key twice mostly keep the last one,
// so a tool that wrote its own "id:" keeps reading its own value.
//
// Pure functions on text; the engine writes the result with the digest precondition.
#include "QBCore/platform/QBClock.hpp"
#include "QBCore/platform/QBUUID.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace QBIdentityRepair {

// The text with `id` (and `created`, when the block has no readable creation instant) added.
// Nothing when the text already reads strictly (it needs no adoption).
std::optional<std::string> adopt(std::string_view text, const QBUUID& id, QBInstant created);

// The text with the note id replaced by `id` and every task id of the task entries replaced by a
// fresh one. Nothing when the text does not read strictly (adopt it instead).
std::optional<std::string> reassign(std::string_view text, const QBUUID& id);

// An identity for a file that may not be written (a read-only collection): the same relative
// path always gives the same UUID, so a rebuild finds the same notes.
QBUUID derivedID(const std::filesystem::path& relativePath);
// A task id that depends only on the note and `key` (an entry's id under a derived note identity,
// so a copy's tasks never collide with the original's; a line's words for a line no entry claims).
QBUUID derivedTaskID(const QBUUID& noteID, std::string_view key);

// "Note copy.md", "Note copy 2.md", "Note (1).md", "Note 2.md", "Note - Copy.md": names that
// file managers give to a duplicate.
bool hasCopySuffix(const std::filesystem::path& file);

struct Candidate {
    std::filesystem::path location;
    QBInstant modifiedDate{};
};
// Which of several files carrying one id keeps it: the files without a copy suffix if any, of
// those the oldest (earliest modification date), then the shorter and alphabetically first path.
std::size_t keeper(const std::vector<Candidate>& candidates);

}  // namespace QBIdentityRepair

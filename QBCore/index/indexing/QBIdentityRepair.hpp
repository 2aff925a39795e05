#pragma once
// Giving note files an identity of their own, touching only the lines that must change.
//
// Files here may belong to other tools as well (a folder shared with another editor, a git
// repository): a key we do not read, the order of the lines and every byte of the body stay
// exactly as they were. Adoption inserts an "id:" line (and a "created:" line when the block has
// none) right after the opening "---", or a whole block before the text when there is none;
// after it the file reads with the strict reader, so it is never adopted twice. Reassignment
// rewrites the value of the one "id:" line the reader takes and the task ids of the task-entry
// line, nothing else.
//
// A block that already has an "id" we cannot take (another tool's, not a UUID) or a "created" we
// cannot read (milliseconds since 1970, say) is never adopted: a second "id:" or "created:" makes
// the file unreadable to every YAML reader, and replacing the value would take the note's
// identity away from the tool that gave it. Such a note is indexed under an identity derived
// from its path, as in a collection we may not write.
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

// The block holds an "id" that is not a UUID or a "created" we cannot read: it keeps another
// tool's identity and is left alone.
bool keepsForeignIdentity(std::string_view text);

// The text with `id` (and `created`, when the block has no creation instant) added. Nothing when
// the text already reads strictly (it needs no adoption) or keeps a foreign identity.
std::optional<std::string> adopt(std::string_view text, const QBUUID& id, QBInstant created);

// The text with the note id replaced by `id` and every task id of the task entries replaced by
// one derived from `id` and the old task id (so two devices rewriting the same bytes write the
// same bytes). Nothing when the text does not read strictly (adopt it instead).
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

// Which of several files carrying one id keeps it, and what the others become. Two devices
// that synced a rename on one side and an edit on the other both see the two files at once, each
// having known a different one of them; they never talk, so the choice may depend only on what
// both see: the files' paths relative to the collection. Not the modification date (not every
// sync tool carries it, and some round it) and not which file this device knew first. The keeper
// is a file without a copy suffix if there is one, of those the shortest path, then the first in
// byte order; paths are compared in NFC so a device that stores names decomposed agrees. Every
// other file gets reassignedID(old id, its path): both devices write the same bytes, and the sync
// tool sees nothing more to send.
std::size_t keeper(const std::vector<std::filesystem::path>& relativePaths);
QBUUID reassignedID(const QBUUID& oldID, const std::filesystem::path& relativePath);

}  // namespace QBIdentityRepair

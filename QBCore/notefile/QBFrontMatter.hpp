#pragma once
// The front matter block of a note file: the strict reader, the serialiser and the tolerant
// (salvage) reader. All three are pure and may run on any thread.
//
// The serialiser writes the body in the form the reader gives back (line feeds only, no leading
// blank lines, tab indentation), and the indices it writes (folds, cursor, task lines) are moved
// to that form, so a written note reads back with the same body, the same content hash and its
// folds and task ids on the same rows.
#include "QBCore/notefile/QBFileFrontMatter.hpp"
#include "QBCore/notefile/SalvagedFields.hpp"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Front matter that cannot be written without reading back as something else (a line break in a
// value, a property key the reader would take for one of its own). The message names the value.
struct QBFrontMatterError : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

// A block in which one key appears twice. Other tools' YAML readers refuse such a file outright,
// so the note would vanish from them; nothing that holds one is ever written. `file` is empty
// when the writer was not told which file the text was for.
struct QBFrontMatterDuplicateKey : QBFrontMatterError {
    QBFrontMatterDuplicateKey(std::string key, std::filesystem::path file);
    std::string key;
    std::filesystem::path file;
};

namespace QBFrontMatter {

struct Parsed {
    QBFileFrontMatter frontMatter;
    std::string body;
};

struct Salvaged {
    SalvagedFields fields;
    std::string body;
};

// Strict reader. Throws QBSyncError::invalidFrontMatter with the file "unknown" when the text has
// no "---" block or the block lacks a parsable id or creation instant; callers substitute their
// file with QBSyncError::withURL. A leading byte-order mark is skipped.
Parsed parse(std::string_view text);

// Tolerant reader: every field that parses, nothing required. Nothing when the text does not
// open with a "---" line, and nothing when the block is never closed: without a closing line
// there is no telling front matter from body, so the whole text stays body.
std::optional<Salvaged> salvage(std::string_view text);

// The whole file text. Throws QBFrontMatterError for input that would not read back (see above),
// QBFrontMatterDuplicateKey when a property would read as a second copy of a key (a quoted
// "\"id\"" is the key id to a YAML reader). The content hash written is computed here from the
// body, whatever frontMatter.contentHash holds.
std::string serialize(const QBFileFrontMatter& frontMatter, std::string_view body);

// The keys of the block's mapping as a YAML reader sees them, in order: lines at the block's
// own indentation holding "key:" (followed by a space, a tab or the end of the line; a quoted
// key loses its quotes). Deeper lines (nested maps, lists, folded text), comments and list items
// are not keys. Empty when the text has no closed block. `value` is the rest of the line, trimmed.
struct BlockKey {
    std::string key;
    std::string value;
};
std::vector<BlockKey> blockKeys(std::string_view text);
// The first key that appears twice in the block, if any.
std::optional<std::string> duplicateKey(std::string_view text);
// The check every writer of front matter text runs last: throws QBFrontMatterDuplicateKey
// naming the key (and `file` when given) before anything is written.
void requireUniqueKeys(std::string_view text, const std::filesystem::path& file = {});

// What the reader returns for a body written after the closing delimiter: breaks as line feeds,
// leading blank lines dropped, indentation normalised.
std::string bodyAsRead(std::string_view body);
// The front matter with its row indices (folds, cursor, task entries) moved from the lines of
// `givenBody` (split at line feeds) to the lines of bodyAsRead(givenBody); rows that the reader
// drops lose their folds and entries, and a cursor on one goes to row 0.
QBFileFrontMatter withIndicesForBodyAsRead(const QBFileFrontMatter& frontMatter, std::string_view givenBody);

// "yyyy-MM-dd" of a UTC calendar day, Gregorian.
std::string formatDailyDate(std::chrono::sys_days day);
std::optional<std::chrono::sys_days> parseDailyDate(std::string_view text);

}  // namespace QBFrontMatter

#pragma once
// Line-by-line comparison and union merge of two versions of one note: "mine" (the local text)
// and "theirs" (the other version). Pure computation over strings; no state, safe on any thread.
//
// Lines are the pieces between "\n"; a final "\n" does not start another line, and a "\r" just
// before a "\n" belongs to the line break, so CRLF and LF texts compare equal line by line. The
// line diff is a shortest edit script (Myers) found in linear memory; changed lines that face
// each other are paired as replacements and carry word-level detail.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace QBLineDiff {

// `delete` is a C++ keyword, hence the trailing underscore; it reads and serialises as "delete".
enum class ChangeType { equal, insert, delete_, replace };
const char* name(ChangeType type);  // "equal", "insert", "delete", "replace"

// A span of a line's text in UTF-16 code units, the way a text view counts characters.
struct TextRange {
    std::size_t location = 0;
    std::size_t length = 0;
    friend bool operator==(const TextRange&, const TextRange&) = default;
};

struct WordChange {
    TextRange range;  // within the DiffLine's text
    ChangeType type;  // delete_ on a mine line, insert on a theirs line
    friend bool operator==(const WordChange&, const WordChange&) = default;
};

struct DiffLine {
    ChangeType type = ChangeType::equal;
    std::optional<int> myLineNumber;     // 1-based, in mine
    std::optional<int> theirLineNumber;  // 1-based, in theirs
    std::string text;                    // without its line break
    std::optional<std::vector<WordChange>> wordChanges;  // only on replace lines
    friend bool operator==(const DiffLine&, const DiffLine&) = default;
};

struct DiffSummary {
    int linesAdded = 0;
    int linesDeleted = 0;
    int linesModified = 0;  // replace pairs
    bool identical = true;
    friend bool operator==(const DiffSummary&, const DiffSummary&) = default;
};

struct DiffResult {
    std::vector<DiffLine> lines;
    DiffSummary summary;
};

// Either lines both sides accept (joined with "\n") or one numbered conflict of one line each.
struct MergeChunk {
    enum class Kind { resolved, conflict };
    Kind kind = Kind::resolved;
    std::string text;    // resolved
    int index = 0;       // conflict: 0, 1, 2... within one merge
    std::string mine;    // conflict
    std::string theirs;  // conflict

    static MergeChunk resolved(std::string text);
    static MergeChunk conflict(int index, std::string mine, std::string theirs);
    friend bool operator==(const MergeChunk&, const MergeChunk&) = default;
};

struct MergeResult {
    std::vector<MergeChunk> chunks;
};

// Splits at "\n" (dropping a "\r" that precedes it); a text ending in "\n" has no empty last
// line, so "" is one empty line, "a\n" is "a", and "a\n\n" is "a" and "".
std::vector<std::string_view> splitLines(std::string_view text);

DiffResult diffLines(std::string_view mine, std::string_view theirs);

// Word detail of one replace pair: removed tokens of `mine` (delete_) and inserted tokens of
// `theirs` (insert), in token order. A token is a run of letters, digits, "_" and "-", or any
// other single character. Lines too long to compare token by token in good time are marked
// whole instead (see kMaxWordDiffBytes, kMaxWordDiffTokens).
struct WordDiff {
    std::vector<WordChange> mine;
    std::vector<WordChange> theirs;
};
WordDiff wordDiff(std::string_view mine, std::string_view theirs);
constexpr std::size_t kMaxWordDiffBytes = 16 * 1024;
constexpr std::size_t kMaxWordDiffTokens = 2000;

// A union merge: lines only one side has are kept; each replace pair becomes a conflict.
MergeResult merge(std::string_view mine, std::string_view theirs);
int conflictCount(const MergeResult& result);
bool hasNoConflicts(const MergeResult& result);

// Joins the chunks with "\n"; at each conflict the choice for its index decides: "theirs",
// "both" (mine, then theirs) or anything else / nothing for mine. When the last line is empty
// the text gets one more "\n", so that splitting it again gives back every line.
std::string applyResolutions(const MergeResult& result, const std::map<int, std::string>& resolutions);

}  // namespace QBLineDiff

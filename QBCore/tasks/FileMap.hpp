#pragma once
// One note file's text as the task file surgeon edits it: its lines, each with the break that
// ends it, the body's first row, and the two front matter lines that carry row indices (task
// identities and folds). Built for one operation and thrown away after it.
//
// Lines are cut wherever the note reader cuts them (LF, CR LF, CR, VT, FF, NEL, LS, PS), and the
// body's rows are counted from its first non-empty line as the reader counts them, so a row index
// kept in the front matter or the index names the same line here. Every line keeps its own break
// and `joined()` gives the original bytes back unchanged, so an edit touches only what it must.
#include "QBCore/notefile/QBFileFrontMatter.hpp"
#include "QBCore/platform/QBUUID.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct FileMap {
    std::vector<std::string> lines;        // without their breaks
    std::vector<std::string> terminators;  // the break after each line ("" for a last line without one)
    int bodyStart = 0;                     // index in `lines` of body row 0
    std::vector<TaskEntry> entries;        // from the "qb-tasks:" line, in its order
    std::vector<int> foldedIndices;        // from the "qb-folded:" line
    std::optional<int> qbTasksLine;
    std::optional<int> qbFoldedLine;
    std::optional<QBUUID> noteID;          // from the "id:" line
    bool frontMatterDirty = false;

    static FileMap build(std::string_view text);

    // The file's text: the front matter's index lines rewritten when dirty (only those that were
    // there), every line followed by its own break.
    std::string joined() const;

    int bodyRowCount() const { return static_cast<int>(lines.size()) - bodyStart; }
    // The line index of body row `row`, or nullopt when there is no such row.
    std::optional<int> lineOfRow(int row) const;

    // A line inserted before body row `row` (its break is `terminator`); entries and folds of
    // that row and the rows below move down one.
    void insertRow(int row, std::string text, std::string terminator);
    // Body row `row` removed; entries and folds below move up one, those on the row go.
    void removeRow(int row);

    // The value forms the front matter lines are written in.
    static std::string entriesValue(const std::vector<TaskEntry>& entries);
    static std::string foldsValue(const std::vector<int>& folds);
    // The reader's forms: pieces that do not parse are dropped.
    static std::vector<TaskEntry> parseEntries(std::string_view value);
    static std::vector<int> parseFolds(std::string_view value);
};

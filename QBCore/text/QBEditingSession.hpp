#pragma once
// One note open in a remote editor: the document core over an in-memory buffer, driven by
// replacements and commands that arrive as values, answering with values.
//
// The remote editor holds a copy of the visible text. Every answer says how to bring that copy
// back in line with the core (`changes`, UTF-16 replacements applied in order) and which row
// descriptions changed (`rows`, a splice of the row list), so the outline logic runs only here.
// A row description is what an editor needs to draw a line: its classes, outline depth and fold
// state; rows carry no identity, so any splice that turns the old list into the new one is exact.
#include "QBCore/platform/QBMemoryTextMutator.hpp"
#include "QBCore/text/QBDocumentCore.hpp"

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A change or command the session cannot take (offsets outside the text, an unknown command).
struct QBEditingError : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

struct QBRowView {
    std::vector<std::string> classes;  // "heading", "h2", "task", "task-done", "quote", "code", "folded", …
    int depth = 0;
    bool folded = false;
    bool hasChildren = false;
    friend bool operator==(const QBRowView&, const QBRowView&) = default;
};

// Rows `from` .. `from + remove` of the old list are replaced by `insert`.
struct QBRowSplice {
    std::size_t from = 0;
    std::size_t remove = 0;
    std::vector<QBRowView> insert;
};

// Replaces UTF-16 units [from, to) of the text with `insert`.
struct QBTextChange {
    std::size_t from = 0;
    std::size_t to = 0;
    std::u16string insert;
    friend bool operator==(const QBTextChange&, const QBTextChange&) = default;
};

enum class QBEditingCommand {
    fold, unfold, foldToLevel, unfoldAll, hoist, unhoist,
    moveUp, moveDown, moveLeft, moveRight, cycleTask,
    toggleBold, toggleItalic, toggleHighlight, toggleStrike, toggleCode,
};
std::optional<QBEditingCommand> editingCommandNamed(std::string_view name);

struct QBEditingOutcome {
    std::vector<QBTextChange> changes;  // empty after a plain edit: the editor made it already
    QBRowSplice rows;
    QBTextRange selection;               // the core's selection afterwards
    std::optional<std::string> refusal;  // a command the outline rules refused, as the editor shows it
};

class QBEditingSession {
public:
    struct Opening {
        std::string body;                     // UTF-8, the note without its front matter
        std::vector<int> foldedIndices;       // full-document rows, as the front matter keeps them
        int cursorIndex = 0;                  // UTF-16 offset into the full body
        std::vector<TaskEntry> taskEntries;
        std::vector<std::string> projectKeywords;
    };
    explicit QBEditingSession(const Opening& opening);
    QBEditingSession(const QBEditingSession&) = delete;
    QBEditingSession& operator=(const QBEditingSession&) = delete;

    std::u16string_view text() const { return mutator_.text(); }
    const std::vector<QBRowView>& rows() const { return rows_; }
    // The innermost hoisted heading's line without its markers; none when nothing is hoisted.
    std::optional<std::string> hoistedTitle() const;

    // Typing: each change against the text the previous one left. All are checked before any
    // is applied, so a bad one changes nothing. Throws QBEditingError.
    QBEditingOutcome edit(const std::vector<QBTextChange>& changes);
    // `at` is the caret (the head of the selection), `anchor` its other end; `level` is for
    // foldToLevel. Throws QBEditingError for offsets outside the text.
    QBEditingOutcome command(QBEditingCommand command, std::size_t at, std::size_t anchor, int level = 0);

    // The whole note for saving (folds expanded, hoists undone) with its folds and caret.
    QBDocumentCore::SavableState savableState() { return core_.savableState(mutator_.selection().location); }
    // New text from elsewhere: the folds and hoists of matching rows are kept. The text changes
    // wholesale, so the editor takes the full text and rows again.
    void reload(std::string_view body);

    QBDocumentCore& core() { return core_; }

private:
    std::vector<QBRowView> describeRows() const;
    QBEditingOutcome finish(std::u16string before, std::vector<QBRowView> rowsBefore, std::optional<std::string> refusal);
    std::optional<std::string> shiftRows(std::size_t at, std::size_t anchor, int direction);
    std::size_t rowAt(std::size_t offset) const;

    QBMemoryTextMutator mutator_;
    QBDocumentCore core_;
    std::vector<QBRowView> rows_;
};

// The shortest single replacement that turns `before` into `after`.
QBTextChange QBTextDifference(std::u16string_view before, std::u16string_view after);
// The shortest splice that turns `before` into `after`.
QBRowSplice QBRowDifference(const std::vector<QBRowView>& before, const std::vector<QBRowView>& after);

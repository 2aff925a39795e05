#pragma once
// An in-memory editor: a UTF-16 buffer, a selection and a classic undo manager. It stands in for
// the GUI text view on the command line and in every document-core test.
//
// Undo grouping follows the run-loop model of desktop undo managers: undo closures registered
// outside an explicit group join one implicit group that stays open until endEvent() (what an
// editor's event loop does after each user command), or until undo(), redo() or a user edit closes
// it. Explicit groups nest; everything between the outermost begin and end is one step.
//
// userReplace() is the typing path: it edits the text, registers the inverse edit as its own step
// ("Typing") and reports the edit to onUserEdit so the document core can re-split its rows.
// deleteCharacters / insertText (the core's path) register nothing: the core registers its own.
#include "QBCore/platform/QBTextMutator.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QBMemoryTextMutator final : public QBTextMutator {
public:
    explicit QBMemoryTextMutator(std::u16string text = {});

    // QBTextMutator
    std::u16string_view text() const override { return text_; }
    std::size_t length() const override { return text_.size(); }
    QBTextRange selection() const override { return selection_; }
    void beginEditing() override { ++editingDepth_; }
    void endEditing() override;
    void deleteCharacters(QBTextRange range) override;
    void insertText(std::u16string_view text, std::size_t location) override;
    void setSelection(QBTextRange range) override;
    void setUndoActionName(std::string name) override;
    void registerUndo(std::function<void()> closure) override;
    bool isUndoing() const override { return undoing_; }
    bool isRedoing() const override { return redoing_; }
    void refreshDisplay(QBTextRange range) override { refreshedRanges.push_back(range); }

    // Typing: replaces `range` with `replacement` as one undoable step. Out-of-range input is
    // clamped to the text rather than trusted.
    void userReplace(QBTextRange range, std::u16string_view replacement);
    // Called after every userReplace (also when undo or redo replays one): the edited range in the
    // new text and the change in length.
    std::function<void(QBTextRange editedRange, std::ptrdiff_t changeInLength)> onUserEdit;

    void beginUndoGrouping();
    void endUndoGrouping();
    // Closes the implicit group, as an editor's event loop does after each command.
    void endEvent();

    bool canUndo() const;
    bool canRedo() const { return !redoStack_.empty(); }
    std::string undoActionName() const;
    std::string redoActionName() const { return redoStack_.empty() ? std::string() : redoStack_.back().name; }
    void undo();
    void redo();
    void removeAllActions();

    int editingDepth() const { return editingDepth_; }
    std::vector<QBTextRange> refreshedRanges;  // what the core asked to redraw, for tests

private:
    struct Group {
        std::string name;
        std::vector<std::function<void()>> closures;
    };
    void openGroupIfNeeded();
    void closeImplicitGroup();
    void replace(QBTextRange range, std::u16string_view replacement);
    void runGroup(Group group, bool asUndo);

    std::u16string text_;
    QBTextRange selection_;
    int editingDepth_ = 0;

    std::vector<Group> undoStack_;
    std::vector<Group> redoStack_;
    std::optional<Group> open_;  // the group being filled (implicit or explicit)
    int explicitDepth_ = 0;
    std::optional<std::string> pendingName_;
    bool undoing_ = false;
    bool redoing_ = false;
};

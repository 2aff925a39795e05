#pragma once
// The editor's text storage as the document core sees it. The core never owns the text: it reads
// it and edits it only through these operations, so the same core runs behind a GUI text view, the
// command line and the tests (QBMemoryTextMutator).
//
// Contract for implementers:
// - All locations and lengths are UTF-16 code units of the current text.
// - deleteCharacters / insertText change the text only; they register no undo step of their own.
//   The core registers the undo closures it needs (an "unfold" for a fold, say), so undoing one
//   command never replays the text edit twice.
// - Undo closures registered while an undo is running become redo steps, and the reverse.
#include "QBCore/platform/QBTextRange.hpp"

#include <functional>
#include <string>
#include <string_view>

class QBTextMutator {
public:
    virtual ~QBTextMutator() = default;

    virtual std::u16string_view text() const = 0;
    virtual std::size_t length() const = 0;
    virtual QBTextRange selection() const = 0;

    // Brackets a batch of edits; the editor lays out once at the outermost endEditing.
    virtual void beginEditing() = 0;
    virtual void endEditing() = 0;

    // Precondition for both: the range / location lies within the current text.
    virtual void deleteCharacters(QBTextRange range) = 0;
    virtual void insertText(std::u16string_view text, std::size_t location) = 0;
    virtual void setSelection(QBTextRange range) = 0;

    virtual void setUndoActionName(std::string name) = 0;
    virtual void registerUndo(std::function<void()> closure) = 0;
    virtual bool isUndoing() const = 0;
    virtual bool isRedoing() const = 0;
    bool isUndoingOrRedoing() const { return isUndoing() || isRedoing(); }

    // Asks the editor to redraw the row occupying `range` (its fold marker or task count changed).
    virtual void refreshDisplay(QBTextRange range) = 0;
};

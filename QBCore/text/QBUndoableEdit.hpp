#pragma once
// Applies a planned batch of replacements to the editor's text as one undo step, keeping the
// document core's rows in step. Commands that rewrite text (styles, block insertion) use it so
// that undo restores the text and the selection exactly and redo replays the same edits.
#include "QBCore/text/QBTextReplacement.hpp"

#include <string>
#include <vector>

class QBDocumentCore;

namespace QBUndoableEdit {

// `batch` is planned against the mutator's current text (any order; it is normalised). The edits
// run inside one beginEditing/endEditing pair, each reported to core.processEditing(); then the
// selection becomes `selectionAfter`. The step is named `actionName`; undoing it puts back the
// text and the selection the editor had before.
void apply(QBDocumentCore& core, std::vector<QBTextReplacement> batch, std::string actionName, QBTextRange selectionAfter);

}  // namespace QBUndoableEdit

// The style commands of the document core: plan against the current text and selection, then
// apply the plan through the text mutator as one named undo step.
#include "QBCore/text/QBDocumentCore.hpp"
#include "QBCore/text/QBTextStyleHelper.hpp"
#include "QBCore/text/QBUndoableEdit.hpp"

namespace QBTextStyleHelper {

StyleOutcome toggleStyle(QBDocumentCore& core, TextStyle style) {
    StyleEdit plan = planToggle(core, style, core.mutator.selection());
    if (plan.outcome == StyleOutcome::unchanged) return plan.outcome;
    QBUndoableEdit::apply(core, std::move(plan.replacements), toggleActionName(style), plan.selectionAfter);
    return plan.outcome;
}

StyleOutcome clearFormatting(QBDocumentCore& core) {
    StyleEdit plan = planClearFormatting(core, core.mutator.selection());
    if (plan.outcome == StyleOutcome::unchanged) return plan.outcome;
    QBUndoableEdit::apply(core, std::move(plan.replacements), std::string(clearFormattingActionName), plan.selectionAfter);
    return plan.outcome;
}

}  // namespace QBTextStyleHelper

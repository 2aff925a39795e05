#include "QBCore/text/QBUndoableEdit.hpp"

#include "QBCore/text/QBDocumentCore.hpp"

#include <memory>
#include <optional>
#include <unordered_set>
#include <stdexcept>

namespace {

struct Step {
    std::size_t location;
    std::u16string removed;
    std::u16string inserted;
};

struct Script {
    std::string name;
    std::vector<Step> steps;  // in the order they are applied: last location first
    QBTextRange selectionBefore, selectionAfter;
    // The rows' ids after the first run in each direction. Replaying an edit mints fresh ids for
    // the rows it makes; later steps (folds, moves) find their rows by id, so a replay gives
    // those rows back the ids they had.
    std::optional<std::vector<QBUUID>> idsAfter[2];
};

void restoreIDs(QBDocumentCore& core, std::optional<std::vector<QBUUID>>& recorded) {
    auto& rows = core.paragraphs;
    if (!recorded) {
        recorded.emplace();
        recorded->reserve(rows.size());
        for (const auto& row : rows) recorded->push_back(row.id);
        return;
    }
    if (recorded->size() != rows.size()) return;  // not the state the edit first left: leave ids alone
    std::unordered_set<QBUUID> known(recorded->begin(), recorded->end()), current;
    for (const auto& row : rows) current.insert(row.id);
    bool changed = false;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const QBUUID& want = (*recorded)[i];
        if (rows[i].id == want || known.count(rows[i].id) || current.count(want)) continue;
        rows[i].id = want;  // a freshly minted id, and the old one is free
        changed = true;
    }
    if (changed) core.invalidateRowIndexes();
}

void replaceAt(QBDocumentCore& core, std::size_t location, std::size_t length, const std::u16string& text) {
    QBTextMutator& m = core.mutator;
    if (length > 0) m.deleteCharacters({location, length});
    if (!text.empty()) m.insertText(text, location);
    core.processEditing({location, text.size()},
                        static_cast<std::ptrdiff_t>(text.size()) - static_cast<std::ptrdiff_t>(length));
}

// Forward replays the steps in order; backward undoes them in reverse, so each inverse edit meets
// the text exactly as its step left it.
void run(QBDocumentCore& core, std::shared_ptr<Script> script, bool forward) {
    QBTextMutator& m = core.mutator;
    m.setUndoActionName(script->name);
    m.beginEditing();
    if (forward) {
        for (const Step& s : script->steps) replaceAt(core, s.location, s.removed.size(), s.inserted);
    } else {
        for (auto it = script->steps.rbegin(); it != script->steps.rend(); ++it)
            replaceAt(core, it->location, it->inserted.size(), it->removed);
    }
    m.endEditing();
    restoreIDs(core, script->idsAfter[forward ? 1 : 0]);
    m.setSelection(forward ? script->selectionAfter : script->selectionBefore);
    QBDocumentCore* target = &core;
    m.registerUndo([target, script, forward] { run(*target, script, !forward); });
}

}  // namespace

namespace QBUndoableEdit {

void apply(QBDocumentCore& core, std::vector<QBTextReplacement> batch, std::string actionName, QBTextRange selectionAfter) {
    batch = QBTextReplacements::normalised(std::move(batch));
    auto script = std::make_shared<Script>();
    script->name = std::move(actionName);
    script->selectionBefore = core.mutator.selection();
    script->selectionAfter = selectionAfter;
    const std::u16string_view text = core.mutator.text();
    for (const auto& r : batch)  // refuse a bad plan before the text is touched
        if (r.range.end() > text.size()) throw std::out_of_range("QBUndoableEdit: range past the end of the text");
    for (auto it = batch.rbegin(); it != batch.rend(); ++it)
        script->steps.push_back({it->range.location, std::u16string(text.substr(it->range.location, it->range.length)), it->text});
    run(core, std::move(script), true);
}

}  // namespace QBUndoableEdit

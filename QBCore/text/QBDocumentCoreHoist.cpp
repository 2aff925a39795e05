// Hoisting: narrowing the buffer to one heading's section, and leaving it again.
//
// A hoist cuts the rows before and after the subtree into a HoistState on hoistStack (innermost
// last), together with the folded sections those rows own. Undo steps are matched to their
// entry by its token: an undo meant for another depth of the stack is skipped, never applied to
// the wrong hoist.
#include "QBCore/text/QBDocumentCore.hpp"

#include "QBCore/platform/QBLog.hpp"
#include "QBCore/platform/QBNotificationCenter.hpp"
#include "QBCore/text/QBDocumentCoreInternal.hpp"

#include <algorithm>

using namespace QBDocumentCoreInternal;

namespace {
constexpr const char* kHoistChanged = "com.quillbook.hoistChanged";

std::u16string joinedText(const std::vector<Paragraph>& rows) {
    std::u16string text;
    for (const auto& row : rows) text.append(storedText(row));
    return text;
}

// Moves the sections owned by `rows` from `sections` into `stash`.
void stashSections(std::vector<FoldedSection>& sections, std::vector<FoldedSection>& stash,
                   const std::vector<Paragraph>& rows) {
    std::unordered_set<QBUUID> owners;
    for (const auto& row : rows) owners.insert(row.id);
    std::vector<FoldedSection> kept;
    for (auto& s : sections) {
        if (s.id && owners.count(*s.id)) stash.push_back(std::move(s));
        else kept.push_back(std::move(s));
    }
    sections = std::move(kept);
}
}  // namespace

bool QBDocumentCore::hoist(std::size_t at) {
    const std::size_t n = paragraphs.size();
    if (at >= n) return false;
    const Paragraph& root = paragraphs[at];
    if (!root.type.isHeading() || root.tabLevel != 0) return false;
    if (paragraphs.back().range.end() != mutator.length()) return false;
    const std::size_t last = at + subtreeLength(at);
    if (hoistStack.empty() && at == 0 && last == n - 1) return false;  // nothing to cut away

    HoistState state;
    state.rootID = root.id;
    state.token = QBUUID::random();
    for (std::size_t i = 0; i < at; ++i) state.prefixParagraphs.push_back(storedRow(i));
    for (std::size_t i = last + 1; i < n; ++i) state.suffixParagraphs.push_back(storedRow(i));
    const std::size_t length = mutator.length();
    const std::size_t subtreeEnd = paragraphs[last].range.end();
    state.prefixCharCount = root.range.location;
    state.suffixCharCount = length > subtreeEnd ? length - subtreeEnd : 0;
    stashSections(foldedSections, state.stashedFoldedSections, state.prefixParagraphs);
    stashSections(foldedSections, state.stashedFoldedSections, state.suffixParagraphs);

    const QBTextRange selection = mutator.selection();
    const std::size_t prefix = state.prefixCharCount;
    if (namesSteps()) mutator.setUndoActionName("Hoist");
    mutator.beginEditing();
    if (state.suffixCharCount > 0) mutator.deleteCharacters({subtreeEnd, state.suffixCharCount});
    if (prefix > 0) mutator.deleteCharacters({0, prefix});
    mutator.endEditing();

    std::vector<Paragraph> rows;
    rows.reserve(last - at + 1);
    for (std::size_t i = at; i <= last; ++i) {
        rows.push_back(std::move(paragraphs[i]));
        rows.back().range.location -= prefix;
    }
    paragraphs = std::move(rows);
    const QBUUID token = state.token;
    hoistStack.push_back(std::move(state));
    hoistJustOccurred = true;
    afterStructureChange();
    if (selection.location >= prefix && selection.end() <= subtreeEnd)
        mutator.setSelection({selection.location - prefix, selection.length});
    else
        mutator.setSelection({0, 0});
    if (!suppressUndoRegistration) registerUnhoistUndo(token, hoistStack.size());
    QBNotificationCenter::shared().post(kHoistChanged);
    return true;
}

void QBDocumentCore::registerUnhoistUndo(QBUUID token, std::size_t depth) {
    std::weak_ptr<int> alive = undoLifetime_;
    mutator.registerUndo([this, alive, token, depth] {
        if (alive.expired()) return;
        if (hoistStack.size() != depth || hoistStack.back().token != token) {
            QB_LOG_NOTICE(kLogCategory, "hoist undo skipped — stack depth %{public}ld, expected %{public}ld",
                         static_cast<long>(hoistStack.size()), static_cast<long>(depth));
            return;
        }
        unhoist();
    });
}

std::optional<HoistExit> QBDocumentCore::unhoist() {
    if (hoistStack.empty()) return std::nullopt;
    HoistState state = std::move(hoistStack.back());
    hoistStack.pop_back();
    const QBTextRange selection = mutator.selection();
    // When the root row went away while hoisted, the caret stays where the user left it.
    lastUnhoistKeptSelection = !visibleIndexOf(state.rootID).has_value();

    const std::u16string prefixText = joinedText(state.prefixParagraphs);
    const std::u16string suffixText = joinedText(state.suffixParagraphs);
    HoistExit exit;
    exit.prefixLength = prefixText.size();
    exit.suffixLength = suffixText.size();
    const auto current = mutator.text();
    exit.addedLineBreak = !current.empty() && !endsWithNewline(current) && !suffixText.empty();
    unhoistJustOccurred = !prefixText.empty() || !suffixText.empty();

    if (!hoistUndoSuppressed && namesSteps()) mutator.setUndoActionName("Unhoist");
    mutator.beginEditing();
    if (exit.addedLineBreak) mutator.insertText(u"\n", mutator.length());
    if (!prefixText.empty()) mutator.insertText(prefixText, 0);
    if (!suffixText.empty()) mutator.insertText(suffixText, mutator.length());
    mutator.endEditing();

    const std::size_t visibleCount = paragraphs.size();
    std::vector<Paragraph> rows;
    rows.reserve(state.prefixParagraphs.size() + paragraphs.size() + state.suffixParagraphs.size());
    std::size_t location = 0;
    auto place = [&](Paragraph row, std::size_t length) {
        row.range = {location, length};
        location += length;
        rows.push_back(std::move(row));
    };
    for (const auto& row : state.prefixParagraphs) place(row, storedText(row).size());
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
        const bool last = i + 1 == paragraphs.size();
        const std::size_t rowLength = paragraphs[i].range.length + (last && exit.addedLineBreak ? 1 : 0);
        place(std::move(paragraphs[i]), rowLength);
    }
    for (const auto& row : state.suffixParagraphs) place(row, storedText(row).size());
    paragraphs = std::move(rows);
    for (auto& s : state.stashedFoldedSections) foldedSections.push_back(s);
    if (exit.addedLineBreak) {
        Paragraph& joined = paragraphs[state.prefixParagraphs.size() + visibleCount - 1];
        setStoredText(joined, mutator.text().substr(joined.range.location, joined.range.length));
    }

    exit.selection = {selection.location + exit.prefixLength, selection.length};
    afterStructureChange();
    mutator.setSelection(exit.selection);
    exit.ownStep = !hoistUndoSuppressed && !suppressUndoRegistration;
    if (exit.ownStep) {
        std::weak_ptr<int> alive = undoLifetime_;
        mutator.registerUndo([this, alive, state, added = exit.addedLineBreak] {
            if (!alive.expired()) reenterHoist(state, added);
        });
    }
    exit.state = std::move(state);
    QBNotificationCenter::shared().post(kHoistChanged);
    return exit;
}

// Undoing an unhoist: cut the same rows away again, if they are still where the hoist left them.
void QBDocumentCore::reenterHoist(HoistState state, bool removeLineBreak) {
    const std::size_t n = paragraphs.size();
    const std::size_t p = state.prefixParagraphs.size(), s = state.suffixParagraphs.size();
    const std::u16string prefixText = joinedText(state.prefixParagraphs);
    const std::u16string suffixText = joinedText(state.suffixParagraphs);
    const auto text = mutator.text();
    const std::size_t length = text.size();
    const bool enoughRows = n >= p + s;
    const std::size_t prefixFound = !enoughRows ? 0 : (p < n ? paragraphs[p].range.location : length);
    const std::size_t middleEnd = enoughRows && n - s > 0 ? paragraphs[n - s - 1].range.end() : 0;
    const std::size_t suffixFound = !enoughRows ? 0 : length - std::min(middleEnd, length);
    const bool meets = enoughRows && prefixFound == prefixText.size() && suffixFound == suffixText.size() &&
                       text.substr(0, prefixText.size()) == prefixText &&
                       text.substr(length - suffixText.size()) == suffixText;
    if (!meets) {
        QB_LOG_NOTICE(kLogCategory,
                     "hoist re-entry skipped — rows do not meet its edges: prefix %{public}ld/%{public}ld suffix "
                     "%{public}ld/%{public}ld rows %{public}ld text %{public}ld",
                     static_cast<long>(prefixFound), static_cast<long>(prefixText.size()),
                     static_cast<long>(suffixFound), static_cast<long>(suffixText.size()), static_cast<long>(n),
                     static_cast<long>(length));
        return;
    }
    state.prefixParagraphs.clear();
    state.suffixParagraphs.clear();
    for (std::size_t i = 0; i < p; ++i) state.prefixParagraphs.push_back(storedRow(i));
    for (std::size_t i = n - s; i < n; ++i) state.suffixParagraphs.push_back(storedRow(i));
    state.stashedFoldedSections.clear();
    stashSections(foldedSections, state.stashedFoldedSections, state.prefixParagraphs);
    stashSections(foldedSections, state.stashedFoldedSections, state.suffixParagraphs);
    state.prefixCharCount = prefixText.size();
    state.suffixCharCount = suffixText.size();

    const QBTextRange selection = mutator.selection();
    mutator.beginEditing();
    if (!suffixText.empty()) mutator.deleteCharacters({length - suffixText.size(), suffixText.size()});
    if (!prefixText.empty()) mutator.deleteCharacters({0, prefixText.size()});
    const bool dropBreak = removeLineBreak && endsWithNewline(mutator.text()) && n > p + s;
    if (dropBreak) mutator.deleteCharacters({mutator.length() - 1, 1});
    mutator.endEditing();

    std::vector<Paragraph> rows;
    for (std::size_t i = p; i < n - s; ++i) {
        rows.push_back(std::move(paragraphs[i]));
        rows.back().range.location -= prefixText.size();
    }
    if (dropBreak) {
        Paragraph& last = rows.back();
        --last.range.length;
        setStoredText(last, mutator.text().substr(last.range.location, last.range.length));
    }
    paragraphs = std::move(rows);
    const QBUUID token = state.token;
    hoistStack.push_back(std::move(state));
    hoistJustOccurred = true;
    afterStructureChange();
    const std::size_t shown = mutator.length();
    if (selection.location >= prefixText.size() && selection.location - prefixText.size() <= shown)
        mutator.setSelection({selection.location - prefixText.size(), selection.length});
    else
        mutator.setSelection({0, 0});
    if (!suppressUndoRegistration) registerUnhoistUndo(token, hoistStack.size());
    QBNotificationCenter::shared().post(kHoistChanged);
}

// The bulk fold commands and "Show Row".
//
// A bulk command is one undo step however many rows it folds. Its undo restores a snapshot of
// the fold state taken before the command (rows, sections, the visible text and the selection),
// and its redo the snapshot taken after. Snapshots keep row identities exact, which re-running
// folds by rule could not promise for every nesting. A restore only runs while the visible text
// is the one the step left behind; anything else means the history no longer meets the text, and
// the step is skipped (logged) rather than applied to text it was not made for.
#include "QBCore/text/QBDocumentCore.hpp"

#include "QBCore/platform/QBLog.hpp"
#include "QBCore/text/QBDocumentCoreInternal.hpp"

#include <algorithm>

using namespace QBDocumentCoreInternal;

struct QBDocumentCore::FoldSnapshot {
    std::vector<Paragraph> paragraphs;
    std::vector<FoldedSection> sections;
    std::unordered_map<QBUUID, std::size_t> nestedSizes;
    std::unordered_set<QBUUID> addedTerminators;
    std::u16string text;
    QBTextRange selection;
    std::size_t hoistDepth = 0;
};

std::shared_ptr<QBDocumentCore::FoldSnapshot> QBDocumentCore::foldSnapshot() const {
    auto s = std::make_shared<FoldSnapshot>();
    s->paragraphs = paragraphs;
    s->sections = foldedSections;
    s->nestedSizes = nestedFoldSizes_;
    s->addedTerminators = addedTerminators_;
    s->text.assign(mutator.text());
    s->selection = mutator.selection();
    s->hoistDepth = hoistStack.size();
    return s;
}

namespace {
bool sameFlags(const std::vector<Paragraph>& a, const std::vector<Paragraph>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].id != b[i].id || a[i].childrenAreFolded != b[i].childrenAreFolded) return false;
    return true;
}
}  // namespace

// The visible text alone does not show every change: refolding an already folded row
// completely changes only the folds inside it.
bool QBDocumentCore::sameFoldState(const FoldSnapshot& a, const FoldSnapshot& b) {
    if (a.text != b.text || a.sections.size() != b.sections.size() || !sameFlags(a.paragraphs, b.paragraphs))
        return false;
    for (std::size_t i = 0; i < a.sections.size(); ++i)
        if (a.sections[i].id != b.sections[i].id || !sameFlags(a.sections[i].paragraphs, b.sections[i].paragraphs))
            return false;
    return true;
}

void QBDocumentCore::bulkFoldCommand(const char* actionName, const std::function<void()>& body) {
    if (mutator.isUndoingOrRedoing() || suppressUndoRegistration) {
        body();
        return;
    }
    auto before = foldSnapshot();
    body();
    auto after = foldSnapshot();
    if (sameFoldState(*before, *after)) return;  // nothing folded or unfolded: no step
    mutator.setUndoActionName(actionName);
    registerSnapshotUndo(std::move(before), std::move(after));
}

void QBDocumentCore::registerSnapshotUndo(std::shared_ptr<FoldSnapshot> target, std::shared_ptr<FoldSnapshot> other) {
    std::weak_ptr<int> alive = undoLifetime_;
    mutator.registerUndo([this, alive, target, other] {
        if (alive.expired()) return;
        if (mutator.text() != other->text || hoistStack.size() != other->hoistDepth) {
            QB_LOG_NOTICE(kLogCategory, "fold snapshot skipped — text length %{public}ld, expected %{public}ld",
                         static_cast<long>(mutator.length()), static_cast<long>(other->text.size()));
            return;
        }
        restoreSnapshot(*target, *other);
        registerSnapshotUndo(other, target);  // the opposite step
    });
}

void QBDocumentCore::restoreSnapshot(const FoldSnapshot& target, const FoldSnapshot& current) {
    // Replace only the span where the two visible texts differ.
    const std::u16string_view now = current.text, want = target.text;
    std::size_t prefix = 0;
    while (prefix < now.size() && prefix < want.size() && now[prefix] == want[prefix]) ++prefix;
    std::size_t suffix = 0;
    while (suffix < now.size() - prefix && suffix < want.size() - prefix &&
           now[now.size() - 1 - suffix] == want[want.size() - 1 - suffix])
        ++suffix;
    mutator.beginEditing();
    if (now.size() - prefix - suffix > 0) mutator.deleteCharacters({prefix, now.size() - prefix - suffix});
    if (want.size() - prefix - suffix > 0) mutator.insertText(want.substr(prefix, want.size() - prefix - suffix), prefix);
    mutator.endEditing();
    paragraphs = target.paragraphs;
    foldedSections = target.sections;
    nestedFoldSizes_ = target.nestedSizes;
    addedTerminators_ = target.addedTerminators;
    afterStructureChange();
    mutator.setSelection(target.selection);
    if (want.size() < now.size()) foldJustOccurred = true;
    else unfoldJustOccurred = true;
}

// ---- The commands ----

namespace {
bool isHeadingOfLevel(const Paragraph& p, int level) { return p.type.isHeading() && p.type.headingLevel() == level; }
constexpr int kUnfoldAllPasses = 100;
}  // namespace

void QBDocumentCore::foldAll() {
    bulkFoldCommand("Fold All", [this] { foldWalk([](std::size_t, const Paragraph&) { return true; }); });
}

void QBDocumentCore::foldHeadings(int level) {
    bulkFoldCommand("Fold Headings", [this, level] {
        foldWalk([level](std::size_t, const Paragraph& p) { return isHeadingOfLevel(p, level); });
    });
}

void QBDocumentCore::foldToLevel(int level) {
    level = std::clamp(level, 1, 6);
    bulkFoldCommand("Fold to Level", [this, level] {
        for (int pass = 0; pass < kUnfoldAllPasses; ++pass) {
            if (paragraphs.empty()) break;
            const std::size_t before = paragraphs.size();
            unfoldPass(0, paragraphs.size() - 1, [](const Paragraph&) { return true; }, true);
            if (paragraphs.size() == before) break;
        }
        afterStructureChange();
        foldWalk([level](std::size_t, const Paragraph& p) {
            return p.type.isHeading() && p.type.headingLevel() >= level;
        });
    });
}

void QBDocumentCore::unfoldHeadings(int level) {
    bulkFoldCommand("Unfold Headings", [this, level] {
        if (paragraphs.empty()) return;
        unfoldPass(0, paragraphs.size() - 1, [level](const Paragraph& p) { return isHeadingOfLevel(p, level); });
        afterStructureChange();
    });
}

void QBDocumentCore::unfoldAll() {
    bulkFoldCommand("Unfold All", [this] {
        for (int pass = 0; pass < kUnfoldAllPasses; ++pass) {
            if (paragraphs.empty()) break;
            const std::size_t before = paragraphs.size();
            unfoldPass(0, paragraphs.size() - 1, [](const Paragraph&) { return true; }, true);
            if (paragraphs.size() == before) break;  // no row with a section is folded any more
        }
        afterStructureChange();
    });
}

void QBDocumentCore::foldCompletely(std::size_t caretLocation) {
    if (paragraphs.empty()) return;
    const std::size_t caretRow = rowIndexAt(caretLocation);
    std::optional<std::size_t> target;
    const Paragraph& at = paragraphs[caretRow];
    if (at.childrenAreFolded || (at.hasChildren && subtreeLength(caretRow) > 0)) {
        target = caretRow;
    } else {
        // The nearest open row above whose subtree reaches the caret's row.
        for (std::size_t j = caretRow; j-- > 0;) {
            const Paragraph& p = paragraphs[j];
            if (p.hasChildren && !p.childrenAreFolded && j + subtreeLength(j) >= caretRow) {
                target = j;
                break;
            }
        }
    }
    if (!target) return;
    const std::size_t root = *target;
    bulkFoldCommand("Fold Completely", [this, root] {
        if (paragraphs[root].childrenAreFolded) {
            unfoldPass(root, root, [](const Paragraph&) { return true; }, true);
            afterStructureChange();
        }
        const std::size_t last = root + subtreeLength(root);
        foldWalk([root, last](std::size_t k, const Paragraph&) { return k >= root && k <= last; });
    });
}

void QBDocumentCore::unfoldCompletely(std::size_t caretLocation) {
    if (paragraphs.empty()) return;
    const std::size_t root = rowIndexAt(caretLocation);
    bulkFoldCommand("Unfold Completely", [this, root] {
        if (paragraphs[root].childrenAreFolded) unfoldPass(root, root, [](const Paragraph&) { return true; }, true);
        afterStructureChange();
        std::size_t last = root + subtreeLength(root);
        for (int pass = 0; pass < kUnfoldAllPasses; ++pass) {
            const std::size_t before = paragraphs.size();
            last = unfoldPass(root, last, [](const Paragraph&) { return true; }, true);
            if (paragraphs.size() == before) break;
        }
        afterStructureChange();
    });
}

std::optional<std::size_t> QBDocumentCore::showRow(QBUUID id) {
    if (auto index = visibleIndexOf(id)) return index;
    auto holds = [&](const std::vector<Paragraph>& rows) {
        return std::any_of(rows.begin(), rows.end(), [&](const Paragraph& p) { return p.id == id; });
    };
    auto inSections = [&](const std::vector<FoldedSection>& sections) -> const FoldedSection* {
        for (const auto& s : sections)
            if (holds(s.paragraphs)) return &s;
        return nullptr;
    };
    bool known = inSections(foldedSections) != nullptr;
    for (const auto& h : hoistStack)
        known = known || holds(h.prefixParagraphs) || holds(h.suffixParagraphs) || inSections(h.stashedFoldedSections);
    if (!known) return std::nullopt;

    const bool named = !suppressUndoRegistration && !mutator.isUndoingOrRedoing();
    if (named) mutator.setUndoActionName("Show Row");
    for (int guard = 0; guard < 100 && !hoistStack.empty(); ++guard) {
        if (visibleIndexOf(id) || inSections(foldedSections)) break;
        unhoist();
    }
    // Unfolding the outermost fold rebuilds the nested ones; repeat until the row shows.
    for (int guard = 0; guard < 1000; ++guard) {
        if (visibleIndexOf(id)) break;
        const FoldedSection* section = inSections(foldedSections);
        if (!section || !section->id) break;
        auto owner = visibleIndexOf(*section->id);
        if (!owner) break;
        unfold(*owner);
    }
    if (named) mutator.setUndoActionName("Show Row");
    return visibleIndexOf(id);
}

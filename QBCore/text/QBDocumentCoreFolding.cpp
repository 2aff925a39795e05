// Folding one row and the passes the bulk commands are made of.
//
// Hidden rows live in FoldedSections, flat: a nested folded row is followed by its own hidden
// rows and its section is dissolved (nestedFoldSizes_ remembers how many rows are its own).
// Unfolding takes such a row's rows back out into a new section, so nested folds survive their
// parent's fold and unfold.
//
// The passes rebuild the row array in one sweep and edit the buffer in one begin/end pair, so
// folding or unfolding a whole long note stays linear in its rows.
#include "QBCore/text/QBDocumentCore.hpp"

#include "QBCore/platform/QBClock.hpp"
#include "QBCore/platform/QBLog.hpp"
#include "QBCore/platform/QBUnicode.hpp"
#include "QBCore/text/QBDocumentCoreInternal.hpp"
#include "QBCore/text/QBFoldRun.hpp"

#include <algorithm>
#include <chrono>

using namespace QBDocumentCoreInternal;

// ---- Shared helpers ----

std::optional<std::size_t> QBDocumentCore::visibleIndexOf(const QBUUID& id) const {
    for (std::size_t i = 0; i < paragraphs.size(); ++i)
        if (paragraphs[i].id == id) return i;
    return std::nullopt;
}

std::size_t QBDocumentCore::rowIndexAt(std::size_t location) const {
    if (paragraphs.empty()) return 0;
    auto it = std::upper_bound(paragraphs.begin(), paragraphs.end(), location,
                               [](std::size_t pos, const Paragraph& p) { return pos < p.range.location; });
    return it == paragraphs.begin() ? 0 : static_cast<std::size_t>(it - paragraphs.begin()) - 1;
}

Paragraph QBDocumentCore::storedRow(std::size_t index) const {
    Paragraph row = paragraphs[index];
    setStoredText(row, rowText(index));
    return row;
}

std::size_t QBDocumentCore::subtreeLength(std::size_t index) const {
    const std::size_t n = paragraphs.size();
    if (index + 1 >= n) return 0;
    return foldRunLength(paragraphs[index], n - index - 1,
                         [&](std::size_t k) -> const Paragraph& { return paragraphs[index + 1 + k]; });
}

void QBDocumentCore::afterStructureChange() {
    invalidateRowIndexes();
    if (paragraphs.empty()) updateChildTaskCounts();
    else reclassify(0, 0);  // invalid indexes make the passes cover the whole document
}

namespace {
double secondsNow() {
    return std::chrono::duration<double>(QBNow().time_since_epoch()).count();
}
}  // namespace

// ---- One row ----

std::size_t QBDocumentCore::fold(std::size_t at) {
    const std::size_t n = paragraphs.size();
    if (at + 1 >= n) return 0;
    if (!paragraphs[at].hasChildren || paragraphs[at].childrenAreFolded) return 0;
    if (paragraphs.back().range.end() != mutator.length()) return 0;  // rows out of step with the text
    const std::size_t count = subtreeLength(at);
    if (count == 0) return 0;

    const QBUUID ownerID = paragraphs[at].id;
    FoldedSection section;
    section.id = ownerID;
    const std::size_t cutStart = paragraphs[at + 1].range.location;
    const std::size_t cutEnd = paragraphs[at + count].range.end();
    for (std::size_t k = at + 1; k <= at + count; ++k) {
        Paragraph row = storedRow(k);
        section.characters += row.range.length;
        const bool nested = row.childrenAreFolded;
        const QBUUID id = row.id;
        section.paragraphs.push_back(std::move(row));
        if (!nested) continue;
        auto it = std::find_if(foldedSections.begin(), foldedSections.end(),
                               [&](const FoldedSection& s) { return s.id == id; });
        if (it == foldedSections.end()) continue;
        nestedFoldSizes_[id] = it->paragraphs.size();
        section.characters += it->characters;
        for (auto& h : it->paragraphs) section.paragraphs.push_back(std::move(h));
        foldedSections.erase(it);
    }
    if (addTerminatorIfMissing(section)) addedTerminators_.insert(section.paragraphs.back().id);

    paragraphs.erase(paragraphs.begin() + static_cast<std::ptrdiff_t>(at + 1),
                     paragraphs.begin() + static_cast<std::ptrdiff_t>(at + count + 1));
    const std::size_t cut = cutEnd - cutStart;
    for (std::size_t k = at + 1; k < paragraphs.size(); ++k) paragraphs[k].range.location -= cut;
    paragraphs[at].childrenAreFolded = true;
    foldedSections.push_back(std::move(section));

    if (namesSteps()) mutator.setUndoActionName("Fold");
    mutator.beginEditing();
    mutator.deleteCharacters({cutStart, cut});
    mutator.endEditing();

    foldJustOccurred = true;
    lastFoldTime = secondsNow();
    afterStructureChange();
    mutator.refreshDisplay(paragraphs[at].range);
    if (!suppressUndoRegistration) {
        std::weak_ptr<int> alive = undoLifetime_;
        mutator.registerUndo([this, alive, ownerID] {
            if (alive.expired()) return;
            if (auto index = visibleIndexOf(ownerID)) unfold(*index);
        });
    }
    return count;
}

void QBDocumentCore::unfold(std::size_t to) {
    const std::size_t n = paragraphs.size();
    if (to >= n) {
        QB_LOG_NOTICE(kLogCategory, "unfold(to:) out-of-bounds — to=%{public}ld paragraphs.count=%{public}ld",
                     static_cast<long>(to), static_cast<long>(n));
        return;
    }
    const Paragraph& owner = paragraphs[to];
    if (owner.range.end() > mutator.length()) {
        QB_LOG_NOTICE(kLogCategory, "unfold(to:) stale range — paragraph[%{public}ld] range=%{public}s docLen=%{public}ld",
                     static_cast<long>(to), rangeText(owner.range).c_str(), static_cast<long>(mutator.length()));
        return;
    }
    const bool hasSection = std::any_of(foldedSections.begin(), foldedSections.end(),
                                        [&](const FoldedSection& s) { return s.id == owner.id; });
    if (!hasSection) {
        QB_LOG_NOTICE(kLogCategory,
                     "unfold(to:) no FoldedSection — paragraph[%{public}ld] (id %{public}s) has "
                     "childrenAreFolded=%{bool,public}d but no matching foldedSection",
                     static_cast<long>(to), owner.id.string().c_str(), owner.childrenAreFolded ? 1 : 0);
        return;
    }
    if (namesSteps()) mutator.setUndoActionName("Unfold");
    const QBUUID ownerID = owner.id;
    paragraphs[to].childrenAreFolded = true;  // the pass expands folded rows only
    unfoldPass(to, to, [](const Paragraph&) { return true; });
    afterStructureChange();
    if (auto index = visibleIndexOf(ownerID)) mutator.refreshDisplay(paragraphs[*index].range);
    if (!suppressUndoRegistration) {
        std::weak_ptr<int> alive = undoLifetime_;
        mutator.registerUndo([this, alive, ownerID] {
            if (alive.expired()) return;
            if (auto index = visibleIndexOf(ownerID)) fold(*index);
        });
    }
}

// ---- Passes ----

// Splits a flat section back into rows to show and the nested sections they own.
std::vector<Paragraph> QBDocumentCore::takeNested(std::vector<Paragraph> flat, std::vector<FoldedSection>& rebuilt) {
    std::vector<Paragraph> shown;
    shown.reserve(flat.size());
    for (std::size_t k = 0; k < flat.size();) {
        Paragraph row = std::move(flat[k]);
        ++k;
        if (row.childrenAreFolded) {
            std::size_t size;
            if (auto it = nestedFoldSizes_.find(row.id); it != nestedFoldSizes_.end()) {
                size = std::min(it->second, flat.size() - k);
                nestedFoldSizes_.erase(it);
            } else {
                size = foldRunLength(row, flat.size() - k, [&](std::size_t j) -> const Paragraph& { return flat[k + j]; });
            }
            if (size > 0) {
                FoldedSection section;
                section.id = row.id;
                for (std::size_t j = 0; j < size; ++j) {
                    section.characters += storedText(flat[k + j]).size();
                    section.paragraphs.push_back(std::move(flat[k + j]));
                }
                k += size;
                rebuilt.push_back(std::move(section));
            } else {
                row.childrenAreFolded = false;  // nothing of its own was left in the section
            }
        }
        shown.push_back(std::move(row));
    }
    return shown;
}

// Expands every visible folded row in [first, last] that has a section and that `shouldUnfold`
// accepts: one level (nested folds come back as sections of their own), or `completely` (the
// flat section is shown as it is, every fold inside it open — one pass, one insertion per row).
// Returns where `last` is afterwards. The caller re-runs the passes.
std::size_t QBDocumentCore::unfoldPass(std::size_t first, std::size_t last,
                                       const std::function<bool(const Paragraph&)>& shouldUnfold, bool completely) {
    const std::size_t n = paragraphs.size();
    if (n == 0 || first >= n) return last;
    std::unordered_map<QBUUID, std::size_t> sectionAt;
    for (std::size_t s = 0; s < foldedSections.size(); ++s)
        if (foldedSections[s].id) sectionAt.emplace(*foldedSections[s].id, s);

    const auto text = mutator.text();
    const std::size_t textLength = text.size();
    struct Insert {
        std::size_t location;
        std::u16string text;
    };
    std::vector<Insert> inserts;
    std::vector<std::size_t> lengths;  // UTF-16 length of each row of the new array
    std::vector<Paragraph> rows;
    std::vector<Paragraph> reinserted;
    std::vector<FoldedSection> rebuilt;
    std::vector<bool> emptied(foldedSections.size(), false);
    std::size_t newLast = last;
    std::size_t hiddenRows = 0;
    bool any = false;
    for (std::size_t i = first; i <= std::min(last, n - 1); ++i) {
        if (!paragraphs[i].childrenAreFolded) continue;
        auto found = sectionAt.find(paragraphs[i].id);
        if (found == sectionAt.end() || !shouldUnfold(paragraphs[i])) continue;
        any = true;
        hiddenRows += foldedSections[found->second].paragraphs.size();
    }
    if (!any) return last;
    rows.reserve(n + hiddenRows);
    lengths.reserve(n + hiddenRows);

    for (std::size_t i = 0; i < n; ++i) {
        const bool candidate = i >= first && i <= last && paragraphs[i].childrenAreFolded;
        auto found = candidate ? sectionAt.find(paragraphs[i].id) : sectionAt.end();
        const bool expand = found != sectionAt.end() && shouldUnfold(paragraphs[i]);
        const QBTextRange range = paragraphs[i].range;
        rows.push_back(std::move(paragraphs[i]));
        lengths.push_back(range.length);
        if (!expand) continue;

        Paragraph& owner = rows.back();
        owner.childrenAreFolded = false;
        FoldedSection& section = foldedSections[found->second];
        emptied[found->second] = true;
        std::vector<Paragraph> shown;
        if (completely) {
            shown = std::move(section.paragraphs);
            for (std::size_t k = 0; k < shown.size(); ++k) {
                Paragraph& row = shown[k];
                if (row.childrenAreFolded) nestedFoldSizes_.erase(row.id);
                row.childrenAreFolded = false;
                if (k + 1 < shown.size()) addedTerminators_.erase(row.id);  // followed by text now: a real terminator
            }
        } else {
            shown = takeNested(std::move(section.paragraphs), rebuilt);
        }

        Insert insert{range.end(), {}};
        if (!endsWithNewline(text.substr(range.location, range.length))) {
            // The owner lost its terminator while folded: its rows still start on a line of their own.
            insert.text.push_back(u'\n');
            ++lengths.back();
            setStoredText(owner, std::u16string(text.substr(range.location, range.length)) + u"\n");
        }
        const bool atEnd = range.end() == textLength;
        if (!shown.empty()) {
            Paragraph& tail = shown.back();
            if (addedTerminators_.erase(tail.id) && atEnd) removeTerminator(tail);
        }
        for (auto& row : shown) {
            row.tag = "Editor";
            const auto stored = storedText(row);
            insert.text.append(stored);
            lengths.push_back(stored.size());
            if (!completely) reinserted.push_back(row);
            rows.push_back(std::move(row));
        }
        if (i <= last) newLast += shown.size();
        if (!insert.text.empty()) inserts.push_back(std::move(insert));
    }

    std::vector<FoldedSection> kept;
    kept.reserve(foldedSections.size() + rebuilt.size());
    for (std::size_t s = 0; s < foldedSections.size(); ++s)
        if (!emptied[s]) kept.push_back(std::move(foldedSections[s]));
    for (auto& s : rebuilt) kept.push_back(std::move(s));
    foldedSections = std::move(kept);

    // Ascending: each insertion only moves the still-unexpanded text after it.
    mutator.beginEditing();
    std::size_t shift = 0;
    for (const auto& insert : inserts) {
        mutator.insertText(insert.text, insert.location + shift);
        shift += insert.text.size();
    }
    mutator.endEditing();

    std::size_t location = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i].range = {location, lengths[i]};
        location += lengths[i];
    }
    paragraphs = std::move(rows);
    if (!inserts.empty()) {
        // A complete unfold shows a whole subtree or note: the renderer redraws it all rather
        // than being handed every row again.
        if (completely) newParagraphs.reset();
        else newParagraphs = std::move(reinserted);
        unfoldJustOccurred = true;
    }
    return newLast;
}

// Folds, bottom-up, every visible row that can fold and that `shouldFold` accepts (given its
// index and row), as if each were folded with fold(at:) from the last row to the first: deeper
// folds are made first and flattened into the shallower ones. One buffer edit in all.
void QBDocumentCore::foldWalk(const std::function<bool(std::size_t, const Paragraph&)>& shouldFold) {
    const std::size_t n = paragraphs.size();
    if (n < 2 || paragraphs.back().range.end() != mutator.length()) return;

    // The rows still visible after the current one, nearest last; a fold takes its run off the end.
    std::vector<std::size_t> tail;
    tail.reserve(n);
    std::vector<std::size_t> hidden;  // each walked row's own hidden rows, in document order
    std::vector<std::pair<std::size_t, std::size_t>> direct(n, {0, 0});
    std::vector<char> walked(n, 0);
    bool any = false;
    for (std::size_t k = n; k-- > 0;) {
        const Paragraph& p = paragraphs[k];
        if (!tail.empty() && p.hasChildren && !p.childrenAreFolded && shouldFold(k, p)) {
            const std::size_t available = tail.size();
            const std::size_t count = foldRunLength(
                p, available, [&](std::size_t j) -> const Paragraph& { return paragraphs[tail[available - 1 - j]]; });
            if (count > 0) {
                const std::size_t begin = hidden.size();
                for (std::size_t j = 0; j < count; ++j) {
                    hidden.push_back(tail.back());
                    tail.pop_back();
                }
                direct[k] = {begin, hidden.size()};
                walked[k] = 1;
                any = true;
            }
        }
        tail.push_back(k);
    }
    if (!any) return;

    std::unordered_map<QBUUID, std::size_t> sectionAt;
    for (std::size_t s = 0; s < foldedSections.size(); ++s)
        if (foldedSections[s].id) sectionAt.emplace(*foldedSections[s].id, s);
    std::vector<bool> absorbed(foldedSections.size(), false);

    const auto text = mutator.text();
    const std::size_t textLength = text.size();
    std::vector<std::size_t> visible(tail.rbegin(), tail.rend());
    std::vector<QBTextRange> cuts;
    for (std::size_t v = 0; v < visible.size(); ++v) {
        const std::size_t row = visible[v];
        if (!walked[row]) continue;
        const std::size_t from = paragraphs[row].range.end();
        const std::size_t to = v + 1 < visible.size() ? paragraphs[visible[v + 1]].range.location : textLength;
        cuts.push_back({from, to - from});
    }

    auto take = [&](std::size_t i) {
        Paragraph row = std::move(paragraphs[i]);
        setStoredText(row, text.substr(row.range.location, row.range.length));
        if (walked[i]) row.childrenAreFolded = true;
        return row;
    };
    // Appends row h and everything it hides, flattening nested folds.
    std::function<void(std::size_t, FoldedSection&)> append = [&](std::size_t h, FoldedSection& section) {
        const bool wasFolded = paragraphs[h].childrenAreFolded;
        const QBUUID id = paragraphs[h].id;
        section.characters += paragraphs[h].range.length;
        section.paragraphs.push_back(take(h));
        const std::size_t before = section.paragraphs.size();
        if (walked[h]) {
            for (std::size_t j = direct[h].first; j < direct[h].second; ++j) append(hidden[j], section);
        } else if (wasFolded) {
            auto it = sectionAt.find(id);
            if (it == sectionAt.end()) return;
            FoldedSection& own = foldedSections[it->second];
            absorbed[it->second] = true;
            section.characters += own.characters;
            for (auto& r : own.paragraphs) section.paragraphs.push_back(std::move(r));
        } else {
            return;
        }
        nestedFoldSizes_[id] = section.paragraphs.size() - before;
    };

    std::vector<FoldedSection> created;
    std::vector<Paragraph> rows;
    rows.reserve(visible.size());
    std::vector<std::size_t> owners;
    for (std::size_t row : visible) {
        if (walked[row]) {
            FoldedSection section;
            section.id = paragraphs[row].id;
            for (std::size_t j = direct[row].first; j < direct[row].second; ++j) append(hidden[j], section);
            if (addTerminatorIfMissing(section)) addedTerminators_.insert(section.paragraphs.back().id);
            created.push_back(std::move(section));
            owners.push_back(rows.size());
        }
        rows.push_back(take(row));
    }

    std::vector<FoldedSection> kept;
    kept.reserve(foldedSections.size() + created.size());
    for (std::size_t s = 0; s < foldedSections.size(); ++s)
        if (!absorbed[s]) kept.push_back(std::move(foldedSections[s]));
    for (auto& s : created) kept.push_back(std::move(s));
    foldedSections = std::move(kept);

    // Descending: each deletion only moves the visible text after it.
    mutator.beginEditing();
    for (auto it = cuts.rbegin(); it != cuts.rend(); ++it) mutator.deleteCharacters(*it);
    mutator.endEditing();

    std::size_t location = 0;
    for (auto& row : rows) {
        row.range.location = location;
        location += row.range.length;
    }
    paragraphs = std::move(rows);
    foldJustOccurred = true;
    lastFoldTime = secondsNow();
    afterStructureChange();
    for (std::size_t o : owners) mutator.refreshDisplay(paragraphs[o].range);
}

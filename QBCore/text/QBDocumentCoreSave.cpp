// The whole note behind the visible buffer: saving it, putting folds back after a load, carrying
// folds and hoists across new text, and the fold integrity check.
#include "QBCore/text/QBDocumentCore.hpp"

#include "QBCore/notefile/QBTaskEntries.hpp"
#include "QBCore/platform/QBLog.hpp"
#include "QBCore/platform/QBUnicode.hpp"
#include "QBCore/text/QBDocumentCoreInternal.hpp"

#include <algorithm>
#include <climits>
#include <set>

using namespace QBDocumentCoreInternal;

namespace {
constexpr std::size_t npos = static_cast<std::size_t>(-1);

std::unordered_map<QBUUID, const FoldedSection*> sectionPool(const std::vector<FoldedSection>& sections,
                                                             const std::vector<HoistState>& stack) {
    std::unordered_map<QBUUID, const FoldedSection*> pool;
    for (const auto& s : sections)
        if (s.id) pool.emplace(*s.id, &s);
    for (const auto& h : stack)
        for (const auto& s : h.stashedFoldedSections)
            if (s.id) pool.emplace(*s.id, &s);
    return pool;
}

std::u16string_view lineOf(std::u16string_view text) {
    while (!text.empty() && QBUnicode::isNewline(static_cast<char32_t>(text.back()))) text.remove_suffix(1);
    return text;
}
}  // namespace

std::vector<QBDocumentCore::FullRow> QBDocumentCore::fullDocumentRows(std::size_t* visibleStart) const {
    const auto pool = sectionPool(foldedSections, hoistStack);
    std::unordered_set<const FoldedSection*> used;
    std::vector<FullRow> rows;
    auto emit = [&](const Paragraph& row, std::u16string_view text, std::size_t visible) {
        auto it = row.childrenAreFolded ? pool.find(row.id) : pool.end();
        const bool hasSection = it != pool.end() && !used.count(it->second);
        rows.push_back({&row, text, visible, npos, hasSection});
        if (!hasSection) return;
        used.insert(it->second);
        for (const auto& h : it->second->paragraphs) rows.push_back({&h, storedText(h), npos, visible, false});
    };
    for (const auto& h : hoistStack)
        for (const auto& row : h.prefixParagraphs) emit(row, storedText(row), npos);
    if (visibleStart) *visibleStart = rows.size();
    for (std::size_t i = 0; i < paragraphs.size(); ++i) emit(paragraphs[i], rowText(i), i);
    for (auto h = hoistStack.rbegin(); h != hoistStack.rend(); ++h)
        for (const auto& row : h->suffixParagraphs) emit(row, storedText(row), npos);
    auto orphans = [&](const std::vector<FoldedSection>& sections) {
        for (const auto& s : sections)
            if (!used.count(&s))
                for (const auto& h : s.paragraphs) rows.push_back({&h, storedText(h), npos, npos, false});
    };
    orphans(foldedSections);
    for (const auto& h : hoistStack) orphans(h.stashedFoldedSections);
    return rows;
}

namespace {
// Joins rows into text; a row without terminator that is not last gets one, and a terminator a
// fold added comes off again when its row ends the note.
template <class Rows, class IsAdded>
std::u16string joinRows(const Rows& rows, IsAdded&& isAdded) {
    std::u16string text;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        text.append(rows[i].text);
        const bool last = i + 1 == rows.size();
        if (!last && !endsWithNewline(rows[i].text)) text.push_back(u'\n');
        if (last && rows[i].visible == npos && isAdded(rows[i].row->id) && !text.empty() && text.back() == u'\n')
            text.pop_back();
    }
    return text;
}
}  // namespace

std::u16string QBDocumentCore::fullText() const {
    return joinRows(fullDocumentRows(), [&](const QBUUID& id) { return addedTerminators_.count(id) > 0; });
}

QBDocumentCore::SavableState QBDocumentCore::savableState(std::size_t cursor) {
    checkFoldIntegrity("savableState");
    std::size_t visibleStart = 0;
    const auto rows = fullDocumentRows(&visibleStart);
    SavableState state;
    const std::u16string body =
        joinRows(rows, [&](const QBUUID& id) { return addedTerminators_.count(id) > 0; });
    state.body = QBUnicode::toUTF8(body);

    // The caret in whole-note UTF-16 units: rows before it count in full, hidden ones included.
    std::size_t offset = 0, caret = npos, visibleBegin = 0, afterVisible = npos, lastVisible = npos;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const FullRow& r = rows[i];
        if (i == visibleStart) visibleBegin = offset;
        if (r.visible != npos) {
            lastVisible = r.visible;
            const QBTextRange range = paragraphs[r.visible].range;
            if (caret == npos && cursor >= range.location && cursor < range.end()) caret = offset + (cursor - range.location);
        } else if (lastVisible != npos && afterVisible == npos && r.owner != lastVisible) {
            afterVisible = offset;
        }
        offset += r.text.size() + (i + 1 < rows.size() && !endsWithNewline(r.text) ? 1 : 0);
        if (r.row->childrenAreFolded && (r.hasSection || r.visible == npos))
            state.foldedIndices.push_back(static_cast<int>(i));
    }
    if (rows.size() == visibleStart) visibleBegin = offset;
    if (caret == npos) caret = paragraphs.empty() ? visibleBegin : (afterVisible != npos ? afterVisible : body.size());
    state.cursorIndex = static_cast<int>(std::min<std::size_t>(std::min(caret, body.size()), INT_MAX));

    taskEntries = QBTaskEntries::entriesForBody(state.body, taskEntries, projectKeywords);
    state.taskEntries = taskEntries;
    return state;
}

std::size_t QBDocumentCore::visibleLocation(std::size_t fullOffset) const {
    std::size_t visibleStart = 0;
    const auto rows = fullDocumentRows(&visibleStart);
    std::size_t offset = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const FullRow& r = rows[i];
        const std::size_t length = r.text.size();
        if (fullOffset < offset + length || i + 1 == rows.size()) {
            if (r.visible != npos) {
                const QBTextRange range = paragraphs[r.visible].range;
                return range.location + std::min(fullOffset - std::min(fullOffset, offset), range.length);
            }
            if (r.owner != npos) return paragraphs[r.owner].range.location + lineText(r.owner).size();
            return i < visibleStart ? 0 : mutator.length();
        }
        offset += length + (!endsWithNewline(r.text) ? 1 : 0);
    }
    return 0;
}

void QBDocumentCore::restoreFolds(const std::vector<int>& indices) {
    if (indices.empty() || paragraphs.empty()) return;
    // Full-document indices to visible rows (identical right after a load, when nothing is folded).
    std::set<std::size_t> wanted;
    const auto rows = fullDocumentRows();
    for (int index : indices) {
        if (index < 0 || static_cast<std::size_t>(index) >= rows.size()) continue;
        if (rows[static_cast<std::size_t>(index)].visible != npos) wanted.insert(rows[static_cast<std::size_t>(index)].visible);
    }
    if (wanted.empty()) return;
    // The bottom-up walk folds the innermost rows first, each by the rules of a single fold.
    foldWalk([&](std::size_t k, const Paragraph&) { return wanted.count(k) > 0; });
}

std::vector<QBDocumentCore::PendingFoldRestoration> QBDocumentCore::pendingFoldRestorations() const {
    std::vector<PendingFoldRestoration> pending;
    const auto rows = fullDocumentRows();
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].row->childrenAreFolded && (rows[i].hasSection || rows[i].visible == npos))
            pending.push_back({std::u16string(lineOf(rows[i].text)), i});
    return pending;
}

std::vector<QBDocumentCore::PendingHoistRestoration> QBDocumentCore::pendingHoistRestorations() const {
    std::vector<PendingHoistRestoration> pending;
    const auto rows = fullDocumentRows();
    for (const auto& h : hoistStack)
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].row->id == h.rootID) {
                pending.push_back({std::u16string(lineOf(rows[i].text)), i});
                break;
            }
    return pending;
}

void QBDocumentCore::reload(std::u16string_view body) {
    const auto folds = pendingFoldRestorations();
    const auto hoists = pendingHoistRestorations();
    foldedSections.clear();
    hoistStack.clear();
    nestedFoldSizes_.clear();
    addedTerminators_.clear();
    mutator.beginEditing();
    if (mutator.length() > 0) mutator.deleteCharacters({0, mutator.length()});
    if (!body.empty()) mutator.insertText(body, 0);
    mutator.endEditing();
    rebuildParagraphs();

    // Each restoration takes the row with the same line nearest its old index; no row twice.
    auto nearest = [&](std::u16string_view line, std::size_t approximate, const std::set<std::size_t>& taken,
                       const std::vector<FullRow>& rows) -> std::optional<std::size_t> {
        std::optional<std::size_t> best;
        std::size_t bestDistance = npos;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].visible == npos || taken.count(rows[i].visible) || lineOf(rows[i].text) != line) continue;
            const std::size_t distance = i > approximate ? i - approximate : approximate - i;
            if (distance < bestDistance) {
                bestDistance = distance;
                best = rows[i].visible;
            }
        }
        return best;
    };
    std::set<std::size_t> wanted;
    {
        const auto rows = fullDocumentRows();
        for (const auto& f : folds)
            if (auto index = nearest(f.parentText, f.approximateIndex, wanted, rows)) wanted.insert(*index);
    }
    if (!wanted.empty()) foldWalk([&](std::size_t k, const Paragraph&) { return wanted.count(k) > 0; });

    const bool suppressed = suppressUndoRegistration;
    suppressUndoRegistration = true;
    for (const auto& h : hoists) {
        const auto rows = fullDocumentRows();
        auto index = nearest(h.rootText, h.approximateIndex, {}, rows);
        if (!index || !hoist(*index)) break;  // an inner hoist needs its outer one
    }
    suppressUndoRegistration = suppressed;
}

QBDocumentCore::FoldIntegrity QBDocumentCore::checkFoldIntegrity(std::string_view context) const {
    const std::string where(context);
    std::unordered_set<QBUUID> rowIDs;
    for (const auto& p : paragraphs) rowIDs.insert(p.id);
    for (const auto& h : hoistStack) {
        for (const auto& p : h.prefixParagraphs) rowIDs.insert(p.id);
        for (const auto& p : h.suffixParagraphs) rowIDs.insert(p.id);
    }
    const auto pool = sectionPool(foldedSections, hoistStack);

    FoldIntegrity result;
    std::size_t orphanChildren = 0;
    std::string orphanIDs, danglingIndexes;
    auto checkSections = [&](const std::vector<FoldedSection>& sections) {
        for (const auto& s : sections) {
            if (s.id && rowIDs.count(*s.id)) continue;
            ++result.orphans;
            orphanChildren += s.paragraphs.size();
            const long children = static_cast<long>(s.paragraphs.size());
            if (!s.id) {
                QB_LOG_ERROR(kLogCategory, "fold integrity (%{public}s): foldedSection with nil id (children=%{public}ld)",
                             where.c_str(), children);
                orphanIDs += orphanIDs.empty() ? "nil" : ",nil";
                continue;
            }
            QB_LOG_ERROR(kLogCategory,
                         "fold integrity (%{public}s): ORPHAN foldedSection %{public}s — no paragraph with this id "
                         "(children=%{public}ld)",
                         where.c_str(), s.id->string().c_str(), children);
            orphanIDs += (orphanIDs.empty() ? "" : ",") + s.id->string();
        }
    };
    checkSections(foldedSections);
    for (const auto& h : hoistStack) checkSections(h.stashedFoldedSections);
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
        const Paragraph& p = paragraphs[i];
        if (!p.childrenAreFolded || pool.count(p.id)) continue;
        ++result.dangling;
        QB_LOG_ERROR(kLogCategory,
                     "fold integrity (%{public}s): DANGLING paragraph %{public}ld (id %{public}s) has "
                     "childrenAreFolded=true but no foldedSection",
                     where.c_str(), static_cast<long>(i), p.id.string().c_str());
        danglingIndexes += (danglingIndexes.empty() ? "" : ",") + std::to_string(i);
    }

    const bool broken = result.orphans > 0 || result.dangling > 0;
    QBLog::log(broken ? QBLogLevel::error : QBLogLevel::debug, kLogCategory,
               "fold integrity (%{public}s): %{public}ld orphan(s), %{public}ld dangling — paragraphs=%{public}ld "
               "foldedSections=%{public}ld hoistStack.depth=%{public}ld",
               where.c_str(), static_cast<long>(result.orphans), static_cast<long>(result.dangling),
               static_cast<long>(paragraphs.size()), static_cast<long>(foldedSections.size()),
               static_cast<long>(hoistStack.size()));
    if (broken) {
        const char* verdict =
            result.orphans > 0 ? "RECOVERABLE (orphan section holds content)" : "DESTROYED (dangling, no orphan section)";
        QB_LOG_ERROR(kLogCategory,
                     "fold-break (%{public}s): orphanFS=%{public}ld orphanChildren=%{public}ld orphanIDs=%{public}s "
                     "dangling=%{public}ld danglingIdx=%{public}s → %{public}s",
                     where.c_str(), static_cast<long>(result.orphans), static_cast<long>(orphanChildren),
                     orphanIDs.c_str(), static_cast<long>(result.dangling), danglingIndexes.c_str(), verdict);
    }
    return result;
}

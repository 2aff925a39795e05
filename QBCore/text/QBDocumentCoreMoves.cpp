// Row moves on the live document: units from the rows, the move commands, and applying a plan
// to the text buffer as one undo step.
//
// Applying works on whole blocks of records. The block is unfolded, its rows (records and text)
// are taken out and put back at the new place, and its folds are made again. Undo is the same
// operation run backwards from an exact copy of what was taken out, so undo restores the text,
// the row ids and the folds exactly, whatever the shifts did (clamped heading levels, normalised
// indentation). Row records travel with their text: a moved row keeps its id.
//
// A note whose last line has no terminator: that row needs one to be put before other rows, so
// it gets one for the move, and afterwards the row that is last comes off its terminator. Only a
// last row that is nothing but a terminator keeps it (the note then ends in one; undo removes it).
#include "QBCore/text/QBDocumentCore.hpp"

#include "QBCore/platform/QBLog.hpp"
#include "QBCore/platform/QBUnicode.hpp"
#include "QBCore/text/ParagraphLexer.hpp"

#include <algorithm>
#include <limits>
#include <unordered_map>

namespace {
using Kind = ParagraphType::Kind;
constexpr std::size_t kNotFound = std::numeric_limits<std::size_t>::max();
constexpr int kMaxUnfolds = 1000;
constexpr int kMaxTabLevel = 22;

std::size_t findRow(const std::vector<Paragraph>& rows, const QBUUID& id, std::size_t hint = kNotFound) {
    if (hint < rows.size() && rows[hint].id == id) return hint;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].id == id) return i;
    return kNotFound;
}

std::size_t rowAtLocation(const std::vector<Paragraph>& rows, std::size_t location) {
    auto it = std::upper_bound(rows.begin(), rows.end(), location,
                               [](std::size_t pos, const Paragraph& p) { return pos < p.range.location; });
    return it == rows.begin() ? 0 : static_cast<std::size_t>(it - rows.begin()) - 1;
}

std::size_t indentationEnd(std::u16string_view line) {
    std::size_t i = 0;
    while (i < line.size() && (line[i] == u'\t' || line[i] == u' ')) ++i;
    return i;
}

// Where a row's content starts: after its indentation, and after the "#" marker of a heading.
std::size_t contentStart(std::u16string_view line, bool heading) {
    std::size_t i = indentationEnd(line);
    if (heading) {
        while (i < line.size() && line[i] == u'#') ++i;
        while (i < line.size() && line[i] == u' ') ++i;
    }
    return i;
}

// Rows whose indentation is part of their syntax or content: a fence or comment marker stops
// being one when indented, and code and comment text is the user's, character for character.
bool keepsIndentation(const Paragraph& p) {
    return p.inCodeBlock || p.inComment || p.type.kind == Kind::codeBlockFence ||
           p.type.kind == Kind::htmlCommentOpen || p.type.kind == Kind::htmlCommentClose;
}

// The row's text after a shift. A heading's "#" run is replaced by the new count (1..6). A line's
// whole leading run of tabs and spaces is rewritten as tabs at the new level: shifting only tabs
// would leave space-indented rows where they were, or count spaces and tabs twice.
std::u16string shiftedText(const Paragraph& p, std::u16string_view text, const QBRowShift& shift) {
    if (p.type.isHeading()) {
        if (shift.levelDelta == 0) return std::u16string(text);
        std::size_t hashes = 0;
        while (hashes < text.size() && text[hashes] == u'#') ++hashes;
        const int level = std::clamp(static_cast<int>(hashes) + shift.levelDelta, 1, 6);
        return std::u16string(static_cast<std::size_t>(level), u'#') + std::u16string(text.substr(hashes));
    }
    if (shift.tabDelta == 0 || keepsIndentation(p)) return std::u16string(text);
    const std::size_t run = indentationEnd(text);
    const int level = std::clamp(ParagraphLexer::indentationLevel(text.substr(0, run), nullptr) + shift.tabDelta, 0,
                                 kMaxTabLevel);
    return std::u16string(static_cast<std::size_t>(level), u'\t') + std::u16string(text.substr(run));
}

std::string selectionLabel(const RowMoveSelection& s) {
    if (s.kind == RowMoveSelection::Kind::caret) return "caret " + s.first.string() + " +" + std::to_string(s.offset);
    return "lines " + s.first.string() + "…" + s.last.string();
}

std::string outcomeLabel(const QBRowMoveOutcome& o) {
    switch (o.kind) {
        case QBRowMoveOutcome::Kind::moved: return "moved";
        case QBRowMoveOutcome::Kind::unchanged: return "unchanged";
        case QBRowMoveOutcome::Kind::refused: return "refused(" + o.message + ")";
    }
    return "";
}

const char* ruleLabel(QBRowMoveRule rule) { return rule == QBRowMoveRule::note ? "note" : "bikeOutline"; }
}  // namespace

// The moving machinery; a friend of the core so that it can reach the private lifetime token.
struct QBRowMoveApplier {
    // Rows to put somewhere: fully unfolded records whose `text` holds the row's text.
    struct Placement {
        std::vector<Paragraph> rows;
        std::optional<QBUUID> nextID;  // the row they go before; none: the end
        std::vector<QBUUID> foldIDs;   // rows to fold afterwards, in this order
        QBTextRange selection;
    };
    // One undo (or redo) step: take the rows `takeIDs` away, put `put` in their stead.
    struct Step {
        std::vector<QBUUID> takeIDs;
        Placement put;
        bool stripAfter = false;  // remove the terminator the opposite step added to the note's end
        // Folded rows the block landed in (opened by the move) and rows to fold again afterwards.
        std::vector<QBUUID> unfoldBefore;
        std::vector<QBUUID> foldAfter;
    };

    // A caret position tied to a row, so it can follow the row through a move and its shifts.
    struct Anchor {
        QBUUID row;
        std::ptrdiff_t fromContent = 0;
    };

    static Anchor anchorAt(const QBDocumentCore& core, std::size_t location) {
        const std::size_t i = rowAtLocation(core.paragraphs, location);
        const Paragraph& p = core.paragraphs[i];
        const auto start = static_cast<std::ptrdiff_t>(p.range.location + contentStart(core.lineText(i), p.type.isHeading()));
        return {p.id, static_cast<std::ptrdiff_t>(location) - start};
    }

    static std::optional<std::size_t> locationOf(const QBDocumentCore& core, const Anchor& a) {
        const std::size_t i = findRow(core.paragraphs, a.row);
        if (i == kNotFound) return std::nullopt;
        const Paragraph& p = core.paragraphs[i];
        const auto at = static_cast<std::ptrdiff_t>(contentStart(core.lineText(i), p.type.isHeading())) + a.fromContent;
        return p.range.location +
               static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(at, 0, static_cast<std::ptrdiff_t>(p.range.length)));
    }

    static void setFoldState(QBDocumentCore& core, std::size_t index, bool fold) {
        const bool saved = core.suppressUndoRegistration;
        core.suppressUndoRegistration = true;
        if (fold) core.fold(index);
        else core.unfold(index);
        core.suppressUndoRegistration = saved;
    }

    // Unfolds the visible folded row with this id; whether it did.
    static bool unfoldRow(QBDocumentCore& core, const QBUUID& id) {
        const std::size_t i = findRow(core.paragraphs, id);
        if (i == kNotFound || !core.paragraphs[i].childrenAreFolded) return false;
        setFoldState(core, i, false);
        if (core.paragraphs[i].childrenAreFolded) return false;  // no section to unfold (logged)
        if (core.foldReplayHook) core.foldReplayHook(i, false);
        return true;
    }

    // The folded row right above where the plan puts the block, when the block would become part
    // of its hidden subtree (a section under a folded heading, children of a folded row). The
    // block must not sit visible behind a fold it belongs to: the move opens that fold first.
    static std::optional<std::size_t> joinedFoldedRow(const QBDocumentCore& core, const QBRowMovePlan& plan) {
        const auto& rows = core.paragraphs;
        if (plan.before == 0 || plan.before > rows.size()) return std::nullopt;
        const std::size_t above = plan.before - 1;
        if (above >= plan.first && above <= plan.last) return std::nullopt;
        const Paragraph& r = rows[above];
        if (!r.childrenAreFolded || foldIsFixed(r) || r.inTable || r.type.kind == Kind::codeBlockFence ||
            r.type.kind == Kind::htmlCommentOpen)
            return std::nullopt;
        // Blank rows right after a folded row belong to its fold.
        const std::size_t f = plan.first;
        if (rows[f].type.kind == Kind::isEmpty) return above;
        const auto shift = plan.shifts.find(rows[f].id);
        const QBRowShift delta = shift == plan.shifts.end() ? QBRowShift{} : shift->second;
        bool joins;
        if (r.type.isHeading())
            joins = !rows[f].type.isHeading() || rows[f].type.headingLevel() + delta.levelDelta > r.type.headingLevel();
        else
            joins = !rows[f].type.isHeading() && rows[f].tabLevel + delta.tabDelta > r.tabLevel;
        return joins ? std::optional(above) : std::nullopt;
    }

    // Plans with `planOnce` until the plan lands in no fold, opening such folds on the way (their
    // ids go to `opened`). A plan that is refused or unchanged in the end closes them again.
    template <class Plan>
    static QBRowMovePlanResult planOpeningFolds(QBDocumentCore& core, Plan planOnce, std::vector<QBUUID>& opened) {
        QBRowMovePlanResult result = planOnce();
        for (int pass = 0; pass < 100 && result.kind == QBRowMovePlanResult::Kind::plan; ++pass) {
            const auto row = joinedFoldedRow(core, result.plan);
            if (!row) break;
            const QBUUID id = core.paragraphs[*row].id;
            if (!unfoldRow(core, id)) break;
            opened.push_back(id);
            result = planOnce();
        }
        if (result.kind != QBRowMovePlanResult::Kind::plan) {
            refold(core, {opened.rbegin(), opened.rend()});
            opened.clear();
        }
        return result;
    }

    // A folded row that code or a comment took in after it was folded: no fold can be made there,
    // so it is never unfolded for a move. It moves as one row, its section travelling by its id.
    static bool foldIsFixed(const Paragraph& p) { return p.inCodeBlock || p.inComment; }

    // Unfolds every folded row from `first` through `last` (which grows as rows come back) and
    // returns the new last row; `unfolded` gets the ids in the order they were unfolded.
    static std::size_t expand(QBDocumentCore& core, std::size_t first, std::size_t last, std::vector<QBUUID>& unfolded) {
        int unfolds = 0;
        for (std::size_t i = first; i <= last && i < core.paragraphs.size(); ++i) {
            if (!core.paragraphs[i].childrenAreFolded || foldIsFixed(core.paragraphs[i]) || unfolds >= kMaxUnfolds) continue;
            const std::size_t before = core.paragraphs.size();
            const QBUUID id = core.paragraphs[i].id;
            setFoldState(core, i, false);
            ++unfolds;
            if (core.paragraphs.size() > before) {
                last += core.paragraphs.size() - before;
                unfolded.push_back(id);
                if (core.foldReplayHook) core.foldReplayHook(i, false);
            }
        }
        return last;
    }

    // The note's text must end in a terminator while rows move; returns the row that got one.
    static std::optional<QBUUID> terminateText(QBDocumentCore& core) {
        const auto text = core.mutator.text();
        if (text.empty() || QBUnicode::isNewline(text.back()) || core.paragraphs.empty()) return std::nullopt;
        core.mutator.beginEditing();
        core.mutator.insertText(u"\n", text.size());
        core.mutator.endEditing();
        core.paragraphs.back().range.length += 1;
        core.reclassify(core.paragraphs.size() - 1, core.paragraphs.size() - 1);
        return core.paragraphs.back().id;
    }

    // After a move, before folding again: the note ends without a terminator again, taken from
    // whatever row is last now, unless that row is nothing but its terminator (taking it would
    // delete the row) or a folded row (its hidden rows end the note). Then the terminator stays,
    // and the opposite step must remove it (returns true).
    static bool settleTerminator(QBDocumentCore& core, const std::optional<QBUUID>& added, bool strip) {
        if (added) {
            const std::size_t last = core.paragraphs.size() - 1;
            if (core.lineText(last).empty() || core.paragraphs[last].childrenAreFolded) return true;
            unterminateText(core);
            return false;
        }
        if (strip) unterminateText(core);
        return false;
    }

    static void unterminateText(QBDocumentCore& core) {
        const auto text = core.mutator.text();
        if (text.empty() || text.back() != u'\n' || core.paragraphs.empty()) return;
        core.mutator.beginEditing();
        core.mutator.deleteCharacters({text.size() - 1, 1});
        core.mutator.endEditing();
        Paragraph& last = core.paragraphs.back();
        if (last.range.length > 0) last.range.length -= 1;
        if (last.range.length == 0) core.paragraphs.pop_back();  // cannot happen: rows are never empty
        core.invalidateRowIndexes();
        if (!core.paragraphs.empty()) core.reclassify(core.paragraphs.size() - 1, core.paragraphs.size() - 1);
    }

    // Takes rows first..last (unfolded) out and puts `put` in the place it names. Returns the
    // placement that undoes it (without its foldIDs and selection, which the caller knows).
    static std::optional<Placement> place(QBDocumentCore& core, std::size_t first, std::size_t last, Placement put) {
        auto& rows = core.paragraphs;
        const std::size_t n = rows.size();
        std::size_t next = n;
        if (put.nextID) {
            next = findRow(rows, *put.nextID, last + 1);
            if (next == kNotFound) return std::nullopt;
            if (next >= first && next <= last) next = last + 1;
        }

        Placement inverse;
        inverse.rows.assign(rows.begin() + static_cast<std::ptrdiff_t>(first), rows.begin() + static_cast<std::ptrdiff_t>(last) + 1);
        for (std::size_t i = first; i <= last; ++i) inverse.rows[i - first].text = std::u16string(core.rowText(i));
        if (last + 1 < n) inverse.nextID = rows[last + 1].id;
        const std::optional<QBUUID> above = first > 0 ? std::optional(rows[first - 1].id) : std::nullopt;

        const std::size_t cutStart = rows[first].range.location, cutLength = rows[last].range.end() - cutStart;
        std::u16string text;
        for (const auto& p : put.rows) text += p.text ? *p.text : std::u16string();
        const std::size_t insertAt = next >= n ? core.mutator.length() - cutLength
                                     : next > last ? rows[next].range.location - cutLength
                                                   : rows[next].range.location;
        core.mutator.beginEditing();
        core.mutator.deleteCharacters({cutStart, cutLength});
        core.mutator.insertText(text, insertAt);
        core.mutator.endEditing();

        const std::size_t count = last - first + 1;
        rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(first), rows.begin() + static_cast<std::ptrdiff_t>(last) + 1);
        const std::size_t at = next > last ? next - count : next;
        const std::size_t placed = put.rows.size();
        rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(at), std::make_move_iterator(put.rows.begin()),
                    std::make_move_iterator(put.rows.end()));
        const std::size_t from = std::min(first, at);
        std::size_t location = from == 0 ? 0 : rows[from - 1].range.end();
        for (std::size_t i = from; i < rows.size(); ++i) {
            const bool moved = i >= at && i < at + placed;
            const std::size_t length = moved ? (rows[i].text ? rows[i].text->size() : 0) : rows[i].range.length;
            rows[i].range = {location, length};
            location += length;
        }

        // The rows moved behind the row indexes' back; re-classify the block where it landed and
        // the seam it left.
        core.invalidateRowIndexes();
        if (placed > 0) core.reclassify(at, at + placed - 1);
        const std::size_t a = above ? findRow(rows, *above) : kNotFound;
        const std::size_t b = inverse.nextID ? findRow(rows, *inverse.nextID) : kNotFound;
        if (a != kNotFound || b != kNotFound) {
            const std::size_t lo = std::min(a == kNotFound ? b : a, b == kNotFound ? a : b);
            const std::size_t hi = std::max(a == kNotFound ? b : a, b == kNotFound ? a : b);
            core.reclassify(lo, hi);
        }
        return inverse;
    }

    static void refold(QBDocumentCore& core, const std::vector<QBUUID>& ids) {
        for (const auto& id : ids) {
            const std::size_t i = findRow(core.paragraphs, id);
            if (i == kNotFound || core.paragraphs[i].childrenAreFolded) continue;
            const std::size_t before = core.paragraphs.size();
            setFoldState(core, i, true);
            if (core.paragraphs.size() < before) {
                if (core.foldReplayHook) core.foldReplayHook(i, true);
            } else {
                QB_LOG_ERROR("RowMove", "Move Row: row %s could not be folded again", id.string().c_str());
            }
        }
    }

    // `opened`: folds the planning opened, closed again by undo; `selectionForUndo`: the
    // selection before they were opened.
    static QBRowMoveOutcome apply(QBDocumentCore& core, const QBRowMovePlan& plan, const std::string& actionName,
                                  bool followRows, std::vector<QBUUID> opened,
                                  std::optional<QBTextRange> selectionForUndo = std::nullopt);

    static void replay(QBDocumentCore& core, std::vector<QBUUID> rowIDs, std::optional<QBUUID> beforeID, bool changesLevel) {
        if (core.rowMoveReplayHook) core.rowMoveReplayHook({std::move(rowIDs), std::move(beforeID), changesLevel});
    }

    static void registerStep(QBDocumentCore& core, Step step, const std::string& name) {
        if (core.suppressUndoRegistration) return;
        if (!core.mutator.isUndoingOrRedoing()) core.mutator.setUndoActionName(name);
        std::weak_ptr<char> alive = core.rowMoveLifetime_;
        core.mutator.registerUndo([alive, c = &core, step = std::move(step), name]() mutable {
            if (alive.expired()) return;
            run(*c, std::move(step), name);
        });
    }

    // Whether the note's last row takes part in a move of the unfolded block ending at row
    // `blockLast` to before `nextID`: it then needs a terminator while rows move.
    static std::optional<QBUUID> terminateIfNeeded(QBDocumentCore& core, std::size_t blockLast,
                                                   const std::optional<QBUUID>& nextID) {
        if (core.paragraphs.empty() || (nextID && blockLast + 1 < core.paragraphs.size())) return std::nullopt;
        return terminateText(core);
    }

    // Replays one step from the undo stack (either direction) and registers its opposite.
    // Makes a row hidden in a fold visible again (the rows beside a fold can change after it was
    // made, so a fold made again may take in a row that an undo step needs).
    static void reveal(QBDocumentCore& core, const QBUUID& id) {
        if (findRow(core.paragraphs, id) != kNotFound) return;
        const bool saved = core.suppressUndoRegistration;
        core.suppressUndoRegistration = true;
        core.showRow(id);
        core.suppressUndoRegistration = saved;
    }

    static void run(QBDocumentCore& core, Step step, const std::string& name) {
        if (step.takeIDs.empty()) return;
        for (const auto& id : step.unfoldBefore) unfoldRow(core, id);
        reveal(core, step.takeIDs.front());
        if (step.put.nextID) reveal(core, *step.put.nextID);
        const std::size_t first = findRow(core.paragraphs, step.takeIDs.front());
        if (first == kNotFound) {
            QB_LOG_ERROR("RowMove", "Move Row undo skipped — row %s is gone", step.takeIDs.front().string().c_str());
            refold(core, {step.unfoldBefore.rbegin(), step.unfoldBefore.rend()});
            return;
        }
        const std::unordered_map<QBUUID, std::size_t> taken = [&] {
            std::unordered_map<QBUUID, std::size_t> m;
            for (std::size_t k = 0; k < step.takeIDs.size(); ++k) m.emplace(step.takeIDs[k], k);
            return m;
        }();
        std::vector<QBUUID> visible;
        for (std::size_t i = first; i < core.paragraphs.size() && taken.count(core.paragraphs[i].id); ++i)
            visible.push_back(core.paragraphs[i].id);

        // Unfold until the block is whole again, checking on the way that it is the block placed:
        // a folded row is unfolded when the rows placed after it are its hidden ones.
        std::vector<QBUUID> unfolded;
        const std::size_t last = first + step.takeIDs.size() - 1;
        bool intact = true;
        int unfolds = 0;
        for (std::size_t i = first; intact && i <= last; ++i) {
            intact = i < core.paragraphs.size() && core.paragraphs[i].id == step.takeIDs[i - first];
            if (!intact || !core.paragraphs[i].childrenAreFolded || i == last) continue;
            if (i + 1 < core.paragraphs.size() && core.paragraphs[i + 1].id == step.takeIDs[i + 1 - first]) continue;
            if (unfolds++ >= kMaxUnfolds) continue;
            const std::size_t before = core.paragraphs.size();
            setFoldState(core, i, false);
            if (core.paragraphs.size() > before) {
                unfolded.push_back(core.paragraphs[i].id);
                if (core.foldReplayHook) core.foldReplayHook(i, false);
            }
        }
        std::optional<QBUUID> added;
        auto giveUp = [&](const char* why) {
            QB_LOG_ERROR("RowMove", "Move Row undo skipped — %s", why);
            if (added) unterminateText(core);
            refold(core, {unfolded.rbegin(), unfolded.rend()});
            refold(core, {step.unfoldBefore.rbegin(), step.unfoldBefore.rend()});
        };
        if (!intact) return giveUp("rows no longer match the move");
        added = terminateIfNeeded(core, last, step.put.nextID);

        const QBTextRange selection = core.mutator.selection();
        bool changesText = false;
        for (std::size_t k = 0; k < step.put.rows.size() && first + k <= last; ++k)
            changesText = changesText || step.put.rows[k].text != std::u16string(core.rowText(first + k));
        Step opposite;
        for (const auto& p : step.put.rows) opposite.takeIDs.push_back(p.id);
        const auto putSelection = step.put.selection;
        const auto putFolds = step.put.foldIDs;
        const auto nextID = step.put.nextID;
        auto inverse = place(core, first, last, std::move(step.put));
        if (!inverse) return giveUp("its place is gone");
        const bool keptTerminator = settleTerminator(core, added, step.stripAfter);
        refold(core, putFolds);
        refold(core, step.foldAfter);
        core.mutator.setSelection(putSelection);
        inverse->foldIDs.assign(unfolded.rbegin(), unfolded.rend());
        inverse->selection = selection;
        opposite.put = std::move(*inverse);
        opposite.stripAfter = keptTerminator;
        opposite.unfoldBefore.assign(step.foldAfter.rbegin(), step.foldAfter.rend());
        opposite.foldAfter.assign(step.unfoldBefore.rbegin(), step.unfoldBefore.rend());
        replay(core, std::move(visible), nextID, changesText);
        registerStep(core, std::move(opposite), name);
    }
};

std::vector<RowUnit> QBDocumentCore::rowUnits() const {
    std::unordered_map<QBUUID, const FoldedSection*> sections;
    for (const auto& s : foldedSections)
        if (s.id) sections.emplace(*s.id, &s);
    auto unitKind = [](const Paragraph& p) {
        if (p.type.kind == Kind::isEmpty) return RowUnitKind::blank;
        return p.type.isHeading() ? RowUnitKind::heading : RowUnitKind::line;
    };
    const std::size_t n = paragraphs.size();
    std::vector<RowUnit> units;
    units.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Paragraph& p = paragraphs[i];
        RowUnit u;
        switch (unitKind(p)) {
            case RowUnitKind::blank: u = RowUnit::blank(i); break;
            case RowUnitKind::heading: u = RowUnit::heading(i, p.type.headingLevel()); break;
            case RowUnitKind::line: u = RowUnit::line(i, p.tabLevel, p.type.isList()); break;
        }
        u.id = p.id;
        u.tab = p.tabLevel;
        u.folded = p.childrenAreFolded;
        if (u.folded) {
            if (auto it = sections.find(p.id); it != sections.end())
                for (const auto& h : it->second->paragraphs)
                    u.hidden.push_back({h.id, unitKind(h), h.type.headingLevel(), h.tabLevel});
        } else if (p.hasChildren && i + 1 < n) {
            std::size_t j = i + 1;
            if (p.type.kind == Kind::codeBlockFence) {
                while (j < n && paragraphs[j].inCodeBlock) ++j;
                if (j < n) u.regionEnd = j;  // the closing fence
            } else if (p.type.kind == Kind::htmlCommentOpen) {
                while (j < n && paragraphs[j].inComment) ++j;
                if (j < n) u.regionEnd = j;  // the closer
            } else if (p.inTable && p.tableRole == TableRole::header) {
                while (j < n && paragraphs[j].inTable && paragraphs[j].tableID == p.tableID) ++j;
                u.regionEnd = j - 1;
            }
        }
        units.push_back(std::move(u));
    }
    return units;
}

std::optional<RowMoveSelection> QBDocumentCore::rowMoveSelection() const {
    if (paragraphs.empty()) return std::nullopt;
    const QBTextRange s = mutator.selection();
    const std::size_t i = rowAtLocation(paragraphs, s.location);
    if (s.length == 0) {
        const auto start = paragraphs[i].range.location + contentStart(lineText(i), paragraphs[i].type.isHeading());
        return RowMoveSelection::caret(paragraphs[i].id, s.location > start ? s.location - start : 0);
    }
    const std::size_t j = rowAtLocation(paragraphs, s.end() - 1);
    return RowMoveSelection::lines(paragraphs[i].id, paragraphs[j].id);
}

QBRowMoveOutcome QBDocumentCore::moveRows(const RowMoveSelection& selection, QBRowMoveDirection direction,
                                          QBRowMoveRule rule) {
    using A = QBRowMoveApplier;
    const QBTextRange selectionBefore = mutator.selection();
    std::vector<QBUUID> opened;
    const auto result = A::planOpeningFolds(
        *this, [&] { return QBRowMovePlanner::planVertical(rowUnits(), selection, direction, rule); }, opened);
    QBRowMoveOutcome outcome;
    if (result.kind == QBRowMovePlanResult::Kind::refused) outcome = QBRowMoveOutcome::refused(result.message);
    else if (result.kind == QBRowMovePlanResult::Kind::plan)
        outcome = A::apply(*this, result.plan, direction == QBRowMoveDirection::up ? "Move Row Up" : "Move Row Down", true,
                           std::move(opened), selectionBefore);
    QB_LOG_INFO("RowMove", "Move Row %{public}s rule %{public}s selection %{public}s → %{public}s",
                direction == QBRowMoveDirection::up ? "up" : "down", ruleLabel(rule), selectionLabel(selection).c_str(),
                outcomeLabel(outcome).c_str());
    return outcome;
}

QBRowMoveOutcome QBDocumentCore::moveRowsTo(const RowMoveSelection& selection, QBUUID targetID, QBMoveToMode mode,
                                            QBRowMoveRule rule) {
    using A = QBRowMoveApplier;
    const QBTextRange selectionBefore = mutator.selection();
    std::vector<QBUUID> opened;
    const auto result = A::planOpeningFolds(
        *this,
        [&] {
            const auto units = rowUnits();
            const auto selected = QBRowMovePlanner::selectedUnits(units, selection);
            const std::size_t target = findRow(paragraphs, targetID);
            if (!selected || target == kNotFound) return QBRowMovePlanResult::unchanged();
            std::string refusal;
            const auto block = QBRowMovePlanner::movingBlock(units, selected->first, selected->second, rule, &refusal);
            if (!block)
                return refusal.empty() ? QBRowMovePlanResult::unchanged() : QBRowMovePlanResult::refused(refusal);
            return QBRowMovePlanner::planMoveTo(units, block->first, block->last, target, block->startsWithHeading, rule);
        },
        opened);
    QBRowMoveOutcome outcome;
    if (result.kind == QBRowMovePlanResult::Kind::refused) outcome = QBRowMoveOutcome::refused(result.message);
    else if (result.kind == QBRowMovePlanResult::Kind::plan)
        outcome = A::apply(*this, result.plan, "Move To", mode == QBMoveToMode::move, std::move(opened), selectionBefore);
    QB_LOG_INFO("RowMove", "Move To %{public}s rule %{public}s selection %{public}s → %{public}s",
                targetID.string().c_str(), ruleLabel(rule), selectionLabel(selection).c_str(),
                outcomeLabel(outcome).c_str());
    return outcome;
}

std::vector<QBMoveTarget> QBDocumentCore::moveTargets(const RowMoveSelection& selection, bool includeLines) const {
    const auto units = rowUnits();
    std::vector<QBUUID> blockIDs;
    if (const auto selected = QBRowMovePlanner::selectedUnits(units, selection)) {
        const auto block = QBRowMovePlanner::movingBlock(units, selected->first, selected->second, QBRowMoveRule::note, nullptr);
        const std::size_t first = block ? block->first : selected->first, last = block ? block->last : selected->second;
        for (std::size_t u = first; u <= last; ++u) blockIDs.push_back(units[u].id);
    }
    std::vector<std::string> texts;
    texts.reserve(paragraphs.size());
    for (std::size_t i = 0; i < paragraphs.size(); ++i)
        texts.push_back(units[i].isBlank() || (!includeLines && !units[i].isHeading()) ? std::string()
                                                                                       : QBUnicode::toUTF8(lineText(i)));
    return QBRowMovePlanner::moveTargets(units, texts, blockIDs, includeLines);
}

QBRowMoveOutcome QBDocumentCore::applyRowMovePlan(const QBRowMovePlan& plan, const std::string& actionName,
                                                  bool followRows) {
    return QBRowMoveApplier::apply(*this, plan, actionName, followRows, {});
}

QBRowMoveOutcome QBRowMoveApplier::apply(QBDocumentCore& core, const QBRowMovePlan& plan, const std::string& actionName,
                                         bool followRows, std::vector<QBUUID> opened,
                                         std::optional<QBTextRange> selectionForUndo) {
    auto& paragraphs = core.paragraphs;
    auto& mutator = core.mutator;
    const std::size_t n = paragraphs.size();
    if (plan.first > plan.last || plan.last >= n || plan.before > n ||
        (plan.before > plan.first && plan.before <= plan.last) || paragraphs.back().range.end() != mutator.length())
        return QBRowMoveOutcome::unchanged();
    using A = QBRowMoveApplier;

    const QBTextRange selectionBefore = mutator.selection();
    const bool selectionInBlock = selectionBefore.location >= paragraphs[plan.first].range.location &&
                                  selectionBefore.location < paragraphs[plan.last].range.end();
    const A::Anchor startAnchor = A::anchorAt(core, selectionBefore.location);
    // The end of a selection belongs to the character before it: a selection of whole rows ends
    // at the start of the next row, which stays behind.
    A::Anchor endAnchor = startAnchor;
    if (selectionBefore.length > 0) {
        endAnchor = A::anchorAt(core, selectionBefore.end() - 1);
        endAnchor.fromContent += 1;
    }
    std::vector<QBUUID> visible;
    for (std::size_t i = plan.first; i <= plan.last; ++i) visible.push_back(paragraphs[i].id);
    const std::optional<QBUUID> beforeID = plan.before < n ? std::optional(paragraphs[plan.before].id) : std::nullopt;

    std::vector<QBUUID> unfolded;
    const std::size_t last = A::expand(core, plan.first, plan.last, unfolded);
    const auto added = A::terminateIfNeeded(core, last, beforeID);

    A::Placement put;
    put.nextID = beforeID;
    put.foldIDs.assign(unfolded.rbegin(), unfolded.rend());  // innermost first: outer folds take them in
    for (std::size_t i = plan.first; i <= last; ++i) {
        Paragraph row = paragraphs[i];
        const auto text = core.rowText(i);
        const auto shift = plan.shifts.find(row.id);
        const bool shifts = shift != plan.shifts.end() && (row.type.kind != Kind::isEmpty || plan.shiftsBlankLines);
        row.text = shifts ? shiftedText(row, text, shift->second) : std::u16string(text);
        put.rows.push_back(std::move(row));
    }
    std::vector<QBUUID> placedIDs;
    for (const auto& p : put.rows) placedIDs.push_back(p.id);
    auto inverse = A::place(core, plan.first, last, std::move(put));
    bool keptTerminator = false;
    if (inverse) keptTerminator = A::settleTerminator(core, added, false);
    else if (added) A::unterminateText(core);
    A::refold(core, {unfolded.rbegin(), unfolded.rend()});
    if (!inverse) return QBRowMoveOutcome::unchanged();  // cannot happen: the target row was read from the rows above

    // The selection stays with its rows, except that "send" leaves a caret from the block where it was.
    if (followRows || !selectionInBlock) {
        const auto from = A::locationOf(core, startAnchor), to = A::locationOf(core, endAnchor);
        if (from && to && *to >= *from) mutator.setSelection({*from, *to - *from});
    } else {
        mutator.setSelection(selectionBefore);
    }

    inverse->foldIDs.assign(unfolded.rbegin(), unfolded.rend());
    inverse->selection = selectionForUndo.value_or(selectionBefore);
    A::replay(core, std::move(visible), beforeID, !plan.shifts.empty());
    A::registerStep(core, {std::move(placedIDs), std::move(*inverse), keptTerminator, {}, {opened.rbegin(), opened.rend()}},
                    actionName);
    return QBRowMoveOutcome::moved();
}

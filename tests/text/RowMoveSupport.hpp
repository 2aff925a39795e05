#pragma once
// Helpers for the row-move tests: a document, selections by row index, and the whole state that
// an undo must restore.
#include "QBTextTestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

struct RowMoveDoc : QBTestDocument {
    using QBTestDocument::QBTestDocument;

    std::string text() const { return QBUnicode::toUTF8(mutator.text()); }
    RowMoveSelection caret(std::size_t row) const { return RowMoveSelection::caret(this->row(row).id, 0); }
    RowMoveSelection lines(std::size_t a, std::size_t b) const {
        return RowMoveSelection::lines(this->row(a).id, this->row(b).id);
    }
    std::vector<QBUUID> ids() const {
        std::vector<QBUUID> out;
        for (const auto& p : core.paragraphs) out.push_back(p.id);
        return out;
    }
    QBRowMoveOutcome move(std::size_t row, QBRowMoveDirection d, QBRowMoveRule rule = QBRowMoveRule::note) {
        auto o = core.moveRows(caret(row), d, rule);
        mutator.endEvent();
        return o;
    }
    QBRowMoveOutcome moveTo(const RowMoveSelection& s, std::size_t target, QBRowMoveRule rule = QBRowMoveRule::note) {
        auto o = core.moveRowsTo(s, row(target).id, QBMoveToMode::move, rule);
        mutator.endEvent();
        return o;
    }
};

// Every row of a live document agrees with a fresh build of the same text: ranges tile the
// text, and types, depths and hasChildren are what classification gives.
inline ::testing::AssertionResult rowsMatchText(const QBDocumentCore& core) {
    QBTestDocument fresh(QBUnicode::toUTF8(core.mutator.text()));
    const auto& a = core.paragraphs;
    const auto& b = fresh.core.paragraphs;
    if (a.size() != b.size())
        return ::testing::AssertionFailure() << "row count " << a.size() << " vs fresh " << b.size();
    // A folded fence or comment opener pairs differently once its hidden rows are out of sight:
    // with folds, rows in regions are left out of the comparison.
    bool folds = false;
    for (const auto& p : a) folds = folds || p.childrenAreFolded;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!(a[i].range == b[i].range)) return ::testing::AssertionFailure() << "range of row " << i;
        if (folds && (a[i].inCodeBlock || b[i].inCodeBlock || a[i].inComment || b[i].inComment ||
                      a[i].type.kind == ParagraphType::Kind::codeBlockFence))
            continue;
        if (!(a[i].type == b[i].type) || a[i].tabLevel != b[i].tabLevel)
            return ::testing::AssertionFailure() << "type or tabLevel of row " << i;
        if (!a[i].childrenAreFolded && a[i].hasChildren != b[i].hasChildren)
            return ::testing::AssertionFailure() << "hasChildren of row " << i;
        if (!folds && (a[i].inCodeBlock != b[i].inCodeBlock || a[i].inTable != b[i].inTable))
            return ::testing::AssertionFailure() << "region flags of row " << i;
    }
    return ::testing::AssertionSuccess();
}

// Everything an undo must put back: the visible text and rows, the folds with their hidden rows,
// and the whole note.
struct RowMoveCoreState {
    std::string visible;
    std::string full;
    std::vector<QBUUID> ids;
    std::vector<QBUUID> fullIDs;  // every row of the note in order, hidden ones included
    std::vector<bool> folded;
    std::vector<std::pair<QBUUID, std::vector<std::pair<QBUUID, std::u16string>>>> sections;

    static RowMoveCoreState of(const QBDocumentCore& core) {
        RowMoveCoreState s;
        s.visible = QBUnicode::toUTF8(core.mutator.text());
        s.full = QBUnicode::toUTF8(core.fullText());
        for (const auto& p : core.paragraphs) {
            s.ids.push_back(p.id);
            s.fullIDs.push_back(p.id);
            s.folded.push_back(p.childrenAreFolded);
            if (!p.childrenAreFolded) continue;
            for (const auto& f : core.foldedSections)
                if (f.id == p.id)
                    for (const auto& h : f.paragraphs) s.fullIDs.push_back(h.id);
        }
        for (const auto& f : core.foldedSections) {
            std::vector<std::pair<QBUUID, std::u16string>> hidden;
            for (const auto& h : f.paragraphs)
                hidden.emplace_back(h.id, h.attrText ? h.attrText->string : h.text.value_or(u""));
            s.sections.emplace_back(f.id.value_or(QBUUID::nil()), std::move(hidden));
        }
        std::sort(s.sections.begin(), s.sections.end());
        return s;
    }
    friend bool operator==(const RowMoveCoreState&, const RowMoveCoreState&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const RowMoveCoreState& s) {
    return os << "visible:\n" << s.visible << "\nfull:\n" << s.full << "\nsections: " << s.sections.size();
}

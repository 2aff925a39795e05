#pragma once
// Helpers for the row-move tests: a document, selections by row index, and the whole state that
// an undo must restore.
#include "QBTextTestSupport.hpp"

#include <gtest/gtest.h>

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
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!(a[i].range == b[i].range)) return ::testing::AssertionFailure() << "range of row " << i;
        if (!(a[i].type == b[i].type) || a[i].tabLevel != b[i].tabLevel)
            return ::testing::AssertionFailure() << "type or tabLevel of row " << i;
        if (!a[i].childrenAreFolded && a[i].hasChildren != b[i].hasChildren)
            return ::testing::AssertionFailure() << "hasChildren of row " << i;
        if (a[i].inCodeBlock != b[i].inCodeBlock || a[i].inTable != b[i].inTable)
            return ::testing::AssertionFailure() << "region flags of row " << i;
    }
    return ::testing::AssertionSuccess();
}

#pragma once
// Which rows a fold hides: the run of rows after the fold owner that its kind claims. One rule
// serves folding a row, the bulk fold walks, restoring saved folds, rebuilding a nested fold out
// of an outer section and finding a hoisted subtree, so the choices can never disagree.
//
// `rowAt(k)` returns the k-th row after the owner (k < available); rows already folded stand for
// themselves (their hidden rows are not offered).
#include "QBCore/text/Paragraph.hpp"

#include <cstddef>

template <class RowAt>
std::size_t foldRunLength(const Paragraph& owner, std::size_t available, RowAt&& rowAt) {
    using Kind = ParagraphType::Kind;
    auto throughNext = [&](Kind closer) -> std::size_t {
        for (std::size_t k = 0; k < available; ++k)
            if (rowAt(k).type.kind == closer) return k + 1;
        return 0;  // no closer: the opener holds nothing
    };
    if (owner.type.kind == Kind::codeBlockFence && !owner.inCodeBlock) return throughNext(Kind::codeBlockFence);
    if (owner.type.kind == Kind::htmlCommentOpen && !owner.inComment) return throughNext(Kind::htmlCommentClose);
    if (owner.inTable && owner.tableRole == TableRole::header) {
        std::size_t k = 0;
        while (k < available && rowAt(k).inTable && rowAt(k).tableID == owner.tableID) ++k;
        return k;
    }
    if (owner.type.isHeading()) {
        const int level = owner.type.headingLevel();
        std::size_t k = 0;
        while (k < available && !(rowAt(k).type.isHeading() && rowAt(k).type.headingLevel() <= level)) ++k;
        return k;
    }
    // Deeper rows and empty rows; the first non-empty row at the owner's depth or shallower ends
    // the run. Headings are never indented, so a heading always ends it.
    std::size_t k = 0;
    for (; k < available; ++k) {
        const Paragraph& row = rowAt(k);
        if (row.type.kind == Kind::isEmpty) continue;
        if (row.type.isHeading() || row.tabLevel <= owner.tabLevel) break;
    }
    return k;
}

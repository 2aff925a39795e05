#include "QBCore/text/QBBlockInsertion.hpp"

#include "QBCore/platform/QBUnicode.hpp"
#include "QBCore/text/QBDocumentCore.hpp"
#include "QBCore/text/QBLineEdit.hpp"
#include "QBCore/text/QBUndoableEdit.hpp"

#include <algorithm>
#include <optional>

namespace {

using Kind = ParagraphType::Kind;

struct BlockLines {
    std::vector<std::u16string_view> lines;
    std::size_t caretLine = 0, caretColumn = 0;
    bool caretAfter = false;  // past the block's end: after everything placed
};

BlockLines splitBlock(std::u16string_view block, std::size_t caret) {
    BlockLines out;
    out.caretAfter = caret > block.size();
    std::size_t start = 0;
    for (std::size_t i = 0; i <= block.size();) {
        const std::size_t term = QBLineEdit::terminatorLength(block, i);
        if (i == block.size() || term > 0) {
            if (!out.caretAfter && caret >= start && caret <= i) {
                out.caretLine = out.lines.size();
                out.caretColumn = caret - start;
            }
            if (i < block.size() || i > start) out.lines.push_back(block.substr(start, i - start));
            if (i == block.size()) break;
            i += term;
            start = i;
            continue;
        }
        ++i;
    }
    if (out.lines.empty()) out.lines.push_back({});
    out.caretLine = std::min(out.caretLine, out.lines.size() - 1);
    return out;
}

// The row at `location`, or the row whose text ends exactly there (the last row, unterminated).
std::optional<std::size_t> rowAt(const std::vector<Paragraph>& rows, std::size_t location) {
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].range.contains(location) || (i + 1 == rows.size() && rows[i].range.end() == location)) return i;
    return std::nullopt;
}

bool isPlainText(const std::vector<Paragraph>& rows, std::size_t i) {
    if (i >= rows.size()) return false;
    const Paragraph& p = rows[i];
    return p.type.is(Kind::undefined) && !p.inCodeBlock && !p.inComment && !p.inTable;
}

// The last row of the block that row `r` starts or sits in: a whole code block, comment or table,
// a heading line on its own, any other row with the deeper rows hanging under it.
std::size_t blockEnd(const std::vector<Paragraph>& rows, std::size_t r) {
    const std::size_t n = rows.size();
    const Paragraph& p = rows[r];
    auto through = [&](std::size_t from, auto inside) {
        std::size_t j = from;
        while (j + 1 < n && inside(rows[j + 1])) ++j;
        return j + 1 < n ? j + 1 : j;  // the closing marker row, when there is one
    };
    if (p.inCodeBlock || (p.type.is(Kind::codeBlockFence) && r + 1 < n && rows[r + 1].inCodeBlock))
        return through(r, [](const Paragraph& q) { return q.inCodeBlock; });
    if (p.inComment || (p.type.is(Kind::htmlCommentOpen) && r + 1 < n && rows[r + 1].inComment))
        return through(r, [](const Paragraph& q) { return q.inComment; });
    if (p.inTable) {
        std::size_t j = r;
        while (j + 1 < n && rows[j + 1].inTable && rows[j + 1].tableID == p.tableID) ++j;
        return j;
    }
    if (p.type.isHeading()) return r;
    std::size_t last = r;
    for (std::size_t j = r + 1; j < n; ++j) {
        if (rows[j].type.is(Kind::isEmpty)) continue;
        if (rows[j].type.isHeading() || rows[j].tabLevel <= p.tabLevel) break;
        last = j;
    }
    return last;
}

QBBlockInsertion::Placement assemble(const BlockLines& block, std::u16string_view prefix, QBTextRange range,
                                     std::u16string leading, std::u16string_view trailing) {
    QBBlockInsertion::Placement out;
    out.range = range;
    out.text = std::move(leading);
    for (std::size_t i = 0; i < block.lines.size(); ++i) {
        if (i > 0) out.text += u'\n';
        if (!block.lines[i].empty()) out.text += prefix;
        if (!block.caretAfter && i == block.caretLine)
            out.caret = out.text.size() + std::min(block.caretColumn, block.lines[i].size());
        out.text += block.lines[i];
    }
    out.text += trailing;
    if (block.caretAfter) out.caret = out.text.size();
    return out;
}

}  // namespace

namespace QBBlockInsertion {

std::string_view caseName(Refusal) { return "foldedSection"; }

std::string_view caseName(BlockKind kind) {
    switch (kind) {
        case BlockKind::table: return "table";
        case BlockKind::codeBlock: return "codeBlock";
        case BlockKind::quote: return "quote";
        case BlockKind::horizontalRule: return "horizontalRule";
    }
    return "table";
}

std::string_view caseName(InsertOutcome outcome) {
    switch (outcome) {
        case InsertOutcome::inserted: return "inserted";
        case InsertOutcome::refusedFoldedSection: return "refusedFoldedSection";
        case InsertOutcome::notAvailable: return "notAvailable";
    }
    return "inserted";
}

Placement placement(std::u16string_view block, std::size_t caretLocation, std::u16string_view text,
                    const std::vector<Paragraph>& rows, std::size_t caretInBlock) {
    const BlockLines lines = splitBlock(block, caretInBlock);
    caretLocation = std::min(caretLocation, text.size());
    const QBTextRange line = QBLineEdit::lineRange(text, caretLocation);
    const std::u16string_view lineText = text.substr(line.location, line.length);

    if (QBLineEdit::isBlank(lineText)) {
        // The block takes the line's place; the line's terminator stays after it.
        const auto row = rowAt(rows, line.location);
        std::u16string leading;
        if (row && *row > 0 && isPlainText(rows, *row - 1)) leading = u"\n";
        const std::size_t term = QBLineEdit::terminatorLength(text, line.end());
        std::u16string_view trailing;
        if (term == 0) trailing = u"\n";
        else if (row && isPlainText(rows, *row + 1)) trailing = u"\n";
        return assemble(lines, QBLineEdit::leadingIndentation(lineText), line, std::move(leading), trailing);
    }

    std::size_t insertion = text.size();
    std::optional<std::size_t> last;
    if (const auto row = rowAt(rows, caretLocation)) {
        if (rows[*row].childrenAreFolded) return Placement::refused(Refusal::foldedSection);
        last = blockEnd(rows, *row);
        insertion = std::min(rows[*last].range.end(), text.size());
    }
    std::u16string leading;
    if (insertion > 0 && !QBUnicode::isNewline(text[insertion - 1])) leading = u"\n";
    if (last && isPlainText(rows, *last)) leading += u"\n";
    std::u16string_view trailing = u"\n";
    if (last && *last + 1 < rows.size() && rows[*last + 1].range.location == insertion && isPlainText(rows, *last + 1))
        trailing = u"\n\n";
    return assemble(lines, {}, {insertion, 0}, std::move(leading), trailing);
}

BlockTemplate blockTemplate(BlockKind kind) {
    switch (kind) {
        case BlockKind::table: return {u"|  |  |\n| --- | --- |\n|  |  |", 2, "Insert Table"};
        case BlockKind::codeBlock: return {u"```\n\n```", 4, "Insert Code Block"};
        case BlockKind::quote: return {u"> ", 2, "Insert Quote"};
        case BlockKind::horizontalRule: return {u"---", std::u16string::npos, "Insert Horizontal Rule"};
    }
    return {u"---", std::u16string::npos, "Insert Horizontal Rule"};
}

InsertOutcome insertBlock(QBDocumentCore& core, std::u16string_view block, std::size_t caretInBlock, std::string actionName) {
    const Placement p = placement(block, core.mutator.selection().location, core.mutator.text(), core.paragraphs, caretInBlock);
    if (p.kind == Placement::Kind::refused) return InsertOutcome::refusedFoldedSection;
    QBUndoableEdit::apply(core, {{p.range, p.text}}, std::move(actionName), {p.range.location + p.caret, 0});
    return InsertOutcome::inserted;
}

InsertOutcome insertBlock(QBDocumentCore& core, BlockKind kind) {
    if (kind == BlockKind::table && !core.capabilities.tables) return InsertOutcome::notAvailable;
    const BlockTemplate t = blockTemplate(kind);
    return insertBlock(core, t.text, t.caret, t.actionName);
}

}  // namespace QBBlockInsertion

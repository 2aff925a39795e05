#pragma once
// Placing a multi-line block (a table, a code block, a quote, a rule) at the caret. On a blank line
// the block takes the line's place and its indentation; on a line with text it goes after that
// row's block (the row with the rows that hang under it), so it never splits a list item from its
// children or lands inside a code block, table or comment.
//
// Line breaks around the block: one where the block would otherwise share a line, and a blank line
// between the block and a neighbouring plain text row (a plain line right after a table or quote
// would read as part of it, and a paragraph right above "---" would become a heading).
#include "QBCore/platform/QBTextRange.hpp"
#include "QBCore/text/Paragraph.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class QBDocumentCore;

namespace QBBlockInsertion {

enum class Refusal : std::uint8_t { foldedSection };
std::string_view caseName(Refusal refusal);

struct Placement {
    enum class Kind : std::uint8_t { insert, refused };
    Kind kind = Kind::insert;
    QBTextRange range;     // insert: replace this range...
    std::u16string text;   // ...by this text
    Refusal refusal = Refusal::foldedSection;  // refused: why
    std::size_t caret = 0;  // insert: the block caret given to placement(), as an offset into `text`

    static Placement refused(Refusal why) { return {Kind::refused, {}, {}, why, 0}; }
    friend bool operator==(const Placement&, const Placement&) = default;
};

// `block` uses any line terminators (written back as "\n"); `caretInBlock` is an offset into it.
// `rows` are the document core's rows over `text`.
Placement placement(std::u16string_view block, std::size_t caretLocation, std::u16string_view text,
                    const std::vector<Paragraph>& rows, std::size_t caretInBlock = 0);

// The blocks the editor offers, with where the caret goes inside each.
enum class BlockKind : std::uint8_t { table, codeBlock, quote, horizontalRule };
std::string_view caseName(BlockKind kind);
struct BlockTemplate {
    std::u16string text;
    std::size_t caret;
    std::string actionName;  // the undo step's name
};
BlockTemplate blockTemplate(BlockKind kind);

enum class InsertOutcome : std::uint8_t { inserted, refusedFoldedSection, notAvailable };
std::string_view caseName(InsertOutcome outcome);

// Inserts at the mutator's caret (the selection's start) as one undo step named `actionName`, and
// leaves the caret at `caretInBlock` inside the placed block.
InsertOutcome insertBlock(QBDocumentCore& core, std::u16string_view block, std::size_t caretInBlock, std::string actionName);
// A template block; tables only where the document offers them.
InsertOutcome insertBlock(QBDocumentCore& core, BlockKind kind);

}  // namespace QBBlockInsertion

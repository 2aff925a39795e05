#pragma once
// Our renderer of inline markdown into attributed text: it lexes the text with the inline `Lexer`
// and marks, in UTF-16 units, the delimiter characters of every styled span (the style set of
// QBAttributeKey) and every construct whose words never take a style (the illegal set).
//
// Only delimiters the lexer actually paired are marked: an opener whose span an outer closer cut
// short is plain text in the note, so it carries no key. Every "begin" mark therefore has its
// "end" mark on the same line, and inline code always marks both backtick runs.
#include "QBCore/projects/QBProjectTerms.hpp"
#include "QBCore/text/QBAttributedText.hpp"

#include <cstddef>
#include <memory>
#include <string_view>

class QBDocumentCore;
struct Paragraph;

namespace QBInlineRenderer {

// The marks of `text` (any number of lines), runs in order of location.
QBAttributedText render(std::u16string_view text, std::shared_ptr<const QBProjectTermsSnapshot> projectTerms = nullptr);

// Where the line's own text begins: after its indentation and its line-start markers (heading
// hashes, list and task markers, quote markers), which no inline style may enclose.
std::size_t contentStart(std::u16string_view line);

// Whether inline markdown is live on this row at all: code blocks, their fences and HTML comment
// regions show their text as written.
bool rendersInline(const Paragraph& row);

// The row's line text (terminator excluded) with its marks; nothing marked where rendersInline()
// says no. Offsets are relative to the row's start.
QBAttributedText renderRow(const QBDocumentCore& core, std::size_t index);

// Renders the row again and stores the result in its `attrText` cache. A cached value is not
// checked against the row's context (a fence typed above turns a row into code without touching
// its text), so the view layer calls this for the rows an edit or re-classification touched, and
// commands that need marks render afresh with renderRow().
void refreshRowCache(QBDocumentCore& core, std::size_t index);

}  // namespace QBInlineRenderer

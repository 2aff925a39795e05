#pragma once
// Inline style commands over the document core: where styles may go, toggling one style over the
// selection, and Clear Formatting. Planning is pure (it reads the core's rows and text and returns
// the replacements); the commands apply a plan through the core's text mutator as one undo step.
// The toggle rules are described at the top of QBTextStyleHelper.cpp.
#include "QBCore/text/QBAttributeKey.hpp"
#include "QBCore/text/QBTextReplacement.hpp"
#include "QBCore/text/TextStyle.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class QBDocumentCore;
struct Paragraph;

namespace QBTextStyleHelper {

inline constexpr const auto& styleKeys = QBAttributeKey::styleSet;      // delimiter keys (eleven)
inline constexpr const auto& illegalKeys = QBAttributeKey::illegalSet;  // construct keys (nine)

// "Toggle " and the style's name, e.g. "Toggle bold".
std::string toggleActionName(TextStyle style);
inline constexpr std::string_view clearFormattingActionName = "Clear Formatting";

// --- Eligibility ---
// A quote line opening an admonition: after the ">" markers, spaces and tabs it starts with "[!"
// and holds a "]".
bool isAdmonitionLine(std::u16string_view lineText);
// Whether any inline style may be written on the row (code, tables, comments, markers and
// admonition lines take none).
bool acceptsInlineStyles(const Paragraph& row, std::u16string_view lineText);
// The same, with the per-style exception: headings take no bold (they are drawn bold already).
bool acceptsStyle(const Paragraph& row, std::u16string_view lineText, TextStyle style);

// --- Planning ---
enum class StyleOutcome : std::uint8_t { added, removed, cleared, unchanged };
std::string_view caseName(StyleOutcome outcome);

struct StyleEdit {
    StyleOutcome outcome = StyleOutcome::unchanged;
    std::vector<QBTextReplacement> replacements;  // against the core's current text; empty when unchanged
    QBTextRange selectionAfter;
};

StyleEdit planToggle(const QBDocumentCore& core, TextStyle style, QBTextRange selection);
StyleEdit planClearFormatting(const QBDocumentCore& core, QBTextRange selection);

// --- Commands (on the mutator's selection) ---
// Each applies its plan as one undo step named as above; an `unchanged` plan edits nothing and
// registers no step.
StyleOutcome toggleStyle(QBDocumentCore& core, TextStyle style);
StyleOutcome clearFormatting(QBDocumentCore& core);

}  // namespace QBTextStyleHelper

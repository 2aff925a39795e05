#pragma once
// Small helpers shared by the QBDocumentCore*.cpp files that cut rows out of the buffer and put
// them back (folding, hoisting, saving). Not part of the core's interface.
#include "QBCore/platform/QBUnicode.hpp"
#include "QBCore/text/FoldedSection.hpp"
#include "QBCore/text/Paragraph.hpp"

#include <string>
#include <string_view>

namespace QBDocumentCoreInternal {

inline constexpr const char* kLogCategory = "DocumentCore";

// The text a cut-out row carries: attrText when present (it is what goes back into the
// buffer), else text.
inline std::u16string_view storedText(const Paragraph& p) {
    if (p.attrText) return p.attrText->string;
    if (p.text) return *p.text;
    return {};
}

// Sets a row's cached text and attributed text to `text`, keeping the attribute runs when the
// attributed text already holds exactly this text.
inline void setStoredText(Paragraph& p, std::u16string_view text) {
    if (!p.text || *p.text != text) p.text.emplace(text);
    if (!p.attrText) p.attrText.emplace();
    if (p.attrText->string != text) {
        p.attrText->string.assign(text);
        p.attrText->runs.clear();
    }
}

inline bool endsWithNewline(std::u16string_view text) {
    return !text.empty() && QBUnicode::isNewline(static_cast<char32_t>(text.back()));
}

// A section that ends the note keeps its last row re-insertable before other text: it gets a
// line feed (text, attrText and length). Returns whether one was added.
inline bool addTerminatorIfMissing(FoldedSection& section) {
    if (section.paragraphs.empty()) return false;
    Paragraph& last = section.paragraphs.back();
    if (endsWithNewline(storedText(last))) return false;
    setStoredText(last, std::u16string(storedText(last)) + u"\n");
    ++last.range.length;
    ++section.characters;
    return true;
}

// Takes back a line feed addTerminatorIfMissing added.
inline void removeTerminator(Paragraph& p) {
    std::u16string text(storedText(p));
    if (text.empty() || text.back() != u'\n') return;
    text.pop_back();
    setStoredText(p, text);
    if (p.range.length > 0) --p.range.length;
}

// "{location, length}", the way ranges appear in the log.
inline std::string rangeText(QBTextRange range) {
    return "{" + std::to_string(range.location) + ", " + std::to_string(range.length) + "}";
}

}  // namespace QBDocumentCoreInternal

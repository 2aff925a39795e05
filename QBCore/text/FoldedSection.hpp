#pragma once
// Rows cut out of the editor's text by a fold, and the hoist stack entries that cut away
// everything around a hoisted row. QBDocumentCore owns both; the buffer only ever shows the
// visible text, while these records let the core rebuild the whole note at any moment.
#include "QBCore/platform/QBUUID.hpp"
#include "QBCore/text/Paragraph.hpp"

#include <cstddef>
#include <optional>
#include <vector>

struct FoldedSection {
    std::vector<Paragraph> paragraphs;  // hidden rows in document order, with text and range as hidden
    std::optional<QBUUID> id;           // id of the fold owner row
    std::size_t characters = 0;         // total UTF-16 length of the hidden text
};

struct HoistState {
    QBUUID rootID;
    QBUUID token;  // fresh per hoist; matches undo steps to this entry
    std::vector<Paragraph> prefixParagraphs;
    std::vector<Paragraph> suffixParagraphs;
    std::size_t prefixCharCount = 0;
    std::size_t suffixCharCount = 0;
    std::vector<FoldedSection> stashedFoldedSections;
};

struct HoistExit {
    HoistState state;
    std::size_t prefixLength = 0;
    std::size_t suffixLength = 0;
    QBTextRange selection;
    bool ownStep = false;
    bool addedLineBreak = false;
};

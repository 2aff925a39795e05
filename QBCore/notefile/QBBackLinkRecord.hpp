#pragma once
// One outgoing wiki link of a note as the index stored it, handed to the note loader so that the
// editor can show whether the link leads anywhere.
#include "QBCore/platform/QBUUID.hpp"

#include <cstdint>
#include <optional>
#include <string>

struct QBBackLinkRecord {
    QBUUID uniqueIdentifier;
    std::optional<QBUUID> targetNoteID;  // none while the link is unresolved
    std::string targetNoteReference;     // the link text as written
    std::int64_t sourceParagraphIndex = 0;  // row index in the full note, folds expanded
    std::string sourceParagraph;

    friend bool operator==(const QBBackLinkRecord&, const QBBackLinkRecord&) = default;
};

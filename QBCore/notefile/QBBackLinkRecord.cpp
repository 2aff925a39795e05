#include "QBCore/notefile/QBBackLinkRecord.hpp"

#include "QBCore/index/QBIndexEntities.hpp"

QBBackLinkRecord QBBackLinkRecord::fromIndex(const QBBackLink& link) {
    return {link.id, link.targetNoteID, link.targetNoteReference, link.sourceParagraphIndex, link.sourceParagraph};
}

#include "QBCore/index/store/QBIndexRecords.hpp"

QBTaskRecord QBIndexRecords::task(const QBTask& task, const QBNote& owner) {
    QBTaskRecord record;
    record.uniqueIdentifier = task.id;
    record.paragraphNumber = task.paragraphIndex;
    record.noteUpdateIdentifier = owner.id;
    record.text = task.text;
    record.isComplete = task.isComplete;
    record.percentComplete = task.isComplete ? 100 : 0;
    record.dateCreated = owner.creationDate;
    record.dateCompleted = task.dateCompleted;
    record.dateDue = task.dateDue;
    record.priority = task.priority;
    record.comments = task.detail.value_or(std::string());
    return record;
}

QBBackLinkRecord QBIndexRecords::backLink(const QBBackLink& link) {
    return {link.id, link.targetNoteID, link.targetNoteReference, link.sourceParagraphIndex, link.sourceParagraph};
}

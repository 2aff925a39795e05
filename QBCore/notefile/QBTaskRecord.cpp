#include "QBCore/notefile/QBTaskRecord.hpp"

#include "QBCore/index/QBIndexEntities.hpp"

#include <algorithm>

QBTaskRecord QBTaskRecord::fromIndex(const QBTask& task, const QBNote& owner) {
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

QBTaskDetail QBTaskRecord::taskDetail() const {
    QBTaskDetail detail;
    detail.dateCreated = dateCreated;
    detail.text = text;
    detail.dateCompleted = dateCompleted;
    detail.dateDue = dateDue;
    detail.startDate = startDate;
    // Records written by other tools may carry any number; the row only knows the 0..3 scale.
    detail.priority = static_cast<int>(std::clamp<std::int64_t>(priority, 0, 3));
    detail.isComplete = isComplete;
    if (!comments.empty()) detail.comments = comments;
    detail.reminderSet = reminderSet;
    detail.percentComplete = static_cast<double>(percentComplete);
    return detail;
}

#include "QBCore/notefile/QBTaskRecord.hpp"

#include <algorithm>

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

#pragma once
// Task metadata a task row may carry in the editor; persisted as a keyed record whose keys are
// exactly these field names.
#include "QBCore/platform/QBClock.hpp"

#include <optional>
#include <string>

struct QBTaskDetail {
    QBInstant dateCreated{};
    std::string text;
    std::optional<QBInstant> dateCompleted;
    std::optional<QBInstant> dateDue;
    std::optional<QBInstant> startDate;
    int priority = 0;  // 0 none, 1 low, 2 medium, 3 high
    bool isComplete = false;
    std::optional<std::string> comments;
    bool reminderSet = false;
    double percentComplete = 0;
    friend bool operator==(const QBTaskDetail&, const QBTaskDetail&) = default;
};

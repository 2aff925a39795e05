#pragma once
// A task line as the index stored it, handed to the note loader to give the matching task row its
// detail. Records are matched to rows by `paragraphNumber` (a row index in the full note, folds
// expanded) and only for the note named by `noteUpdateIdentifier`: the index can lag the file, so a
// record is a hint about a row, never a row itself.
#include "QBCore/platform/QBClock.hpp"
#include "QBCore/platform/QBUUID.hpp"
#include "QBCore/text/QBTaskDetail.hpp"

#include <cstdint>
#include <optional>
#include <string>

struct QBTaskRecord {
    QBUUID uniqueIdentifier;
    std::int64_t paragraphNumber = 0;
    QBUUID noteUpdateIdentifier;  // the note the record belongs to
    std::string text;
    bool isComplete = false;
    std::int64_t percentComplete = 0;
    QBInstant dateCreated{};
    std::optional<QBInstant> dateCompleted;
    std::optional<QBInstant> dateDue;
    std::optional<QBInstant> startDate;
    std::int64_t priority = 0;  // 0 none, 1 low, 2 medium, 3 high
    std::string comments;
    bool reminderSet = false;

    // The detail a task row carries in the editor.
    QBTaskDetail taskDetail() const;

    friend bool operator==(const QBTaskRecord&, const QBTaskRecord&) = default;
};

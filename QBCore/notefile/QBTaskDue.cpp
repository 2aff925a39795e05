#include "QBCore/notefile/QBTaskDue.hpp"

#include "QBCore/notefile/QBDateOnly.hpp"
#include "QBCore/notefile/QBTaskMarker.hpp"
#include "QBCore/platform/QBDateFormat.hpp"
#include "QBCore/platform/QBUnicode.hpp"

using namespace std::chrono;

QBInstant QBTaskDue::dueMoment(local_days day, std::string_view zoneID) {
    // instantFromLocal always forms a moment (a skipped 17:00 moves forward past the gap), so the
    // start-of-day fallback for a moment that cannot be formed is never needed.
    return QBDateFormat::instantFromLocal(local_time<milliseconds>{day + kDueHour}, zoneID);
}

bool QBTaskDue::isOverdue(local_days day, QBInstant now, std::string_view zoneID) {
    return now >= dueMoment(day, zoneID);
}

bool QBTaskDue::isOverdue(local_days day) {
    const auto clock = QBClock::current();
    return isOverdue(day, clock->now(), clock->timeZoneID());
}

int QBTaskDue::daysUntil(local_days day, QBInstant now, std::string_view zoneID) {
    // Whole calendar days: counting hours would lose or gain a day across a clock change.
    return static_cast<int>((day - QBDateFormat::localDay(now, zoneID)).count());
}

std::optional<local_days> QBTaskDue::dueDay(std::string_view taskText) {
    std::optional<local_days> due;
    for (std::string_view value : QBTaskMarker::values(taskText, QBTaskMarker::kDue))
        if (auto day = QBDateOnly::parseDay(value)) due = day;
    return due;
}

bool QBTaskDue::hasOverdueDueMarker(std::string_view taskText, QBInstant now, std::string_view zoneID) {
    if (taskText.find("due:") == std::string_view::npos) return false;
    auto day = dueDay(taskText);
    return day && isOverdue(*day, now, zoneID);
}

bool QBTaskDue::hasOverdueDueMarker(std::u16string_view taskText, QBInstant now, std::string_view zoneID) {
    if (taskText.find(u"due:") == std::u16string_view::npos) return false;
    return hasOverdueDueMarker(QBUnicode::toUTF8(taskText), now, zoneID);
}

std::optional<int> QBDaysUntilDue::compute(const std::vector<Task>& tasks, QBInstant now, std::string_view zoneID) {
    std::optional<local_days> earliest;
    for (const Task& task : tasks)
        if (!task.isComplete && task.dueDate && (!earliest || *task.dueDate < *earliest)) earliest = task.dueDate;
    if (!earliest) return std::nullopt;
    return QBTaskDue::daysUntil(*earliest, now, zoneID);
}

std::string QBDaysUntilDue::label(std::optional<int> days) {
    if (!days) return "\u2014";
    if (*days == 0) return "Today";
    if (*days > 0) return std::to_string(*days) + "d";
    return std::to_string(*days) + "d (overdue)";
}

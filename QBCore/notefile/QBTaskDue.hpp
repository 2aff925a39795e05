#pragma once
// When a task is due and when it is overdue. A due day is a calendar day; the task becomes
// overdue at 17:00:00 on that day's wall clock in the user's zone (the end of a working day,
// not midnight). 17:00 is found through the zone's rules, never by adding hours to midnight,
// so it stays 17:00 on the days the clocks change. Only open and in-progress tasks can be
// overdue: callers leave done and cancelled tasks out.
#include "QBCore/platform/QBClock.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct QBTaskDue {
    static constexpr std::chrono::hours kDueHour{17};

    // 17:00:00 on `day` in the zone; when the zone skips that reading, the first moment after it.
    static QBInstant dueMoment(std::chrono::local_days day, std::string_view zoneID);
    // now ≥ dueMoment(day).
    static bool isOverdue(std::chrono::local_days day, QBInstant now, std::string_view zoneID);
    static bool isOverdue(std::chrono::local_days day);  // QBClock::current()
    // Calendar days from today to the due day (negative when past), in the zone.
    static int daysUntil(std::chrono::local_days day, QBInstant now, std::string_view zoneID);

    // The due day of a task's text: the value of its "due:" marker read as "yyyy-MM-dd" (the last
    // valid one when there are several, as extraction reads them in order).
    static std::optional<std::chrono::local_days> dueDay(std::string_view taskText);
    // Whether the text of a task line carries a due marker that is overdue at `now` in the zone.
    // The caller decides whether the task is open. Cheap when the line has no "due:" at all.
    static bool hasOverdueDueMarker(std::string_view taskText, QBInstant now, std::string_view zoneID);
    static bool hasOverdueDueMarker(std::u16string_view taskText, QBInstant now, std::string_view zoneID);
};

// The "days until due" figure of a note: from today to the earliest due day among its tasks that
// are not complete.
struct QBDaysUntilDue {
    struct Task {
        std::optional<std::chrono::local_days> dueDate;
        bool isComplete = false;
    };

    static std::optional<int> compute(const std::vector<Task>& tasks, QBInstant now, std::string_view zoneID);
    // "—" for none, "Today" for 0, "3d", "-2d (overdue)".
    static std::string label(std::optional<int> days);
};

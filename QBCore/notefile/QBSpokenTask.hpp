#pragma once
// Task summaries meant to be read aloud ("2 tasks overdue. Send proofs, due yesterday. …"):
// dates become words relative to today, and task text is cleaned of what does not speak well.
#include "QBCore/platform/QBClock.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct QBSpokenTask {
    struct Item {
        std::string text;
        std::optional<std::chrono::local_days> due;
    };
    struct Answer {
        std::string full;        // the whole spoken answer
        std::string supporting;  // the shorter text shown beside it
    };

    // "today", "tomorrow", "yesterday"; within six days either way the weekday ("Monday");
    // further away the day and month ("14 March"), with the year when it is not this year's.
    static std::string dayWord(std::chrono::local_days date, QBInstant now, std::string_view zoneID);

    // "One task" / "N tasks", then " overdue" when `overdue`, then the first `readCount` items
    // (at least one) with their due words, then "N more." for the rest.
    static Answer summary(const std::vector<Item>& items, int readCount, bool overdue, QBInstant now,
                          std::string_view zoneID);

    // Web links become the word "link" and runs of white space one space.
    static std::string cleanedForSpeech(std::string_view text);
};

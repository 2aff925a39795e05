#pragma once
// The front matter block of a note file, as values. Reading and writing live in QBFrontMatter
// (the strict reader, the serialiser, the salvage reader); this header only carries the data so
// every subsystem can hold it.
#include "QBCore/platform/QBClock.hpp"
#include "QBCore/platform/QBUUID.hpp"

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Identity of one task line: matched back to its line by paragraphIndex and the task hash.
struct TaskEntry {
    int paragraphIndex = 0;          // zero-based line index in the body
    QBUUID id;
    std::optional<std::string> hash; // task hash of the line when last written
    friend bool operator==(const TaskEntry&, const TaskEntry&) = default;
};

struct TaskEntryMatch {
    std::vector<std::pair<int, TaskEntry>> assignments;  // (liveIndex, entry)
    std::vector<TaskEntry> unmatched;
};

struct QBFileFrontMatter {
    QBUUID id;
    QBInstant created{};
    std::optional<std::string> title;
    std::vector<int> foldedIndices;
    int cursorIndex = 0;
    std::optional<std::chrono::sys_days> dailyDate;  // a UTC calendar day
    std::vector<TaskEntry> taskEntries;
    std::map<std::string, std::string> userProperties;
    bool nameLocked = false;
    bool isFavourite = false;
    bool isArchived = false;
    bool isBook = false;
    std::optional<std::string> contentHash;
    std::map<std::string, std::string> tagRanks;
    friend bool operator==(const QBFileFrontMatter&, const QBFileFrontMatter&) = default;
};

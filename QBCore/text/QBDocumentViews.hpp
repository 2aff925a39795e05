#pragma once
// Read-only views of the rows handed to the user interface and to system integration. Texts are
// UTF-8 without the line terminator; ranges stay in the editor's UTF-16 units.
#include "QBCore/platform/QBTextRange.hpp"
#include "QBCore/platform/QBUUID.hpp"
#include "QBCore/text/ParagraphType.hpp"

#include <cstddef>
#include <optional>
#include <string>

struct Outline {
    std::size_t index = 0;  // row index
    std::string text;       // the heading's title, without its "#" marker
    int level = 0;          // heading level
    int tabLevel = 0;
};

struct TaskDisplayInfo {
    QBUUID id;
    std::size_t paragraphIndex = 0;
    std::string text;
    TaskStatus status = TaskStatus::notStarted;
    // Marker values exactly as written in the line ("due:2024-05-01" gives "2024-05-01").
    std::optional<std::string> dueDate;
    std::optional<std::string> doneDate;
    std::optional<std::string> priority;
    QBTextRange range;
};

struct QBParagraphInfo {
    QBUUID id;
    QBTextRange range;
    std::string text;
    int headingLevel = 0;  // 0 when not a heading
    int indentLevel = 0;   // the row's tabLevel
    bool isList = false;
    std::optional<std::string> listType;  // "ordered", "unordered" or "task" for list rows
    bool isFolded = false;
};

struct TaskSummary {
    int total = 0;
    int complete = 0;  // done and cancelled
    int overdue = 0;
    int notStarted = 0;
    int inProgress = 0;
    int done = 0;
    int cancelled = 0;
    friend bool operator==(const TaskSummary&, const TaskSummary&) = default;
};

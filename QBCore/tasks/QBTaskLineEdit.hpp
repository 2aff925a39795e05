#pragma once
// The edits the task file surgeon makes to one task line, as pure functions of the line's text
// (without its line break). Markers are matched and removed only in the task's text, after the
// checkbox prefix, so removing the last marker never eats the space that makes the line a task.
//
// Each function returns the new line; a result equal to the input means "unchanged".
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// A marker pattern given by a caller that does not compile; the message names it.
struct QBTaskPatternError : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

namespace QBTaskLineEdit {

// Status characters inside the checkbox: " " open (0), "/" in progress (1), "x" done (2),
// "-" cancelled (3).
std::optional<int> statusOfCharacter(char c);
char characterOfStatus(int status);  // status must be 0..3

// The status in the line's first "[ ]", or nullopt when there is none or its character is not one
// of the four.
std::optional<int> status(std::string_view line);

// The checkbox set to `status`; going to done appends " done:" + `today` unless the line already
// holds "done:", leaving done removes every done marker. Nullopt when the current status cannot
// be read.
std::optional<std::string> withStatus(std::string_view line, int status, std::string_view today);

// Every marker matching `pattern` (an ICU regular expression) removed from the task's text, then
// `marker`, when given, appended after one space. Throws QBTaskPatternError for a bad pattern.
std::string withMarker(std::string_view line, std::string_view pattern, bool caseInsensitive,
                       const std::optional<std::string>& marker);
// "due:yyyy-MM-dd" replaced, added or (day none) removed.
std::string withDue(std::string_view line, std::optional<std::chrono::local_days> day);
// "priority:low|medium|high" replaced, added or (priority 0) removed.
std::string withPriority(std::string_view line, int priority);

// Everything after the checkbox prefix replaced by `text`; nullopt when the line has fewer than six
// characters after its indentation.
std::optional<std::string> withText(std::string_view line, std::string_view text);

// The line's leading spaces and tabs.
std::string_view indentation(std::string_view line);
// Whether the line is a comment (detail line) of a task: after its indentation it starts with
// "> " or is exactly ">".
bool isCommentLine(std::string_view line);

// Text put into a line: every line break (CR LF as one) becomes a space, so the edit stays on its
// one line and never splits the task or spills into the rows below.
std::string singleLine(std::string_view text);

}  // namespace QBTaskLineEdit

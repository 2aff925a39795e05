#pragma once
// Diagnostic log. Messages are the system's own log texts with printf-style placeholders that may
// carry privacy annotations ("%{public}ld", "%{bool,public}d"); the annotations are dropped when
// rendering, "%{bool}d" renders as true/false. Lines go to stderr at or above the chosen level and
// to the log file under the application-support folder (when it can be opened).
#include <cstdarg>
#include <string>

enum class QBLogLevel { debug = 0, info = 1, notice = 2, error = 3, fault = 4, off = 5 };

namespace QBLog {
void setStderrLevel(QBLogLevel level);  // default: error (the command line stays quiet)
void setFileLogging(bool enabled);      // default: on
// Renders a format the way log lines do; exposed so tests can check the texts.
std::string render(const char* format, ...);
std::string renderV(const char* format, va_list args);
void log(QBLogLevel level, const char* category, const char* format, ...);
// Receives every rendered line (tests use it to assert on log texts); nullptr removes it.
void setSink(void (*sink)(QBLogLevel, const std::string& category, const std::string& line));
}  // namespace QBLog

#define QB_LOG_DEBUG(cat, ...) QBLog::log(QBLogLevel::debug, cat, __VA_ARGS__)
#define QB_LOG_INFO(cat, ...) QBLog::log(QBLogLevel::info, cat, __VA_ARGS__)
#define QB_LOG_NOTICE(cat, ...) QBLog::log(QBLogLevel::notice, cat, __VA_ARGS__)
#define QB_LOG_ERROR(cat, ...) QBLog::log(QBLogLevel::error, cat, __VA_ARGS__)

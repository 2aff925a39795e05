#pragma once
// Helpers for the conflict tests: exact file modification times and a capture of log lines.
#include "QBCore/platform/QBLog.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

inline void setModificationTime(const std::filesystem::path& path, long seconds, long nanoseconds = 0) {
    struct timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

inline struct timespec modificationTimeOf(const std::filesystem::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mtim;
}

// Collects every log line while alive.
class QBLogCapture {
public:
    QBLogCapture() {
        lines().clear();
        QBLog::setFileLogging(false);
        QBLog::setSink([](QBLogLevel, const std::string&, const std::string& line) { lines().push_back(line); });
    }
    ~QBLogCapture() { QBLog::setSink(nullptr); }
    static std::vector<std::string>& lines() {
        static std::vector<std::string> captured;
        return captured;
    }
};

#pragma once
// What the benchmarks that run the sync engine share: a work folder of their own, with HOME
// pointed into it so settings (the cold-build flag) and logs stay out of the user's folders.
#include "QBCore/platform/QBLog.hpp"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// `name` tells the programs' folders apart ("sync", "bulk"); made once per process.
inline std::filesystem::path QBBenchWorkFolder(const std::string& name) {
    static const std::filesystem::path p = [&] {
        std::filesystem::path dir = std::filesystem::temp_directory_path() / ("qb-bench-" + name + "-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir / "home");
        setenv("HOME", (dir / "home").c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_DATA_HOME");
        QBLog::setFileLogging(false);
        return dir;
    }();
    return p;
}

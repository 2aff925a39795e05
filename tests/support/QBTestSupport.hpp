#pragma once
// Shared test fixtures: a private temporary folder and a private HOME/XDG environment, so tests
// never touch the real user's files or depend on the machine's settings; and running commands.
#include "QBCore/projects/QBProjectTerms.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

class QBTempDir {
public:
    QBTempDir() {
        std::random_device rd;
        path_ = std::filesystem::temp_directory_path() / ("qbtest-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~QBTempDir() {
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    void write(const std::string& name, const std::string& bytes) const {
        auto p = path_ / name;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }
    std::string read(const std::string& name) const {
        std::ifstream in(path_ / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::filesystem::path path_;
};

// Every file under `root`, by relative path, with its bytes.
// The words of a collection that never chose its own, for writes in tests that are not about them.
inline const std::vector<std::string>& QBDefaultProjectKeywords() { return QBProjectTermsSnapshot::defaults().metadataKeywords; }

inline std::map<std::string, std::string> QBFilesUnder(const std::filesystem::path& root) {
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
        if (!e.is_regular_file()) continue;
        std::ifstream in(e.path(), std::ios::binary);
        out[e.path().lexically_relative(root).string()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return out;
}

// Points HOME and the XDG folders at a temporary folder for the lifetime of the object.
class QBTempHome {
public:
    QBTempHome() {
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DOCUMENTS_DIR"}) {
            const char* v = std::getenv(name);
            saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
        }
        setenv("HOME", dir_.path().c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_DATA_HOME");
        unsetenv("XDG_DOCUMENTS_DIR");
    }
    ~QBTempHome() {
        for (auto& [name, value] : saved_) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
    }
    const std::filesystem::path& path() const { return dir_.path(); }

private:
    QBTempDir dir_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// What a shell command wrote to stdout and its exit status (-1: it did not exit normally).
struct QBCommandRun {
    std::string out;
    int status = -1;
};

inline QBCommandRun QBRunShell(const std::string& command) {
    QBCommandRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) run.out.append(buffer, n);
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

#ifdef QB_QUILLBOOK_BINARY
// The built command, as a user runs it; stdout and stderr together.
// It never sees the user's own home: unless the test has pointed HOME and the XDG folders into
// the temporary folder (QBTempHome), it runs under one temporary home kept for the process.
inline QBCommandRun QBRunQuillbook(const std::string& arguments) {
    const std::string temp = std::filesystem::temp_directory_path().string() + "/";
    const auto isTemporary = [&](const char* name, bool unsetIsFine) {
        const char* value = std::getenv(name);
        if (!value || !*value) return unsetIsFine;
        return std::string(value).starts_with(temp);
    };
    std::string environment;
    if (!isTemporary("HOME", false) || !isTemporary("XDG_CONFIG_HOME", true) || !isTemporary("XDG_DATA_HOME", true)) {
        static const QBTempDir processHome;
        environment = "env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_DOCUMENTS_DIR HOME='" + processHome.path().string() + "' ";
    }
    return QBRunShell(environment + "'" + std::string(QB_QUILLBOOK_BINARY) + "' " + arguments + " 2>&1");
}

// What the built command prints on stdout alone, for output that is parsed (JSON, paths).
inline std::string QBQuillbookStdout(const std::string& arguments) {
    return QBRunShell("'" + std::string(QB_QUILLBOOK_BINARY) + "' " + arguments + " 2>/dev/null").out;
}
#endif

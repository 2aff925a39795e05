#pragma once
// Digests of the note files this process wrote, per location, so that the file event our own
// save causes is recognised as an echo and not indexed as an outside edit. Records older than
// 600 seconds are dropped. Process-wide, behind its own lock.
//
// Only the latest write to a location is an echo, and a match consumes it: after our save of B
// over A, a file that reads A again (a `git checkout`, another tool restoring it) is someone
// else's change and must be indexed, even though we once wrote A there ourselves.
#include "QBCore/platform/QBClock.hpp"

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

class QBOwnFileContent {
public:
    struct Write {
        std::string digest;
        QBInstant at;
    };
    static constexpr std::chrono::seconds kLifetime{600};

    static QBOwnFileContent& shared();

    // Appends a record (an empty digest is not recorded) and drops the location's expired ones.
    void record(const std::filesystem::path& location, const std::string& digest, QBInstant at = QBNow());
    // True when `digest` is the latest write to the location and younger than 600 seconds; that
    // record is then removed. An empty digest is never an echo.
    bool consumeEcho(const std::filesystem::path& location, const std::string& digest, QBInstant now = QBNow());
    // The same test without consuming.
    bool isEcho(const std::filesystem::path& location, const std::string& digest, QBInstant now = QBNow()) const;
    std::vector<Write> writes(const std::filesystem::path& location) const;
    void removeAll();

private:
    mutable std::mutex lock_;
    std::unordered_map<std::string, std::vector<Write>> writes_;
};

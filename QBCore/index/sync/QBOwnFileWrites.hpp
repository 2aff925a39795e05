#pragma once
// Note files this process is writing right now. A writer holds a Scope around the write; the sync
// engine's consumer waits (briefly) while a location is being written, so it never indexes a
// half-finished save as someone else's edit. Process-wide, behind its own lock.
#include <filesystem>
#include <mutex>
#include <string>
#include <unordered_map>

class QBOwnFileWrites {
public:
    static QBOwnFileWrites& shared();

    void begin(const std::filesystem::path& location);
    // The entry goes when its count returns to zero.
    void end(const std::filesystem::path& location);
    bool isWriting(const std::filesystem::path& location) const;

    // begin() now, end() when it goes out of scope (also when the write throws).
    class Scope {
    public:
        explicit Scope(std::filesystem::path location, QBOwnFileWrites& writes = shared())
            : location_(std::move(location)), writes_(writes) { writes_.begin(location_); }
        ~Scope() { writes_.end(location_); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        std::filesystem::path location_;
        QBOwnFileWrites& writes_;
    };

    // One spelling per file, so "a/./b.md" and "a/b.md" are one entry.
    static std::string key(const std::filesystem::path& location);

private:
    mutable std::mutex lock_;
    std::unordered_map<std::string, int> inFlight_;
};

#pragma once
// A thin handle on one Linux inotify instance: folder watches, a reader that waits with a
// timeout, and a wake-up another thread can use to interrupt the wait (so a reader thread can be
// told to stop without closing a descriptor under it). Event flags are translated into our own
// bit set so callers never need the kernel header.
//
// Not thread-safe except wake(): one reader thread owns the instance.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class QBInotify {
public:
    enum Flag : std::uint32_t {
        created = 1u << 0,           // an entry appeared in the watched folder
        modified = 1u << 1,          // a file's content was written
        attributesChanged = 1u << 2, // permissions, times, extended attributes
        closedAfterWrite = 1u << 3,
        deleted = 1u << 4,           // an entry was removed from the watched folder
        movedFrom = 1u << 5,         // an entry was renamed away (pair with movedTo by cookie)
        movedTo = 1u << 6,           // an entry was renamed into the folder
        selfDeleted = 1u << 7,       // the watched folder itself was removed
        selfMoved = 1u << 8,         // the watched folder itself was renamed
        watchRemoved = 1u << 9,      // the watch is gone (folder deleted or watch removed)
        overflow = 1u << 10,         // the kernel's queue overflowed: events were lost
        unmounted = 1u << 11,
        isDirectory = 1u << 12,      // the entry named is a folder
    };

    struct Event {
        int watch = -1;              // -1 for overflow
        std::uint32_t flags = 0;     // Flag bits
        std::uint32_t cookie = 0;    // equal for the two halves of one rename
        std::string name;            // entry name inside the watched folder; empty for self events
        bool has(Flag f) const { return (flags & f) != 0; }
    };

    enum class WaitResult { ready, timedOut, woken, failed };

    QBInotify();
    ~QBInotify();
    QBInotify(const QBInotify&) = delete;
    QBInotify& operator=(const QBInotify&) = delete;

    bool isOpen() const { return fd_ >= 0 && wakeFd_ >= 0; }
    int openError() const { return openError_; }

    // Watches a folder for entry and content events. With `followSymlink` false the path must be
    // a real folder, not a symbolic link to one (so a walk can never leave the tree through a link).
    // Returns the watch descriptor (the same one when the folder is already watched, whatever the
    // path), or -1 with `error` set to errno.
    int addWatch(const std::filesystem::path& folder, bool followSymlink, int& error);
    void removeWatch(int watch);

    // Waits until events can be read, wake() is called, or the timeout passes (none: forever).
    WaitResult wait(std::optional<std::chrono::milliseconds> timeout);
    // Reads every event queued right now without blocking.
    std::vector<Event> readAvailable();
    // Safe from any thread: the current or next wait() returns `woken`.
    void wake();

private:
    int fd_ = -1;
    int wakeFd_ = -1;
    int openError_ = 0;
};

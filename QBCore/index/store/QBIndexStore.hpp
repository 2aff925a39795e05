#pragma once
// One index store file: opening it (with the probe and the recovery of a corrupt file) and
// handing out contexts, each its own connection. Several processes may open the same file:
// WAL lets readers run beside the one writer, and writers wait on a busy timeout.
//
// Recovery is only for corruption. A file that SQLite reports as corrupt or not a database is
// moved aside (one backup kept: the store's name + ".corrupt") and a fresh store is made; the
// caller then rebuilds the index from the note files. Anything else — a full disk, a folder
// without write permission, a lock held too long, a directory where the file should be — is
// reported and nothing is touched, because deleting a healthy store would not cure it.
#include "QBCore/index/store/QBIndexContext.hpp"

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

struct QBIndexStoreError : std::runtime_error {
    enum class Kind { volumeOutOfSpace, directoryNotCreatable, directoryMissing, directoryNotWritable, creationFailed };
    QBIndexStoreError(Kind kind, const std::string& message) : std::runtime_error(message), kind(kind) {}
    Kind kind;
};

class QBIndexStore {
public:
    struct Opened {
        std::shared_ptr<QBIndexStore> store;
        bool needsFullRebuild = false;  // recreated, replaced or failed its probe
    };

    // Creates the folder when missing, opens or creates the store, probes it. Throws
    // QBIndexStoreError with one of the five diagnostic messages when it cannot be opened.
    static Opened open(const std::filesystem::path& path);

    // A fresh connection. Throws QBSQLiteError.
    std::unique_ptr<QBIndexContext> newContext() const { return std::make_unique<QBIndexContext>(path_); }
    const std::filesystem::path& path() const { return path_; }

    // Held while one process builds the index from nothing (a cold build, a rebuild) or recovers
    // a damaged file, so that two processes never clear and fill one store at the same time: the
    // second waits, then finds the index built. An advisory lock on "<store>.lock", released when
    // the object goes; not re-entrant, so take it once per build.
    class BuildLock {
    public:
        explicit BuildLock(const std::filesystem::path& storePath);
        ~BuildLock();
        BuildLock(const BuildLock&) = delete;
        BuildLock& operator=(const BuildLock&) = delete;

    private:
        int fd_ = -1;
    };
    BuildLock lockForBuild() const { return BuildLock(path_); }
    static std::filesystem::path lockPath(const std::filesystem::path& path) { return path.string() + ".lock"; }

    // The store file and its "-shm" and "-wal" companions; files that are absent are ignored.
    static void removeFiles(const std::filesystem::path& path);
    static std::filesystem::path backupPath(const std::filesystem::path& path) { return path.string() + ".corrupt"; }

private:
    explicit QBIndexStore(std::filesystem::path path) : path_(std::move(path)) {}
    std::filesystem::path path_;
};

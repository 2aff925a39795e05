#include "QBCore/index/store/QBIndexStore.hpp"

#include "QBCore/index/store/QBIndexSchema.hpp"
#include "QBCore/platform/QBLog.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace fs = std::filesystem;
using StoreErrorKind = QBIndexStoreError::Kind;

namespace {

fs::path companion(const fs::path& path, const char* suffix) { return path.string() + suffix; }

// Opens one connection, creates or replaces the schema. Returns whether tables were replaced.
bool openAndPrepare(const fs::path& path) {
    QBIndexContext context(path);
    return QBIndexSchema::prepare(context.database());
}

// Keeps the damaged file for a later look, with its journal so the backup stays readable.
// The shared-memory index is only derived state and is dropped.
void moveAside(const fs::path& path) {
    const fs::path backup = QBIndexStore::backupPath(path);
    QBIndexStore::removeFiles(backup);
    std::error_code ec;
    fs::rename(path, backup, ec);
    if (ec) fs::remove(path, ec);
    fs::rename(companion(path, "-wal"), companion(backup, "-wal"), ec);
    if (ec) fs::remove(companion(path, "-wal"), ec);
    fs::remove(companion(path, "-shm"), ec);
    QB_LOG_NOTICE("index", "Index store %{public}s was corrupt; moved aside to %{public}s", path.c_str(), backup.c_str());
}

QBIndexStoreError diagnose(const fs::path& path, const std::exception& first) {
    const std::string why = first.what();
    const fs::path folder = path.parent_path();
    fs::path existing = folder;
    std::error_code ec;
    while (!existing.empty() && !fs::exists(existing, ec) && existing != existing.parent_path()) existing = existing.parent_path();
    struct statvfs vfs {};
    if (!existing.empty() && ::statvfs(existing.c_str(), &vfs) == 0 &&
        static_cast<unsigned long long>(vfs.f_bavail) * vfs.f_frsize <= 9'999'999ull)
        return {StoreErrorKind::volumeOutOfSpace, "Store volume out of space. first=" + why};
    if (!fs::is_directory(folder, ec)) {
        fs::create_directories(folder, ec);
        if (ec || !fs::is_directory(folder)) return {StoreErrorKind::directoryNotCreatable, "Store directory could not be created. first=" + why};
        return {StoreErrorKind::directoryMissing, "Store directory was missing. first=" + why};
    }
    if (::access(folder.c_str(), W_OK) != 0) return {StoreErrorKind::directoryNotWritable, "Store directory not writable. first=" + why};
    return {StoreErrorKind::creationFailed, "Store creation failed. first=" + why};
}

}  // namespace

QBIndexStore::BuildLock::BuildLock(const fs::path& storePath) {
    const fs::path lock = lockPath(storePath);
    fd_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        // Without the lock file the build still runs; it only loses its guard against another
        // process building at the same moment.
        QB_LOG_ERROR("index", "Index store lock %{public}s could not be opened: %{public}s", lock.c_str(), std::strerror(errno));
        return;
    }
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
}

QBIndexStore::BuildLock::~BuildLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

void QBIndexStore::removeFiles(const fs::path& path) {
    std::error_code ec;
    fs::remove(path, ec);
    fs::remove(companion(path, "-shm"), ec);
    fs::remove(companion(path, "-wal"), ec);
}

QBIndexStore::Opened QBIndexStore::open(const fs::path& path) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    Opened opened{std::shared_ptr<QBIndexStore>(new QBIndexStore(path)), false};
    try {
        opened.needsFullRebuild = openAndPrepare(path);
        try {
            opened.store->newContext()->probe();
        } catch (const QBSQLiteError& e) {
            if (e.isCorruption()) throw;  // a damaged page deep in the note table: recover below
            QB_LOG_ERROR("index", "Index store probe failed: %{public}s", e.what());
            opened.needsFullRebuild = true;
        }
        return opened;
    } catch (const QBSQLiteError& first) {
        if (!first.isCorruption()) {
            QB_LOG_ERROR("index", "Index store %{public}s could not be opened: %{public}s", path.c_str(), first.what());
            throw diagnose(path, first);
        }
        // Another process may have met the same damage: the first to take the lock recovers,
        // the others find a sound store after it and leave it alone.
        BuildLock recovering(path);
        try {
            openAndPrepare(path);
            opened.store->newContext()->probe();
            // The process that recovered it rebuilds it; an index it left empty or half-filled is
            // completed by this process's own launch (an empty index takes the cold path).
            return opened;
        } catch (const std::exception& e) {
            QB_LOG_ERROR("index", "Index store %{public}s could not be recovered: %{public}s; moving it aside", path.c_str(),
                         e.what());
        }
        moveAside(path);
        try {
            openAndPrepare(path);
        } catch (const std::exception&) {
            throw diagnose(path, first);
        }
        opened.needsFullRebuild = true;
        return opened;
    }
}

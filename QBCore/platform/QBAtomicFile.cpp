#include "QBCore/platform/QBAtomicFile.hpp"

#include "QBCore/platform/QBDigest.hpp"
#include "QBCore/platform/QBFileMove.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <vector>

namespace fs = std::filesystem;
using FileErrorKind = QBFileError::Kind;

std::string QBAtomicFile::read(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        int e = errno;
        throw QBFileError(e == ENOENT ? FileErrorKind::notFound : FileErrorKind::readFailed, path,
                          "Could not read “" + path.string() + "”: " + std::strerror(e));
    }
    std::string out;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        throw QBFileError(FileErrorKind::readFailed, path, "Could not read “" + path.string() + "”: it is a folder");
    }
    if (st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            int e = errno;
            ::close(fd);
            throw QBFileError(FileErrorKind::readFailed, path, "Could not read “" + path.string() + "”: " + std::strerror(e));
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

static void copyExtendedAttributes(const fs::path& from, int toFd) {
    ssize_t size = ::listxattr(from.c_str(), nullptr, 0);
    if (size <= 0) return;
    std::vector<char> names(static_cast<std::size_t>(size));
    size = ::listxattr(from.c_str(), names.data(), names.size());
    if (size <= 0) return;
    for (std::size_t i = 0; i < static_cast<std::size_t>(size);) {
        const char* name = names.data() + i;
        i += std::strlen(name) + 1;
        ssize_t vsize = ::getxattr(from.c_str(), name, nullptr, 0);
        if (vsize < 0) continue;
        std::vector<char> value(static_cast<std::size_t>(vsize));
        vsize = ::getxattr(from.c_str(), name, value.data(), value.size());
        if (vsize >= 0) ::fsetxattr(toFd, name, value.data(), static_cast<std::size_t>(vsize), 0);
    }
}

// The target's name as the temporary file carries it: a name near the file system's 255-byte
// limit would otherwise make a temporary name too long to create, so it is cut (on a UTF-8
// character boundary) to leave room for the prefix and the random suffix.
static std::string tempStem(std::string name) {
    constexpr std::size_t kRoom = 255 - 4 - 1 - 9 - 4;  // ".qb-", ".", nine digits, ".tmp"
    if (name.size() <= kRoom) return name;
    std::size_t end = kRoom;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
    name.resize(end);
    return name;
}

void QBAtomicFile::write(const fs::path& path, std::string_view bytes, const QBAtomicWriteOptions& options) {
    auto fail = [&](const std::string& why) {
        throw QBFileError(FileErrorKind::writeFailed, path, "Could not write “" + path.string() + "”: " + why);
    };
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    std::error_code ec;
    fs::create_directories(folder, ec);

    // A conditional write checks the file and renames over it some milliseconds later. Writers
    // that check (ours, in every process) hold the folder's lock from the check to the rename,
    // so two of them can never both pass the check and the second silently undo the first.
    struct FolderLock {
        int fd = -1;
        ~FolderLock() {
            if (fd >= 0) ::close(fd);
        }
    } folderLock;
    if (options.expectedDigest || options.expectedBytes || options.createOnly) {
        folderLock.fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folderLock.fd >= 0)
            while (::flock(folderLock.fd, LOCK_EX) != 0 && errno == EINTR) {
            }
    }

    struct stat old {};
    const bool exists = ::lstat(path.c_str(), &old) == 0;
    if (exists && options.createOnly)
        throw QBFileError(FileErrorKind::alreadyExists, path, "“" + path.string() + "” already exists");
    if (exists && S_ISDIR(old.st_mode)) fail("a folder has that name");
    if (options.expectedDigest || options.expectedBytes) {
        bool same = false;
        try {
            const std::string current = read(path);
            same = (!options.expectedBytes || current == *options.expectedBytes) &&
                   (!options.expectedDigest || QBDigest::content(current) == *options.expectedDigest);
        } catch (const QBFileError&) {
        }
        if (!same)
            throw QBFileError(FileErrorKind::changedSinceRead, path,
                              "“" + path.filename().string() + "” changed on disk since it was read; nothing was written");
    }

    static thread_local std::mt19937_64 gen{std::random_device{}()};
    const fs::path temp = folder / (".qb-" + tempStem(path.filename().string()) + "." + std::to_string(gen() % 1000000000ull) + ".tmp");
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, exists ? (old.st_mode & 07777) : 0644);
    if (fd < 0) fail(std::strerror(errno));
    auto abandon = [&](const std::string& why) {
        ::close(fd);
        ::unlink(temp.c_str());
        fail(why);
    };
    std::size_t written = 0;
    while (written < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            abandon(std::strerror(errno));
        }
        written += static_cast<std::size_t>(n);
    }
    if (exists) {
        ::fchmod(fd, old.st_mode & 07777);
        copyExtendedAttributes(path, fd);
    }
    if (::fsync(fd) != 0) abandon(std::strerror(errno));
    if (options.modificationTime) {
        const auto ns = options.modificationTime->time_since_epoch().count();
        struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)}};
        if (times[1].tv_nsec < 0) { times[1].tv_nsec += 1000000000; times[1].tv_sec -= 1; }
        if (::futimens(fd, times) != 0) abandon(std::strerror(errno));
    } else if (options.preserveMtime && exists) {
        struct timespec times[2] = {old.st_atim, old.st_mtim};
        ::futimens(fd, times);
    }
    if (::close(fd) != 0) {
        ::unlink(temp.c_str());
        fail(std::strerror(errno));
    }
    if (options.createOnly) {
        // The folder lock only keeps out writers that take it; a file made meanwhile by any other
        // program must not be replaced either, so the kernel refuses the rename in that case.
        if (int e = QBFileMove::renameNoReplace(temp, path); e != 0) {
            ::unlink(temp.c_str());
            if (e == EEXIST) throw QBFileError(FileErrorKind::alreadyExists, path, "“" + path.string() + "” already exists");
            fail(std::strerror(e));
        }
    } else if (::rename(temp.c_str(), path.c_str()) != 0) {
        int e = errno;
        ::unlink(temp.c_str());
        fail(std::strerror(e));
    }
    // Make the rename itself durable.
    int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

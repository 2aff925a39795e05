#include "QBCore/platform/QBFileMove.hpp"

#include "QBCore/platform/QBAtomicFile.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace fs = std::filesystem;

int QBFileMove::renameNoReplace(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    const int e = errno;
    if (e != EINVAL && e != ENOSYS) return e;
    // File systems without RENAME_NOREPLACE: a hard link fails on an existing name just as well.
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    if (::unlink(from.c_str()) != 0) {
        const int u = errno;
        ::unlink(to.c_str());
        return u;
    }
    return 0;
}

namespace {

// Enough for any real trash; a bound so a folder we cannot read never loops forever.
constexpr int kMaxAttempts = 10000;

fs::path candidate(const fs::path& file, const fs::path& folder, QBFileMove::FreeName rule, int attempt) {
    if (attempt == 1) return folder / file.filename();
    const std::string n = std::to_string(attempt);
    if (rule == QBFileMove::FreeName::numberedFolder) return folder / n / file.filename();
    return folder / (file.stem().string() + " " + n + file.extension().string());
}

// 0 or an errno, like renameNoReplace; EEXIST when something is at `to`.
int linkNoReplace(const fs::path& from, const fs::path& to) {
    if (::link(from.c_str(), to.c_str()) == 0) return 0;
    const int e = errno;
    if (e != EPERM && e != EXDEV && e != EMLINK) return e;
    // No hard links here (some synced or FUSE folders): a copy does the same job.
    std::error_code ec;
    if (fs::exists(fs::symlink_status(to, ec))) return EEXIST;
    if (fs::copy_file(from, to, fs::copy_options::none, ec)) return 0;
    return ec.value() ? ec.value() : EIO;
}

std::string quotedPath(const fs::path& p) { return "“" + p.string() + "”"; }

template <class Place>
fs::path setAside(const fs::path& file, const fs::path& folder, QBFileMove::FreeName rule, const char* verb, Place place) {
    for (int attempt = 1; attempt < kMaxAttempts; ++attempt) {
        const fs::path target = candidate(file, folder, rule, attempt);
        std::error_code ec;
        fs::create_directories(target.parent_path(), ec);
        if (ec)
            throw QBFileError(QBFileError::Kind::writeFailed, target.parent_path(),
                              "could not make the folder " + quotedPath(target.parent_path()) + ": " + ec.message());
        const int err = place(file, target);
        if (err == 0) return target;
        if (err != EEXIST)
            throw QBFileError(err == ENOENT ? QBFileError::Kind::notFound : QBFileError::Kind::writeFailed, file,
                              std::string("could not ") + verb + " " + quotedPath(file) + " into " + quotedPath(folder) + ": " + std::strerror(err));
    }
    throw QBFileError(QBFileError::Kind::alreadyExists, file, "no free name in " + quotedPath(folder) + " for " + quotedPath(file));
}

}  // namespace

fs::path QBFileMove::moveIntoFolder(const fs::path& file, const fs::path& folder, FreeName rule) {
    return setAside(file, folder, rule, "move", renameNoReplace);
}

fs::path QBFileMove::linkIntoFolder(const fs::path& file, const fs::path& folder, FreeName rule) {
    return setAside(file, folder, rule, "link", linkNoReplace);
}

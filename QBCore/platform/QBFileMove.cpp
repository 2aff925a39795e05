#include "QBCore/platform/QBFileMove.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

int QBFileMove::renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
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

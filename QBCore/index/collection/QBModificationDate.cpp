#include "QBCore/index/collection/QBModificationDate.hpp"

#include <fcntl.h>
#include <sys/stat.h>

std::optional<QBFileTime> QBModificationDate::read(const std::filesystem::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    return QBFileTime(std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec));
}

bool QBModificationDate::set(const std::filesystem::path& path, QBFileTime date) {
    const auto since = date.time_since_epoch();
    auto secs = std::chrono::floor<std::chrono::seconds>(since);
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(secs.count());
    times[1].tv_nsec = static_cast<long>((since - secs).count());
    return ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

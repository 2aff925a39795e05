#include "QBCore/platform/QBFileTimes.hpp"

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

QBInstant fromStatx(const struct statx_timestamp& t) {
    const auto ns = std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
    return QBInstant(std::chrono::floor<std::chrono::milliseconds>(ns));
}

}  // namespace

std::optional<QBInstant> QBFileTimes::birthTime(const std::filesystem::path& path) {
    struct statx st {};
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &st) != 0) return std::nullopt;
    // The mask says what the file system filled in; a zero birth time is one it never recorded.
    if (!(st.stx_mask & STATX_BTIME) || (st.stx_btime.tv_sec == 0 && st.stx_btime.tv_nsec == 0)) return std::nullopt;
    return fromStatx(st.stx_btime);
}

std::optional<QBInstant> QBFileTimes::creationTime(const std::filesystem::path& path) {
    struct statx st {};
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME, &st) != 0) return std::nullopt;
    const bool hasBirth = (st.stx_mask & STATX_BTIME) && (st.stx_btime.tv_sec != 0 || st.stx_btime.tv_nsec != 0);
    const bool hasModified = st.stx_mask & STATX_MTIME;
    // A copy that kept its dates (rsync -a, cp -p, an unzipped backup) is born today but was
    // written long ago: the earlier of the two is when the note began.
    if (hasBirth && hasModified) return std::min(fromStatx(st.stx_btime), fromStatx(st.stx_mtime));
    if (hasBirth) return fromStatx(st.stx_btime);
    if (hasModified) return fromStatx(st.stx_mtime);
    return std::nullopt;
}

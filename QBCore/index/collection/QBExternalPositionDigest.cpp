#include "QBCore/index/collection/QBExternalPositionDigest.hpp"

#include <sys/stat.h>

#include <cstdio>

std::optional<QBExternalPositionDigest> QBExternalPositionDigest::of(const std::filesystem::path& location) {
    struct stat st {};
    if (::stat(location.c_str(), &st) != 0) return std::nullopt;
    QBExternalPositionDigest d;
    d.size = static_cast<std::uint64_t>(st.st_size);
    d.modificationDate = QBFileTime(std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec));
    return d;
}

std::string QBExternalPositionDigest::text() const {
    const auto since = modificationDate.time_since_epoch();
    const auto secs = std::chrono::floor<std::chrono::seconds>(since);
    char buf[80];
    std::snprintf(buf, sizeof buf, "%llu:%lld.%09lld", static_cast<unsigned long long>(size),
                  static_cast<long long>(secs.count()), static_cast<long long>((since - secs).count()));
    return buf;
}

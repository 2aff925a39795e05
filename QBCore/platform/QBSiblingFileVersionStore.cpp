#include "QBCore/platform/QBSiblingFileVersionStore.hpp"

#include "QBCore/platform/QBAtomicFile.hpp"
#include "QBCore/platform/QBConflictCopyName.hpp"
#include "QBCore/platform/QBFileMove.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace fs = std::filesystem;

namespace {

std::optional<struct stat> statOf(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return st;
}

std::optional<QBInstant> modificationDate(const fs::path& path) {
    auto st = statOf(path);
    if (!st) return std::nullopt;
    const auto since = std::chrono::seconds(st->st_mtim.tv_sec) + std::chrono::nanoseconds(st->st_mtim.tv_nsec);
    return QBInstant(std::chrono::floor<std::chrono::milliseconds>(since));
}

}  // namespace

QBFileVersion QBSiblingFileVersionStore::currentVersion(const fs::path& file) const {
    return {file, modificationDate(file), std::nullopt};
}

std::vector<QBFileVersion> QBSiblingFileVersionStore::unresolvedVersions(const fs::path& file) const {
    std::vector<QBFileVersion> out;
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    const std::string name = file.filename().string();
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const fs::path candidate = it->path();
        auto parsed = QBConflictCopyName::parse(candidate.filename().string());
        if (!parsed || parsed->originalName != name) continue;
        std::error_code typeError;
        if (!it->is_regular_file(typeError)) continue;
        out.push_back({candidate, modificationDate(candidate), parsed->deviceName});
    }
    std::sort(out.begin(), out.end(), [](const QBFileVersion& a, const QBFileVersion& b) { return a.location < b.location; });
    std::lock_guard guard(lock_);
    std::erase_if(out, [&](const QBFileVersion& v) { return resolved_.count({v.location, v.modificationDate}) > 0; });
    return out;
}

void QBSiblingFileVersionStore::replaceItem(const fs::path& file, const QBFileVersion& version) {
    // The exact time, not the millisecond date of the version: the file must not look newer
    // than the copy it came from.
    auto st = statOf(version.location);
    if (!st) {
        const int e = errno;
        throw QBFileError(e == ENOENT ? QBFileError::Kind::notFound : QBFileError::Kind::readFailed, version.location,
                          "Could not read “" + version.location.string() + "”: " + std::strerror(e));
    }
    const std::string bytes = QBAtomicFile::read(version.location);
    QBAtomicWriteOptions options;
    options.modificationTime = std::chrono::sys_time<std::chrono::nanoseconds>(
        std::chrono::seconds(st->st_mtim.tv_sec) + std::chrono::nanoseconds(st->st_mtim.tv_nsec));
    QBAtomicFile::write(file, bytes, options);
}

void QBSiblingFileVersionStore::markResolved(const QBFileVersion& version) {
    std::lock_guard guard(lock_);
    resolved_.insert({version.location, version.modificationDate});
}

fs::path QBSiblingFileVersionStore::moveAside(const QBFileVersion& version, const fs::path& folder) {
    fs::path to;
    try {
        to = QBFileMove::moveIntoFolder(version.location, folder, QBFileMove::FreeName::numberedFolder);
    } catch (const QBFileError& e) {
        // Already gone (another device's sync removed it): nothing is left to set aside.
        std::error_code ec;
        if (e.kind != QBFileError::Kind::notFound || fs::exists(fs::symlink_status(version.location, ec))) throw;
    }
    std::lock_guard guard(lock_);
    std::erase_if(resolved_, [&](const Key& k) { return k.first == version.location; });
    return to;
}

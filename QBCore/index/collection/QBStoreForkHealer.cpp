#include "QBCore/index/collection/QBStoreForkHealer.hpp"

#include "QBCore/platform/QBAtomicFile.hpp"
#include "QBCore/platform/QBFileMove.hpp"
#include "QBCore/platform/QBLog.hpp"

#include <stdio.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace fs = std::filesystem;

namespace {

fs::file_time_type modificationTime(const fs::path& p) {
    std::error_code ec;
    auto t = fs::last_write_time(p, ec);
    return ec ? fs::file_time_type::min() : t;
}

// Into the trash without replacing anything there: "name.json", then "name 2.json", …
// `keepOriginal` links instead, so the file stays in place until something is renamed over it.
bool moveIntoTrash(const fs::path& file, const fs::path& trash, bool keepOriginal, std::string& error) {
    try {
        if (keepOriginal) QBFileMove::linkIntoFolder(file, trash);
        else QBFileMove::moveIntoFolder(file, trash);
        return true;
    } catch (const QBFileError& e) {
        error = e.what();
        return false;
    }
}

void logRemoved(const fs::path& file) {
    QB_LOG_NOTICE("QBStoreForkHealer", "⚠️ QBStoreForkHealer: removed duplicate-id fork %{public}s", file.filename().c_str());
}

void logFailure(const fs::path& file, const std::string& error) {
    QB_LOG_ERROR("QBStoreForkHealer", "could not set aside duplicate-id fork %{public}s: %{public}s",
                 file.filename().c_str(), error.c_str());
}

}  // namespace

std::vector<std::size_t> QBStoreForkHealer::healFiles(const std::vector<std::pair<fs::path, QBUUID>>& files,
                                                      const fs::path& trashFolder) {
    std::vector<QBUUID> order;
    std::map<QBUUID, std::vector<std::size_t>> groups;
    for (std::size_t i = 0; i < files.size(); ++i) {
        auto [it, inserted] = groups.try_emplace(files[i].second);
        if (inserted) order.push_back(files[i].second);
        it->second.push_back(i);
    }

    std::vector<std::size_t> kept;
    kept.reserve(order.size());
    for (const QBUUID& id : order) {
        const std::vector<std::size_t>& group = groups[id];
        if (group.size() == 1) {
            kept.push_back(group.front());
            continue;
        }
        const fs::path canonical = files[group.front()].first.parent_path() / (id.string() + ".json");
        auto isCanonical = [&](std::size_t i) { return files[i].first == canonical; };
        // Newest first; on equal times the canonical file, then the earlier one listed.
        std::size_t newest = group.front();
        for (std::size_t i : group) {
            const auto t = modificationTime(files[i].first), best = modificationTime(files[newest].first);
            if (t > best || (t == best && isCanonical(i) && !isCanonical(newest))) newest = i;
        }
        kept.push_back(newest);

        std::string error;
        if (!isCanonical(newest)) {
            // The canonical file's content goes to the trash by a link first, so that at every
            // moment some file holds each edit and the canonical name never goes missing.
            std::error_code ec;
            const bool canonicalExists = fs::exists(canonical, ec);
            if (canonicalExists && !moveIntoTrash(canonical, trashFolder, true, error)) {
                logFailure(canonical, error);
            } else if (::rename(files[newest].first.c_str(), canonical.c_str()) != 0) {
                error = std::strerror(errno);
                logFailure(files[newest].first, error);
                // The link in the trash is a spare copy then; the canonical file is untouched.
            } else if (canonicalExists) {
                logRemoved(canonical);
            }
        }
        for (std::size_t i : group) {
            if (i == newest || isCanonical(i)) continue;
            if (moveIntoTrash(files[i].first, trashFolder, false, error)) logRemoved(files[i].first);
            else logFailure(files[i].first, error);
        }
    }
    return kept;
}

std::vector<std::size_t> QBStoreForkHealer::healFiles(const std::vector<std::pair<fs::path, QBUUID>>& files) {
    if (files.empty()) return {};
    return healFiles(files, QBCollectionPath::trashFolder(files.front().first.parent_path().parent_path()));
}

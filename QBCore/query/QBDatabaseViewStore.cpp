#include "QBCore/query/QBDatabaseViewStore.hpp"

#include "QBCore/platform/QBAtomicFile.hpp"
#include "QBCore/platform/QBLog.hpp"
#include "QBCore/platform/QBNotificationCenter.hpp"
#include "QBCore/query/QBDatabaseViewJSON.hpp"

#include <algorithm>

namespace fs = std::filesystem;

QBDatabaseViewStore::QBDatabaseViewStore(fs::path collectionRoot) : root_(std::move(collectionRoot)) {}

fs::path QBDatabaseViewStore::folder() const { return root_ / kFolderName; }

fs::path QBDatabaseViewStore::fileFor(const QBUUID& id) const { return folder() / (id.string() + ".json"); }

std::optional<QBDatabaseView> QBDatabaseViewStore::read(const fs::path& file) const {
    try {
        return QBDatabaseViewJSON::parse(QBAtomicFile::read(file));
    } catch (const std::exception& e) {
        QB_LOG_ERROR("QBDatabaseViewStore", "⚠️ QBDatabaseViewStore: Cannot decode view at %{public}s: %{public}s", file.c_str(), e.what());
        return std::nullopt;
    }
}

std::vector<QBDatabaseView> QBDatabaseViewStore::loadAll() const {
    std::vector<fs::path> files;
    std::error_code error;
    for (fs::directory_iterator it(folder(), error), end; !error && it != end; it.increment(error))
        if (it->path().extension() == ".json" && !it->is_directory()) files.push_back(it->path());  // exactly "json"
    std::sort(files.begin(), files.end());
    std::vector<QBDatabaseView> views;
    for (const auto& file : files)
        if (auto view = read(file)) views.push_back(std::move(*view));
    std::stable_sort(views.begin(), views.end(), [](const auto& a, const auto& b) { return a.createdDate < b.createdDate; });
    return views;
}

std::optional<QBDatabaseView> QBDatabaseViewStore::load(const QBUUID& id) const {
    std::error_code error;
    if (!fs::exists(fileFor(id), error)) return std::nullopt;
    return read(fileFor(id));
}

void QBDatabaseViewStore::save(const QBDatabaseView& view) const {
    QBAtomicFile::write(fileFor(view.id), QBDatabaseViewJSON::text(view));
    announce();
}

bool QBDatabaseViewStore::remove(const QBUUID& id) const {
    std::error_code error;
    const bool removed = fs::remove(fileFor(id), error);
    if (error)
        throw QBFileError(QBFileError::Kind::writeFailed, fileFor(id), "Cannot delete the view file " + fileFor(id).string() + ": " + error.message());
    if (removed) announce();
    return removed;
}

void QBDatabaseViewStore::announce() const {
    QBNotificationCenter::shared().post(std::string(kChangedNotification), {{"collection", root_.string()}});
}

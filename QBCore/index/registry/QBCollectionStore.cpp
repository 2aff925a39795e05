#include "QBCore/index/registry/QBCollectionStore.hpp"

#include "QBCore/index/collection/QBCollectionPath.hpp"
#include "QBCore/index/store/QBIndexStore.hpp"
#include "QBCore/index/registry/QBModelContainer.hpp"
#include "QBCore/platform/QBAtomicFile.hpp"
#include "QBCore/platform/QBFileMove.hpp"
#include "QBCore/platform/QBISO8601.hpp"
#include "QBCore/platform/QBJSON.hpp"
#include "QBCore/platform/QBLog.hpp"
#include "QBCore/platform/QBNotificationCenter.hpp"
#include "QBCore/platform/QBPaths.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

std::string encode(const std::vector<QBCollectionRecord>& collections, const std::optional<QBUUID>& active) {
    json list = json::array();
    for (const auto& r : collections) list.push_back(r.toJSON());
    json j = {{"collections", std::move(list)}};
    if (active) j["activeCollectionID"] = active->string();
    return QBJSON::write(j);
}

// Throws (QBCollectionRecordError or a JSON error) when the text is not a registry.
void decodeRegistry(const std::string& text, std::vector<QBCollectionRecord>& collections, std::optional<QBUUID>& active) {
    json j = json::parse(text);
    if (!j.is_object() || !j.contains("collections") || !j["collections"].is_array())
        throw QBCollectionRecordError("registry: no “collections” list");
    for (const auto& r : j["collections"]) collections.push_back(QBCollectionRecord::fromJSON(r));
    if (auto it = j.find("activeCollectionID"); it != j.end() && !it->is_null()) {
        active = it->is_string() ? QBUUID::parse(it->get<std::string>()) : std::nullopt;
        if (!active) throw QBCollectionRecordError("registry: bad “activeCollectionID”");
    }
}

fs::path backupFile() {
    std::string stamp = QBISO8601::format(QBNow());
    std::erase(stamp, '-');
    std::erase(stamp, ':');
    return QBCollectionPath::registryFile().string() + "." + stamp + ".bak";
}

bool sameBytes(const fs::path& a, const fs::path& b) {
    try {
        return QBAtomicFile::read(a) == QBAtomicFile::read(b);
    } catch (const QBFileError&) {
        return false;
    }
}

std::string normalized(const fs::path& p) {
    std::string s = p.lexically_normal().string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

}  // namespace

QBCollectionStore& QBCollectionStore::shared() {
    static QBCollectionStore instance;
    return instance;
}

bool QBCollectionStore::moveLegacyRegistry() {
    const fs::path target = QBCollectionPath::registryFile();
    std::error_code ec;
    if (fs::exists(fs::symlink_status(target, ec))) return false;
    const auto legacy = QBCollectionPath::legacyRegistryFiles();
    for (std::size_t i = 0; i < legacy.size(); ++i) {
        const fs::path& from = legacy[i];
        if (!fs::is_regular_file(from, ec)) continue;
        fs::create_directories(target.parent_path(), ec);
        // Never over a registry another process has just written or moved there.
        int err = QBFileMove::renameNoReplace(from, target);
        if (err == EXDEV) {
            try {
                QBAtomicFile::write(target, QBAtomicFile::read(from), {.createOnly = true});
                err = 0;
                if (!fs::remove(from, ec) || ec)
                    QB_LOG_ERROR("collections", "Copied the collection registry but could not remove %{public}s", from.c_str());
            } catch (const QBFileError& e) {
                err = e.kind == QBFileError::Kind::alreadyExists ? EEXIST : EIO;
            }
        }
        if (err == EEXIST) return false;
        if (err != 0) {
            // The old file stays where it is and is read from there.
            QB_LOG_ERROR("collections", "Could not move the collection registry %{public}s to %{public}s: %{public}s", from.c_str(),
                         target.c_str(), std::strerror(err));
            return false;
        }
        QB_LOG_NOTICE("collections", "Moved the collection registry from %{public}s to %{public}s", from.c_str(), target.c_str());
        // A later location holding the very same bytes is only the old mirror of what moved.
        for (std::size_t j = i + 1; j < legacy.size(); ++j)
            if (sameBytes(legacy[j], target)) fs::remove(legacy[j], ec);
        // The folders named after the shared container go once empty; the data folder stays.
        for (std::size_t j = 1; j < legacy.size(); ++j) fs::remove(legacy[j].parent_path(), ec);
        return true;
    }
    return false;
}

void QBCollectionStore::load() {
    moveLegacyRegistry();
    fs::path file = isExtension ? QBCollectionPath::mirrorFile() : QBCollectionPath::registryFile();
    std::error_code ec;
    if (!fs::exists(file, ec)) {
        // A legacy registry that could not be moved is still the user's: read it where it is.
        for (const auto& legacy : QBCollectionPath::legacyRegistryFiles())
            if (fs::is_regular_file(legacy, ec)) {
                file = legacy;
                break;
            }
    }
    if (isExtension)
        QB_LOG_INFO("collections", "GROUPREAD: extension reading %{public}s exists=%{bool,public}d", file.c_str(),
                    (int)fs::exists(file, ec));
    State next;
    std::string bytes;
    try {
        bytes = QBAtomicFile::read(file);
    } catch (const QBFileError& e) {
        if (isExtension)
            QB_LOG_INFO("collections", e.kind == QBFileError::Kind::notFound ? "GROUPREAD: file does not exist" : "GROUPREAD: read returned nil");
        else if (e.kind != QBFileError::Kind::notFound)
            QB_LOG_ERROR("collections", "Could not read the collection registry: %{public}s", e.what());
        std::lock_guard guard(lock_);
        state_ = next;
        return;
    }
    std::optional<std::string> undecodable;
    try {
        decodeRegistry(bytes, next.collections, next.activeCollectionID);
        if (isExtension) QB_LOG_INFO("collections", "GROUPREAD: decoded %{public}ld collections", (long)next.collections.size());
    } catch (const std::exception& e) {
        QB_LOG_ERROR("collections", "Collection registry %{public}s does not decode: %{public}s", file.c_str(), e.what());
        next = State{};
        if (!isExtension) undecodable = bytes;
    }
    std::lock_guard guard(lock_);
    state_ = std::move(next);
    unsavedBackup_ = std::move(undecodable);
    if (unsavedBackup_) {
        // Keep the user's registry before anything can overwrite it; when even that fails, write()
        // tries again and refuses to save until it succeeds.
        try {
            QBAtomicFile::write(backupFile(), *unsavedBackup_);
            unsavedBackup_.reset();
        } catch (const QBFileError& e) {
            QB_LOG_ERROR("collections", "Could not back up the collection registry: %{public}s", e.what());
        }
    }
}

void QBCollectionStore::write(const State& state) {
    if (unsavedBackup_) {
        QBAtomicFile::write(backupFile(), *unsavedBackup_);
        unsavedBackup_.reset();
    }
    const std::string text = encode(state.collections, state.activeCollectionID);
    QBAtomicFile::write(QBCollectionPath::registryFile(), text);
    const fs::path mirror = QBCollectionPath::mirrorFile();
    try {
        if (mirror != QBCollectionPath::registryFile()) QBAtomicFile::write(mirror, text);
        QB_LOG_INFO("collections", "GROUPMIRROR: wrote %{public}ld collections to %{public}s", (long)state.collections.size(), mirror.c_str());
    } catch (const QBFileError& e) {
        QB_LOG_ERROR("collections", "GROUPMIRROR: write FAILED %{public}s", e.what());
    }
}

void QBCollectionStore::save() {
    std::lock_guard guard(lock_);
    write(state_);
}

std::vector<QBCollectionRecord> QBCollectionStore::collections() const {
    std::lock_guard guard(lock_);
    return state_.collections;
}

std::optional<QBUUID> QBCollectionStore::activeCollectionID() const {
    std::lock_guard guard(lock_);
    return state_.activeCollectionID;
}

std::optional<QBCollectionRecord> QBCollectionStore::activeLocked() const {
    if (!state_.activeCollectionID) return std::nullopt;
    for (const auto& r : state_.collections)
        if (r.id == *state_.activeCollectionID) return r;
    return std::nullopt;
}

std::optional<QBCollectionRecord> QBCollectionStore::activeCollection() const {
    std::lock_guard guard(lock_);
    return activeLocked();
}

std::optional<QBCollectionRecord> QBCollectionStore::collection(const QBUUID& id) const {
    std::lock_guard guard(lock_);
    for (const auto& r : state_.collections)
        if (r.id == id) return r;
    return std::nullopt;
}

static std::vector<QBCollectionRecord>::iterator find(std::vector<QBCollectionRecord>& list, const QBUUID& id) {
    auto it = std::find_if(list.begin(), list.end(), [&](const QBCollectionRecord& r) { return r.id == id; });
    if (it == list.end()) throw QBCollectionStoreError("No collection has the id " + id.string() + ".");
    return it;
}

void QBCollectionStore::add(const QBCollectionRecord& record) {
    std::lock_guard guard(lock_);
    for (const auto& r : state_.collections) {
        if (r.id == record.id) throw QBCollectionStoreError("A collection with the id " + record.id.string() + " already exists.");
        if (normalized(r.path) == normalized(record.path))
            throw QBCollectionStoreError("“" + record.path + "” is already the collection “" + r.name + "”.");
    }
    State next = state_;
    next.collections.push_back(record);
    write(next);
    state_ = std::move(next);
}

void QBCollectionStore::remove(const QBUUID& id) {
    {
        std::lock_guard guard(lock_);
        State next = state_;
        next.collections.erase(find(next.collections, id));
        if (next.activeCollectionID == id) {
            // Fall back to the default collection rather than to no collection at all.
            next.activeCollectionID.reset();
            for (const auto& r : next.collections)
                if (r.isDefault) next.activeCollectionID = r.id;
        }
        write(next);
        state_ = std::move(next);
    }
    QBModelContainer::shared().forget(id);
    QBIndexStore::removeFiles(QBCollectionPath::storeFile(id));
}

void QBCollectionStore::update(const QBCollectionRecord& record) {
    std::lock_guard guard(lock_);
    State next = state_;
    *find(next.collections, record.id) = record;
    write(next);
    state_ = std::move(next);
}

void QBCollectionStore::setActive(const QBUUID& id) {
    std::lock_guard guard(lock_);
    State next = state_;
    find(next.collections, id)->lastOpenedDate = QBNow();
    next.activeCollectionID = id;
    write(next);
    state_ = std::move(next);
}

QBCollectionRecord QBCollectionStore::ensureDefaultCollection() {
    std::lock_guard guard(lock_);
    // Found by its flag, not its folder: a default the user moved stays the default, and no
    // second one appears at the old place.
    for (const auto& r : state_.collections)
        if (r.isDefault) return r;
    const fs::path folder = QBCollectionPath::defaultCollectionFolder();
    std::error_code ec;
    fs::create_directories(folder, ec);
    for (const auto& r : state_.collections)
        if (normalized(r.path) == normalized(folder)) return r;
    QBCollectionRecord record;
    record.name = "Quillbook";
    record.path = folder.string();
    record.isDefault = true;
    record.isCloudSynced = QBFolderCheck::isCloudSynced(folder);
    State next = state_;
    next.collections.push_back(record);
    if (!activeLocked()) next.activeCollectionID = record.id;
    write(next);
    state_ = std::move(next);
    return record;
}

fs::path QBCollectionStore::collectionRoot() const {
    std::lock_guard guard(lock_);
    if (auto active = activeLocked()) return active->path;
    return QBPaths::documentsDirectory();
}

fs::path QBCollectionStore::attachmentsFolder() const { return QBCollectionPath::attachmentsFolder(collectionRoot()); }

std::optional<fs::path> QBCollectionStore::activeSecurityScopedURL() const {
    std::lock_guard guard(lock_);
    return scopedURL_;
}

void QBCollectionStore::switchToCollection(const QBUUID& id) {
    State previous;
    {
        std::lock_guard guard(lock_);
        previous = state_;
    }
    setActive(id);
    try {
        QBModelContainer::shared().switchCollection(id);
    } catch (...) {
        std::lock_guard guard(lock_);
        State back = state_;
        back.activeCollectionID = previous.activeCollectionID;
        try {
            write(back);
            state_ = std::move(back);
        } catch (const std::exception& e) {
            QB_LOG_ERROR("collections", "Could not restore the active collection: %{public}s", e.what());
        }
        throw;
    }
    const fs::path root = collectionRoot();
    {
        // Linux has no access grants: the folder is simply the one in use.
        std::lock_guard guard(lock_);
        scopedURL_ = root;
    }
    QBNotificationCenter::shared().post("com.quillbook.collectionDidSwitch", {{"collectionID", id.string()}});
}

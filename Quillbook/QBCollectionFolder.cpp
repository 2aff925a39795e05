#include "Quillbook/QBCollectionFolder.hpp"

#include "QBCore/index/registry/QBCollectionStore.hpp"
#include "QBCore/platform/QBCollectionFolders.hpp"
#include "QBCore/platform/QBLog.hpp"
#include "Quillbook/QBCommand.hpp"

namespace fs = std::filesystem;

namespace {
fs::path checkedFolder(const fs::path& path) {
    std::error_code ec;
    const auto status = fs::status(path, ec);
    if (ec || !fs::exists(status)) throw QBCommandError("“" + path.string() + "” does not exist");
    if (!fs::is_directory(status)) throw QBCommandError("“" + path.string() + "” is not a folder");
    fs::path absolute = fs::absolute(path, ec).lexically_normal();
    if (!absolute.has_filename() && absolute.has_relative_path()) absolute = absolute.parent_path();
    return absolute;
}

QBCollectionStore& loadedStore() {
    auto& store = QBCollectionStore::shared();
    store.load();
    store.ensureDefaultCollection();
    return store;
}
}  // namespace

std::optional<fs::path> collectionFolderOf(const fs::path& file) {
    std::error_code ec;
    fs::path absolute = fs::weakly_canonical(fs::absolute(file, ec), ec);
    if (ec) absolute = fs::absolute(file).lexically_normal();
    auto contains = [&](const fs::path& folder) {
        const fs::path relative = absolute.lexically_relative(folder);
        return !relative.empty() && *relative.begin() != "..";
    };
    auto& store = QBCollectionStore::shared();
    try {
        store.load();
    } catch (const std::exception& e) {
        // Without the registry the file's own folders still tell; the failure is the registry's
        // to report, not this command's.
        QB_LOG_ERROR("collections", "could not read the registry: %{public}s", e.what());
    }
    std::optional<fs::path> best;
    for (const auto& r : store.collections()) {
        fs::path folder = fs::weakly_canonical(r.path, ec);
        if (ec) folder = fs::path(r.path).lexically_normal();
        if (contains(folder) && (!best || folder.native().size() > best->native().size())) best = folder;
    }
    if (best) return best;
    for (fs::path folder = absolute.parent_path(); !folder.empty(); folder = folder.parent_path()) {
        if (fs::is_directory(folder / QBCollectionFolders::config, ec)) return folder;
        if (folder == folder.root_path()) break;
    }
    return std::nullopt;
}

std::shared_ptr<const QBProjectTermsSnapshot> projectTermsOf(const fs::path& file) {
    const auto folder = collectionFolderOf(file);
    return folder ? QBProjectTerms::of(*folder)->snapshot() : QBProjectTermsSnapshot::orDefaults(nullptr);
}

fs::path resolveCollectionFolder(const std::optional<fs::path>& path) {
    if (path) return checkedFolder(*path);
    auto active = loadedStore().activeCollection();
    if (!active) throw QBCommandError("no active collection: pass --path DIR");
    return checkedFolder(active->path);
}

QBCollectionRecord resolveCollection(const std::optional<fs::path>& path) {
    auto& store = loadedStore();
    if (!path) {
        auto active = store.activeCollection();
        if (!active) throw QBCommandError("no active collection: pass --path DIR");
        checkedFolder(active->path);
        return *active;
    }
    const fs::path folder = checkedFolder(*path);
    std::error_code ec;
    for (const auto& r : store.collections()) {
        if (fs::path(r.path).lexically_normal() == folder || fs::equivalent(r.path, folder, ec)) return r;
    }
    throw QBCommandError("“" + folder.string() + "” is not a registered collection (add it with: quillbook collections add " +
                         folder.string() + ")");
}

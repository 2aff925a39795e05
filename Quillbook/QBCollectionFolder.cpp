#include "Quillbook/QBCollectionFolder.hpp"

#include "QBCore/index/registry/QBCollectionStore.hpp"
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

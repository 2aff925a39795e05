#include "QBCore/index/collection/QBCollectionPath.hpp"

#include "QBCore/platform/QBCollectionFolders.hpp"
#include "QBCore/platform/QBPaths.hpp"

namespace fs = std::filesystem;

fs::path QBCollectionPath::storesFolder() { return QBPaths::applicationSupport() / "caches"; }
fs::path QBCollectionPath::storeFile(const QBUUID& collection) { return storesFolder() / (collection.string() + ".store"); }
fs::path QBCollectionPath::defaultStoreFile() { return QBPaths::applicationSupport() / "Quillbook.store"; }
fs::path QBCollectionPath::registryFile() { return QBPaths::configDirectory() / "collections.json"; }
fs::path QBCollectionPath::mirrorFile() { return registryFile(); }
std::vector<fs::path> QBCollectionPath::legacyRegistryFiles() {
    return {QBPaths::applicationSupport() / "collections.json",
            QBPaths::configDirectory() / "group.com.quillbook.shared" / "collections.json"};
}
fs::path QBCollectionPath::defaultCollectionFolder() { return QBPaths::documentsDirectory() / "Quillbook"; }
fs::path QBCollectionPath::attachmentsFolder(const fs::path& root) { return root / QBCollectionFolders::attachments; }
fs::path QBCollectionPath::trashFolder(const fs::path& root) { return root / QBCollectionFolders::trash; }

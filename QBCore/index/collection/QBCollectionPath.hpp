#pragma once
// The well-known folders of collections and their index stores. Everything derives from the
// XDG folders (QBPaths), read at each call, so a test's private HOME takes effect at once.
#include "QBCore/platform/QBUUID.hpp"

#include <filesystem>
#include <vector>

namespace QBCollectionPath {
// Folder of the per-collection index stores (not created here).
std::filesystem::path storesFolder();  // applicationSupport()/caches
// The store of one collection: its UUID in upper case + ".store".
std::filesystem::path storeFile(const QBUUID& collection);
// The store used before any collection is known.
std::filesystem::path defaultStoreFile();  // applicationSupport()/Quillbook.store
// The collection registry, a user setting like the others beside it. On Linux the configuration
// folder is what the application and its helpers share, so the mirror extensions read is the
// registry itself.
std::filesystem::path registryFile();  // configDirectory()/collections.json
std::filesystem::path mirrorFile();    // registryFile()
// Where earlier versions kept the registry, most authoritative first: the data folder, then a
// copy in a folder named after another platform's shared container. Moved once to
// registryFile() when that does not exist yet.
std::vector<std::filesystem::path> legacyRegistryFiles();
// Where the default collection lives when there is no cloud container.
std::filesystem::path defaultCollectionFolder();  // documentsDirectory()/Quillbook
std::filesystem::path attachmentsFolder(const std::filesystem::path& collectionRoot);
std::filesystem::path trashFolder(const std::filesystem::path& collectionRoot);
}  // namespace QBCollectionPath

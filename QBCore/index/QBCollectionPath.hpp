#pragma once
// The well-known folders of collections and their index stores. Everything derives from the
// XDG folders (QBPaths), read at each call, so a test's private HOME takes effect at once.
#include "QBCore/platform/QBUUID.hpp"

#include <filesystem>

namespace QBCollectionPath {
// Folder of the per-collection index stores (not created here).
std::filesystem::path storesFolder();  // applicationSupport()/caches
// The store of one collection: its UUID in upper case + ".store".
std::filesystem::path storeFile(const QBUUID& collection);
// The store used before any collection is known.
std::filesystem::path defaultStoreFile();  // applicationSupport()/Quillbook.store
// The collection registry and its mirror. The mirror stands in for the shared group container
// "group.com.quillbook.shared" that extensions read.
std::filesystem::path registryFile();  // applicationSupport()/collections.json
std::filesystem::path mirrorFile();    // configDirectory()/group.com.quillbook.shared/collections.json
// Where the default collection lives when there is no cloud container.
std::filesystem::path defaultCollectionFolder();  // documentsDirectory()/Quillbook
std::filesystem::path attachmentsFolder(const std::filesystem::path& collectionRoot);
std::filesystem::path trashFolder(const std::filesystem::path& collectionRoot);
}  // namespace QBCollectionPath

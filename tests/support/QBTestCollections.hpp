#pragma once
// Registering a folder as a collection in the test's own HOME (QBTempHome must come first), as
// `quillbook collections add` would, for tests that run the command or the app on it.
#include "QBCore/index/registry/QBCollectionStore.hpp"

#include <filesystem>
#include <string>

inline void QBRegisterTestCollection(const std::filesystem::path& folder, const std::string& name) {
    QBCollectionStore collections;
    collections.load();
    QBCollectionRecord record;
    record.name = name;
    record.path = folder.string();
    collections.add(record);
}

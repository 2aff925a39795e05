#pragma once
// Which collection a command works on: the folder named with --path, or, without one, the active
// collection of the registry (the default collection is made first when there is none).
#include "QBCore/index/collection/QBCollectionRecord.hpp"

#include <filesystem>
#include <optional>

// Throws QBCommandError naming the folder when it is missing or not a folder.
std::filesystem::path resolveCollectionFolder(const std::optional<std::filesystem::path>& path);

// The registered collection for --path (matched by folder), or the active one without it.
// Throws QBCommandError when the folder is not a registered collection.
QBCollectionRecord resolveCollection(const std::optional<std::filesystem::path>& path);

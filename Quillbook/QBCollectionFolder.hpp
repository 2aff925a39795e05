#pragma once
// Which collection a command works on: the folder named with --path, or, without one, the active
// collection of the registry (the default collection is made first when there is none).
#include "QBCore/index/collection/QBCollectionRecord.hpp"
#include "QBCore/projects/QBProjectTerms.hpp"

#include <filesystem>
#include <memory>
#include <optional>

// The folder of the collection that holds `file`, for commands that take note files: the
// registered collection whose folder contains it (the innermost when folders nest), else the
// nearest folder above it with a ".config" folder; none when neither (the default words apply).
std::optional<std::filesystem::path> collectionFolderOf(const std::filesystem::path& file);
// The words for "project" of the collection that holds `file` (the default words when none).
std::shared_ptr<const QBProjectTermsSnapshot> projectTermsOf(const std::filesystem::path& file);

// Throws QBCommandError naming the folder when it is missing or not a folder.
std::filesystem::path resolveCollectionFolder(const std::optional<std::filesystem::path>& path);

// The registered collection for --path (matched by folder), or the active one without it.
// Throws QBCommandError when the folder is not a registered collection.
QBCollectionRecord resolveCollection(const std::optional<std::filesystem::path>& path);

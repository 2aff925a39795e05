#pragma once
// Which collection folder a command works on. Today the folder must be named with --path; once
// the collection registry is in, an absent path will mean the active collection.
#include <filesystem>
#include <optional>

// Throws QBCommandError naming the folder when it is missing or not a folder, or when no folder
// was given.
std::filesystem::path resolveCollectionFolder(const std::optional<std::filesystem::path>& path);

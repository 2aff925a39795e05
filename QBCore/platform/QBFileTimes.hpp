#pragma once
// When a file came to be. Linux keeps a file's birth time only on some file systems and reports
// it only through statx; where it is missing (older kernels, tmpfs on some versions, network
// mounts) the modification time is the closest honest answer we have. Neither is ever "now":
// a note adopted today that was written years ago keeps the year it was written.
//
// Note that an atomic replacement makes a new file, so a birth time is only meaningful before
// the first time we rewrite the file.
#include "QBCore/platform/QBClock.hpp"

#include <filesystem>
#include <optional>

namespace QBFileTimes {
// The file's birth time (whole milliseconds); none when the file system does not record it or
// the file cannot be examined.
std::optional<QBInstant> birthTime(const std::filesystem::path& path);
// The earlier of the birth and modification times (either alone where the other is missing);
// none only when the file cannot be examined.
std::optional<QBInstant> creationTime(const std::filesystem::path& path);
}  // namespace QBFileTimes

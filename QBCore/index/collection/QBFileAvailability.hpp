#pragma once
// Whether a file's content is present on this machine. An on-demand file system (a cloud drive
// that fetches a file when it is opened) can list files whose content is not here yet; a plain
// Linux folder always holds its files, so every file is local here. Callers still ask, so that
// such a mount can answer later.
#include <filesystem>

namespace QBFileAvailability {
// True when the item belongs to an on-demand store and is not fetched yet. Always false on a
// plain folder.
bool isDataless(const std::filesystem::path& location);
}  // namespace QBFileAvailability

#pragma once
// Whether a file's content is present on this machine. Cloud storage can list files whose
// content has not been downloaded ("dataless"); a plain Linux folder always holds its files, so
// every file is local here. Callers still ask, so that a cloud-backed store can answer later.
#include <filesystem>

namespace QBFileAvailability {
// True when the item is cloud-synchronised and not downloaded. Always false on a plain folder.
bool isDataless(const std::filesystem::path& location);
}  // namespace QBFileAvailability

#pragma once
// Reading a file's content modification date and setting it back, for writes that must not
// count as an edit (re-identifying a file, moving it between folders). Times keep the file
// system's full nanosecond precision so a restored date compares equal to the one read.
#include <chrono>
#include <filesystem>
#include <optional>

using QBFileTime = std::chrono::sys_time<std::chrono::nanoseconds>;

namespace QBModificationDate {
// The modification date of the file itself (a symbolic link is not followed); none when the
// file cannot be examined.
std::optional<QBFileTime> read(const std::filesystem::path& path);
// Sets the modification date and leaves the access date alone. False when it could not be set.
bool set(const std::filesystem::path& path, QBFileTime date);

// Runs `write` and then puts the file's previous modification date back (when there was one).
template <class F>
void preserving(const std::filesystem::path& path, F&& write) {
    const auto before = read(path);
    write();
    if (before) set(path, *before);
}
}  // namespace QBModificationDate

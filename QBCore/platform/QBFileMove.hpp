#pragma once
// Renaming a file without ever replacing what is at the destination. A plain rename() silently
// overwrites; moves that merge one folder into another must fail instead, atomically, so that a
// file appearing at the destination meanwhile is never lost.
#include <filesystem>

namespace QBFileMove {
// 0 on success, otherwise the errno (EEXIST when something is at `to`). The modification date
// and every other attribute travel with the file. Both paths must be on one file system.
int renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);
}  // namespace QBFileMove

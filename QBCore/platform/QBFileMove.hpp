#pragma once
// Renaming a file without ever replacing what is at the destination. A plain rename() silently
// overwrites; moves that merge one folder into another must fail instead, atomically, so that a
// file appearing at the destination meanwhile is never lost.
//
// Setting a file aside (into a collection's trash) builds on that: the file goes into a folder
// under the first free name of a fixed rule, so nothing already there is ever replaced.
#include <filesystem>

namespace QBFileMove {
// 0 on success, otherwise the errno (EEXIST when something is at `to`). The modification date
// and every other attribute travel with the file. Both paths must be on one file system.
int renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

// The names tried, in order, for a file set aside in a folder.
enum class FreeName {
    // "Name.ext", "Name 2.ext", "Name 3.ext", …
    numberedName,
    // "Name.ext", "2/Name.ext", "3/Name.ext", …: the file keeps its exact name, for files whose
    // name says what they are (a sync tool's conflict copy must still read as one).
    numberedFolder,
};

// Moves `file` into `folder`, creating the folder (or a numbered sub-folder) when missing, under
// the first free name of `rule`. Returns where the file went. Throws QBFileError naming the file
// or folder when a folder cannot be made, the move fails, or no name is free; the file then
// stays where it was.
std::filesystem::path moveIntoFolder(const std::filesystem::path& file, const std::filesystem::path& folder,
                                     FreeName rule = FreeName::numberedName);

// The same names, but `file` stays where it is: a hard link is placed, or a copy where the file
// system has no hard links. A later rename over `file` then leaves its old content in `folder`.
std::filesystem::path linkIntoFolder(const std::filesystem::path& file, const std::filesystem::path& folder,
                                     FreeName rule = FreeName::numberedName);
}  // namespace QBFileMove

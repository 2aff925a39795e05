#pragma once
// Turning the text files found in a collection's root (QBForeignFiles) into notes: the file's
// own front matter, if another tool wrote one, gives the title and is otherwise dropped
// (QBForeignFrontMatter); the body becomes a new ".md" note beside it, and the original goes into
// the collection's ".trash", so nothing is lost and the file is not offered again.
//
// A new note never replaces anything: its name is the title, or the title with " 2", " 3", …
// when a file of that name exists (compared without regard to case, so that links stay
// unambiguous). A `quillbook` collection's note gets front matter of ours (a new identity, the
// original's modification date as its creation); a `compatible` one's is plain markdown, as the
// other tools write it; a `readOnly` collection imports nothing.
#include "QBCore/index/collection/QBCollectionRecord.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace QBForeignFileImport {

struct Imported {
    std::string name;                // the original's name
    std::filesystem::path note;      // the new note
    std::filesystem::path trashed;   // where the original went
};

// Imports the named text files of the root (ignored ones too); with no names, every text file
// the alert shows. Every name is checked before anything changes: one that is not a foreign
// file, or not a text file, throws QBForeignFilesError naming it, as does a read-only
// collection. A file that is not UTF-8 throws QBSyncError readFailed naming it; files imported
// before it stay imported. When the original cannot be moved to the trash its new note is
// removed again and the error thrown (QBFileError).
std::vector<Imported> importTextFiles(const std::filesystem::path& root, const std::vector<std::string>& names,
                                      QBCollectionMode mode);

// "Title.md", else "Title 2.md", "Title 3.md", … : the first name no entry of `folder` has,
// compared without regard to case. The title is made a file name first: "/" becomes "-",
// leading dots and surrounding white space go, an empty title is "Untitled".
std::filesystem::path freeNoteName(const std::filesystem::path& folder, const std::string& title);

}  // namespace QBForeignFileImport

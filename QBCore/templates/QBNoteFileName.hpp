#pragma once
// New note files named after their titles. The file name is the note's title, so a title typed
// by a person (or made by a template from values typed by a person) becomes a name that stays a
// single file in the folder it was meant for:
//
//   - "/", NUL, other control characters and line breaks (LF, CR, NEL, U+2028, U+2029, …) become
//     "-", and so does a byte that is not UTF-8;
//   - white space at either end and leading dots go: no hidden file, no "." or "..";
//   - the name with ".md" fits in 255 bytes, cut on a UTF-8 character boundary;
//   - an empty result is "Untitled".
//
// Creation never replaces anything: the file is created exclusively (QBNoteWriteMode::create),
// and when the name is taken — also by a file that appears between our look and our write — the
// next of "Title 2.md", "Title 3.md", … is tried.
#include "QBCore/notefile/QBDocumentFile.hpp"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace QBNoteFileName {

inline constexpr std::size_t kMaxNameBytes = 255;
inline constexpr std::string_view kExtension = ".md";

// The file name (without ".md") a title gives.
std::string stem(std::string_view title);
// "Stem.md" for n = 1, "Stem n.md" after; the stem cut (on a character boundary) so the whole
// name fits in kMaxNameBytes.
std::string fileName(std::string_view stem, int n);

struct Created {
    std::filesystem::path file;
    QBNoteWriteResult written;
};

// Writes a new note named after `title` into `folder`, registered as this process's own write.
// Throws QBSyncError as QBDocumentFile::write does (a taken name is not a failure), and
// std::invalid_argument when `folder` is not `root` or inside it.
Created create(const std::filesystem::path& root, const std::filesystem::path& folder, std::string_view title,
               const QBFileFrontMatter& frontMatter, std::string_view body, const std::vector<std::string>& projectKeywords);

}  // namespace QBNoteFileName

#pragma once
// Files in the collection's root that are not notes. Indexing skips them; the ones the user has
// not chosen to ignore ("ignoredForeignFiles") are shown once per launch in the alert
// "Unrecognised Files Found", split into text files that could be imported and files that do
// not belong. "Ignore All" adds what was shown to the setting; importing is QBForeignFileImport.
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

// A name the user gave that is not one of the root's foreign files (or not one that can be
// imported); the message names it.
struct QBForeignFilesError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct QBForeignFiles {
    std::vector<std::string> textFiles;   // names, sorted
    std::vector<std::string> otherFiles;  // names, sorted
    bool empty() const { return textFiles.empty() && otherFiles.empty(); }

    static constexpr const char* kTitle = "Unrecognised Files Found";

    // The root's plain files that are not ".md" and not hidden; logs "⚠️ Skipped (not .md): "
    // for each. Names in "ignoredForeignFiles" are left out of the result (they are still
    // skipped) unless `includeIgnored`.
    static QBForeignFiles find(const std::filesystem::path& root, bool includeIgnored = false);
    // The alert's text: both lists with their counts, at most 8 names each, then "  … and N more.".
    std::string alertMessage() const;
    // "Ignore All": every name shown is added to "ignoredForeignFiles".
    void ignoreAll() const;
    // Adds `names` to "ignoredForeignFiles"; with none, every name the alert shows. Throws
    // QBForeignFilesError, changing nothing, when a name is not a foreign file of the root.
    // Returns the names now ignored that were not before.
    static std::vector<std::string> ignore(const std::filesystem::path& root, const std::vector<std::string>& names);
    // True when the text file can be imported (by its extension).
    static bool isImportableText(const std::filesystem::path& file);
};

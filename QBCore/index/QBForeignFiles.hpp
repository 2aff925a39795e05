#pragma once
// Files in the collection's root that are not notes. Indexing skips them; the ones the user has
// not chosen to ignore ("ignoredForeignFiles") are shown once per launch in the alert
// "Unrecognised Files Found", split into text files that could be imported and files that do
// not belong.
#include <filesystem>
#include <string>
#include <vector>

struct QBForeignFiles {
    std::vector<std::string> textFiles;   // names, sorted
    std::vector<std::string> otherFiles;  // names, sorted
    bool empty() const { return textFiles.empty() && otherFiles.empty(); }

    static constexpr const char* kTitle = "Unrecognised Files Found";

    // The root's plain files that are not ".md" and not hidden; logs "⚠️ Skipped (not .md): "
    // for each. Names in "ignoredForeignFiles" are left out of the result (they are still skipped).
    static QBForeignFiles find(const std::filesystem::path& root);
    // The alert's text: at most 8 names per list, then "  … and N more.".
    std::string alertMessage() const;
    // "Ignore All": every name shown is added to "ignoredForeignFiles".
    void ignoreAll() const;
};

#pragma once
// Writing recomputed task identities back into a note file, only if the file has not changed
// since the caller read it. The digest comparison happens inside the write, under the lock every
// checking writer holds up to its rename, so no other such writer can come in between the check
// and the write, and an edit made elsewhere is never lost.
#include <filesystem>
#include <string>
#include <string_view>

struct QBTaskIDWriteBack {
    enum class Outcome {
        written,
        fileChanged,  // the file's content differs from what the caller read; nothing was written
        failed,       // the file could not be read or written (or the text is not UTF-8); nothing was written
    };

    // `readDigest`: QBDigest::content of the bytes the caller read. A ".md" file is written as
    // this process's own write (the sync engine takes its event for an echo).
    static Outcome write(const std::filesystem::path& file, std::string_view text, const std::string& readDigest);
};

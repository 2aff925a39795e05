#pragma once
// A note as read from disk, and the one way a note file is written.
//
// Reading refuses a file that is not valid UTF-8 (readFailed naming the file): such a file is
// never turned into a note, so no writer can ever put decoded guesswork back over it. Writing
// replaces the file atomically (a failed write leaves the old file as it was) and refuses to
// replace a file that is not valid UTF-8. File coordination is a no-op over a plain folder; the
// sync engine registers the returned digest as its own write.
#include "QBCore/notefile/QBFileFrontMatter.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What a write may do to the file at its path.
struct QBNoteWriteMode {
    enum class Kind {
        create,     // a new note: refused when a file already has the name
        update,     // a read-modify-write: only while the file still has the digest read
        overwrite,  // unconditional replacement (or creation); for callers that hold no earlier read
    };
    Kind kind = Kind::overwrite;
    std::string expectedDigest;  // update only: QBDocumentFile::fileDigest of the read

    static QBNoteWriteMode create() { return {Kind::create, {}}; }
    static QBNoteWriteMode update(std::string expectedDigest) { return {Kind::update, std::move(expectedDigest)}; }
    static QBNoteWriteMode overwrite() { return {Kind::overwrite, {}}; }
};

struct QBNoteWriteResult {
    QBFileFrontMatter frontMatter;  // as written: task entries and content hash computed, indices moved to `body`
    std::string body;               // as written and as it reads back
    std::string fileDigest;         // of the whole file written; the next update's precondition
    std::optional<QBFileFrontMatter> previous;  // what the replaced file held, when it parsed
};

struct QBDocumentFile {
    QBUUID id;
    std::string title;  // the file name without its extension; "Untitled" for a UUID name
    std::string text;   // the body
    std::filesystem::path fileURL;
    QBInstant modifiedDate{};
    std::int64_t fileSize = 0;
    std::vector<int> foldedIndices;
    int cursorIndex = 0;
    std::optional<std::chrono::sys_days> dailyDate;
    std::optional<QBInstant> createdDate;
    std::vector<TaskEntry> taskEntries;
    std::map<std::string, std::string> userProperties;
    bool nameLocked = false;
    bool isFavourite = false;
    bool isArchived = false;
    bool isBook = false;
    std::map<std::string, std::string> tagRanks;
    std::optional<std::string> contentHash;  // "qb-hash:" as stored
    std::string fileDigest;                  // digest of the whole file as read

    // Throws QBSyncError: readFailed (missing, unreadable, not UTF-8) or invalidFrontMatter.
    static QBDocumentFile parse(const std::filesystem::path& url);

    // The pieces of parse() for readers that get the bytes and file facts their own way.
    // The title a file's name gives ("Untitled" for a UUID name).
    static std::string titleForFile(const std::filesystem::path& url);
    // Throws QBSyncError readFailed naming the file and the first bad byte.
    static void requireUTF8(const std::filesystem::path& url, std::string_view bytes);
    // Takes the id and every field the front matter carries.
    void adoptFrontMatter(const QBFileFrontMatter& frontMatter);

    // Serialises `frontMatter` with `body` and replaces the file. Task entries are recomputed
    // against the body (keeping the ids of matching entries of `frontMatter`), hashed with
    // `projectKeywords`, the words of the collection the file belongs to. Throws QBSyncError:
    // writeFailed (refused by `mode`, changed since read — see isChangedSinceRead —, text not
    // UTF-8, a value that would not read back, or the disk), readFailed (the existing file is not
    // UTF-8). Whatever the failure, the file on disk is unchanged.
    static QBNoteWriteResult write(const std::filesystem::path& url, const QBFileFrontMatter& frontMatter, std::string_view body,
                                   const QBNoteWriteMode& mode, const std::vector<std::string>& projectKeywords,
                                   bool preserveMtime = false);
};

#include "QBCore/notefile/QBDocumentFile.hpp"

#include "QBCore/notefile/QBFrontMatter.hpp"
#include "QBCore/notefile/QBSyncError.hpp"
#include "QBCore/notefile/QBTaskEntries.hpp"
#include "QBCore/notefile/QBTaskHash.hpp"
#include "QBCore/platform/QBAtomicFile.hpp"
#include "QBCore/platform/QBDigest.hpp"
#include "QBCore/platform/QBUnicode.hpp"

namespace fs = std::filesystem;

namespace {

QBUnderlyingError fromFileError(const QBFileError& e) {
    return {kQBAtomicFileErrorDomain, static_cast<int>(e.kind), e.what()};
}

}  // namespace

QBDocumentFile QBDocumentFile::parse(const fs::path& url) {
    std::string bytes;
    try {
        bytes = QBAtomicFile::read(url);
    } catch (const QBFileError& e) {
        throw QBSyncError::readFailed(url, fromFileError(e));
    }
    requireUTF8(url, bytes);
    QBFrontMatter::Parsed parsed;
    try {
        parsed = QBFrontMatter::parse(bytes);
    } catch (const QBSyncError& e) {
        throw e.withURL(url);
    }
    QBDocumentFile d;
    d.adoptFrontMatter(parsed.frontMatter);
    d.title = titleForFile(url);
    d.text = std::move(parsed.body);
    d.fileURL = url;
    std::error_code ec;
    const auto size = fs::file_size(url, ec);
    d.fileSize = ec ? static_cast<std::int64_t>(bytes.size()) : static_cast<std::int64_t>(size);
    const auto mtime = fs::last_write_time(url, ec);
    if (!ec) d.modifiedDate = std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::file_clock::to_sys(mtime));
    d.fileDigest = QBDigest::content(bytes);
    return d;
}

// Undecodable bytes are reported, never decoded into a guess that a later write would keep.
void QBDocumentFile::requireUTF8(const fs::path& url, std::string_view bytes) {
    if (auto bad = QBUnicode::firstInvalidUTF8(bytes))
        throw QBSyncError::readFailed(url, {kQBDocumentFileErrorDomain, -2,
                                            "“" + url.filename().string() + "” is not valid UTF-8 text (bad byte at offset " +
                                                std::to_string(*bad) + "); it was left untouched"});
}

std::string QBDocumentFile::titleForFile(const fs::path& url) {
    std::string stem = url.stem().string();
    if (auto id = QBUUID::parse(stem); id && id->string() == stem) return "Untitled";
    return stem;
}

void QBDocumentFile::adoptFrontMatter(const QBFileFrontMatter& fm) {
    id = fm.id;
    foldedIndices = fm.foldedIndices;
    cursorIndex = fm.cursorIndex;
    dailyDate = fm.dailyDate;
    createdDate = fm.created;
    taskEntries = fm.taskEntries;
    userProperties = fm.userProperties;
    nameLocked = fm.nameLocked;
    isFavourite = fm.isFavourite;
    isArchived = fm.isArchived;
    isBook = fm.isBook;
    tagRanks = fm.tagRanks;
    contentHash = fm.contentHash;
}

QBNoteWriteResult QBDocumentFile::write(const fs::path& url, const QBFileFrontMatter& frontMatter, std::string_view body,
                                        const QBNoteWriteMode& mode, const std::vector<std::string>& projectKeywords,
                                        bool preserveMtime) {
    using Kind = QBNoteWriteMode::Kind;
    const std::string name = "“" + url.filename().string() + "”";
    QBNoteWriteResult result;

    // What the file holds now: refused when undecodable, checked against the caller's read.
    std::error_code ec;
    if (fs::exists(url, ec)) {
        if (mode.kind == Kind::create)
            throw QBSyncError::writeFailed(url, {kQBAtomicFileErrorDomain, static_cast<int>(QBFileError::Kind::alreadyExists),
                                                 name + " already exists; nothing was written"});
        std::string existing;
        try {
            existing = QBAtomicFile::read(url);
        } catch (const QBFileError& e) {
            throw QBSyncError::readFailed(url, fromFileError(e));
        }
        requireUTF8(url, existing);
        if (mode.kind == Kind::update && QBDigest::content(existing) != mode.expectedDigest)
            throw QBSyncError::writeFailed(url, {kQBAtomicFileErrorDomain, static_cast<int>(QBFileError::Kind::changedSinceRead),
                                                 name + " changed on disk since it was read; nothing was written"});
        try {
            result.previous = QBFrontMatter::parse(existing).frontMatter;
        } catch (const QBSyncError&) {
            // A file without readable front matter is simply replaced.
        }
    } else if (mode.kind == Kind::update) {
        throw QBSyncError::writeFailed(url, {kQBAtomicFileErrorDomain, static_cast<int>(QBFileError::Kind::changedSinceRead),
                                             name + " was removed since it was read; nothing was written"});
    }

    // Indices move to the body as it will read back before task lines are matched against it.
    result.body = QBFrontMatter::bodyAsRead(body);
    result.frontMatter = result.body == body ? frontMatter : QBFrontMatter::withIndicesForBodyAsRead(frontMatter, body);
    result.frontMatter.taskEntries = QBTaskEntries::entriesForBody(result.body, result.frontMatter.taskEntries, projectKeywords);
    result.frontMatter.contentHash = QBTaskHash::contentHash(result.body);

    std::string text;
    try {
        text = QBFrontMatter::serialize(result.frontMatter, result.body);
    } catch (const QBFrontMatterError& e) {
        throw QBSyncError::writeFailed(url, {kQBDocumentFileErrorDomain, -3, e.what()});
    }
    if (!QBUnicode::isValidUTF8(text))
        throw QBSyncError::writeFailed(url, {kQBDocumentFileErrorDomain, -1, "The note text is not valid UTF-8; nothing was written"});

    QBAtomicWriteOptions options;
    options.preserveMtime = preserveMtime;
    options.createOnly = mode.kind == Kind::create;
    if (mode.kind == Kind::update) options.expectedDigest = mode.expectedDigest;
    try {
        QBAtomicFile::write(url, text, options);
    } catch (const QBFileError& e) {
        throw QBSyncError::writeFailed(url, fromFileError(e));
    }
    result.fileDigest = QBDigest::content(text);
    return result;
}

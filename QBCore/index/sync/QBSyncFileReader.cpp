#include "QBCore/index/sync/QBSyncFileReader.hpp"

#include "QBCore/index/indexing/QBIdentityRepair.hpp"
#include "QBCore/notefile/QBForeignFrontMatter.hpp"
#include "QBCore/notefile/QBFrontMatter.hpp"
#include "QBCore/notefile/QBSyncError.hpp"
#include "QBCore/platform/QBAtomicFile.hpp"
#include "QBCore/platform/QBDigest.hpp"
#include "QBCore/platform/QBUnicode.hpp"

#include <sys/stat.h>

namespace fs = std::filesystem;


std::optional<std::pair<QBInstant, std::int64_t>> QBSyncFileReader::stat(const fs::path& location) {
    struct stat st {};
    if (::stat(location.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    const auto ns = std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec);
    return std::pair{QBInstant(std::chrono::floor<std::chrono::milliseconds>(ns)), static_cast<std::int64_t>(st.st_size)};
}

QBSyncFileRead QBSyncFileReader::read(const fs::path& location, const fs::path& root) {
    const auto facts = stat(location);
    if (!facts)
        throw QBSyncError::readFailed(location, {kQBDocumentFileErrorDomain, -4, "“" + location.filename().string() + "” cannot be read"});
    std::string bytes;
    try {
        bytes = QBAtomicFile::read(location);
    } catch (const QBFileError& e) {
        throw QBSyncError::readFailed(location, {kQBAtomicFileErrorDomain, static_cast<int>(e.kind), e.what()});
    }
    return parse(location, root, std::move(bytes), facts->first, facts->second);
}

QBSyncFileRead QBSyncFileReader::parse(const fs::path& location, const fs::path& root, std::string bytes, QBInstant modifiedDate,
                                       std::int64_t size) {
    QBDocumentFile::requireUTF8(location, bytes);
    QBSyncFileRead r;
    auto d = std::make_shared<QBDocumentFile>();
    d->title = QBDocumentFile::titleForFile(location);
    d->fileURL = location;
    d->modifiedDate = modifiedDate;
    d->fileSize = size;
    d->fileDigest = QBDigest::content(bytes);
    try {
        auto parsed = QBFrontMatter::parse(bytes);
        d->adoptFrontMatter(parsed.frontMatter);
        d->text = std::move(parsed.body);
    } catch (const QBSyncError&) {
        r.strict = false;
        const fs::path relative = location.lexically_normal().lexically_relative(root.lexically_normal());
        d->id = QBIdentityRepair::derivedID(relative.empty() ? location : relative);
        if (auto salvaged = QBFrontMatter::salvage(bytes)) {
            // What parsed of the block is kept (another tool's keys become properties); the id
            // stays derived, since a salvaged id could be another file's.
            const auto& s = salvaged->fields;
            d->text = std::move(salvaged->body);
            d->createdDate = s.created;
            d->dailyDate = s.dailyDate;
            d->userProperties = s.userProperties;
            d->tagRanks = s.tagRanks;
            d->isFavourite = s.isFavourite.value_or(false);
            d->isArchived = s.isArchived.value_or(false);
            d->isBook = s.isBook.value_or(false);
            d->contentHash = s.contentHash;
        } else {
            d->text = QBForeignFrontMatter::read(bytes).body;
        }
    }
    r.document = std::move(d);
    r.bytes = std::move(bytes);
    return r;
}

#include "QBCore/index/sync/QBOwnNoteWrite.hpp"

#include "QBCore/index/sync/QBOwnFileContent.hpp"
#include "QBCore/index/sync/QBOwnFileWrites.hpp"
#include "QBCore/platform/QBDigest.hpp"

QBNoteWriteResult QBOwnNoteWrite::write(const std::filesystem::path& url, const QBFileFrontMatter& frontMatter,
                                        std::string_view body, const QBNoteWriteMode& mode,
                                        const std::vector<std::string>& projectKeywords, bool preserveMtime) {
    // The serialised bytes are only known after the write; the consumer waits while the write is
    // in flight, so recording the digest before the scope ends is soon enough.
    QBOwnFileWrites::Scope inFlight(url);
    QBNoteWriteResult result = QBDocumentFile::write(url, frontMatter, body, mode, projectKeywords, preserveMtime);
    QBOwnFileContent::shared().record(url, result.fileDigest);
    return result;
}

std::string QBOwnNoteWrite::replace(const std::filesystem::path& url, std::string_view bytes, const QBAtomicWriteOptions& options) {
    QBOwnFileWrites::Scope inFlight(url);
    const std::string digest = QBDigest::content(bytes);
    QBAtomicFile::write(url, bytes, options);
    QBOwnFileContent::shared().record(url, digest);
    return digest;
}

#include "QBCore/index/sync/QBOwnNoteWrite.hpp"

#include "QBCore/index/sync/QBOwnFileContent.hpp"
#include "QBCore/index/sync/QBOwnFileWrites.hpp"
#include "QBCore/notefile/QBFrontMatter.hpp"
#include "QBCore/platform/QBDigest.hpp"
#include "QBCore/platform/QBLog.hpp"

#include <mutex>

namespace {
std::mutex observerLock;
QBOwnNoteWrite::SaveObserver& observer() {
    static QBOwnNoteWrite::SaveObserver o;
    return o;
}

void tell(const std::filesystem::path& url, const QBUUID& id, std::string_view body) {
    QBOwnNoteWrite::SaveObserver o;
    {
        std::lock_guard g(observerLock);
        o = observer();
    }
    if (!o) return;
    try {
        o(url, id, QBDocumentFile::titleForFile(url), body);
    } catch (const std::exception& e) {
        QB_LOG_ERROR("sync", "the save of %{public}s was not kept in the history: %{public}s", url.string().c_str(), e.what());
    }
}
}  // namespace

void QBOwnNoteWrite::setSaveObserver(SaveObserver o) {
    std::lock_guard g(observerLock);
    observer() = std::move(o);
}

QBNoteWriteResult QBOwnNoteWrite::write(const std::filesystem::path& url, const QBFileFrontMatter& frontMatter,
                                        std::string_view body, const QBNoteWriteMode& mode,
                                        const std::vector<std::string>& projectKeywords, bool preserveMtime) {
    QBNoteWriteResult result;
    {
        // The serialised bytes are only known after the write; the consumer waits while the write
        // is in flight, so recording the digest before the scope ends is soon enough.
        QBOwnFileWrites::Scope inFlight(url);
        result = QBDocumentFile::write(url, frontMatter, body, mode, projectKeywords, preserveMtime);
        QBOwnFileContent::shared().record(url, result.fileDigest);
    }
    tell(url, result.frontMatter.id, result.body);
    return result;
}

std::string QBOwnNoteWrite::replace(const std::filesystem::path& url, std::string_view bytes, const QBAtomicWriteOptions& options,
                                    bool isEdit) {
    std::string digest;
    {
        QBOwnFileWrites::Scope inFlight(url);
        auto written = QBDigest::contentMeanwhile(bytes);  // while the write waits on the disk
        QBAtomicFile::write(url, bytes, options);
        digest = written.get();
        QBOwnFileContent::shared().record(url, digest);
    }
    if (isEdit) {
        bool wanted;
        {
            std::lock_guard g(observerLock);
            wanted = static_cast<bool>(observer());
        }
        // Bytes without a readable identity are no note the history could file them under.
        if (wanted) try {
                const auto parsed = QBFrontMatter::parse(bytes);
                tell(url, parsed.frontMatter.id, parsed.body);
            } catch (const std::exception&) {
            }
    }
    return digest;
}

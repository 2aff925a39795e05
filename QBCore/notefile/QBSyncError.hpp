#pragma once
// The one error type of note-file reading and writing (and of the sync engine above it). Cases
// keep their fixed order; each carries the file it concerns and, where there is one, the
// underlying error. The shell shows errorDescription() as the alert text and
// recoverySuggestion() under it.
#include <exception>
#include <filesystem>
#include <optional>
#include <string>

// An underlying failure as a domain, a code and a sentence for the user.
struct QBUnderlyingError {
    std::string domain;
    int code = 0;
    std::string localizedDescription;
    friend bool operator==(const QBUnderlyingError&, const QBUnderlyingError&) = default;
};

class QBSyncError : public std::exception {
public:
    enum class Case { fileCoordinationFailed, readFailed, writeFailed, invalidFrontMatter, iCloudUnavailable, containerNotFound };

    static QBSyncError fileCoordinationFailed(QBUnderlyingError error);
    static QBSyncError readFailed(std::filesystem::path url, QBUnderlyingError error);
    static QBSyncError writeFailed(std::filesystem::path url, QBUnderlyingError error);
    static QBSyncError invalidFrontMatter(std::filesystem::path url);
    static QBSyncError iCloudUnavailable();
    static QBSyncError containerNotFound();

    Case kind() const { return kind_; }
    // The file concerned; empty for the cases without one. Parsers that do not know the file use
    // "unknown"; callers that do substitute theirs with withURL().
    const std::filesystem::path& url() const { return url_; }
    const std::optional<QBUnderlyingError>& error() const { return error_; }
    QBSyncError withURL(std::filesystem::path url) const;

    // True when a write stopped because the file no longer had the digest the caller read.
    bool isChangedSinceRead() const;

    std::string errorDescription() const;
    std::string recoverySuggestion() const;
    const char* what() const noexcept override { return description_.c_str(); }

private:
    QBSyncError(Case kind, std::filesystem::path url, std::optional<QBUnderlyingError> error);
    Case kind_;
    std::filesystem::path url_;
    std::optional<QBUnderlyingError> error_;
    std::string description_;
};

// Domains of the underlying errors raised here.
inline constexpr const char* kQBDocumentFileErrorDomain = "QBDocumentFile";
inline constexpr const char* kQBAtomicFileErrorDomain = "QBAtomicFile";

#include "QBCore/notefile/QBSyncError.hpp"

#include "QBCore/platform/QBAtomicFile.hpp"

QBSyncError::QBSyncError(Case kind, std::filesystem::path url, std::optional<QBUnderlyingError> error)
    : kind_(kind), url_(std::move(url)), error_(std::move(error)) {
    description_ = errorDescription();
}

QBSyncError QBSyncError::fileCoordinationFailed(QBUnderlyingError error) {
    return {Case::fileCoordinationFailed, {}, std::move(error)};
}
QBSyncError QBSyncError::readFailed(std::filesystem::path url, QBUnderlyingError error) {
    return {Case::readFailed, std::move(url), std::move(error)};
}
QBSyncError QBSyncError::writeFailed(std::filesystem::path url, QBUnderlyingError error) {
    return {Case::writeFailed, std::move(url), std::move(error)};
}
QBSyncError QBSyncError::invalidFrontMatter(std::filesystem::path url) {
    return {Case::invalidFrontMatter, std::move(url), std::nullopt};
}
QBSyncError QBSyncError::iCloudUnavailable() { return {Case::iCloudUnavailable, {}, std::nullopt}; }
QBSyncError QBSyncError::containerNotFound() { return {Case::containerNotFound, {}, std::nullopt}; }

QBSyncError QBSyncError::withURL(std::filesystem::path url) const { return {kind_, std::move(url), error_}; }

bool QBSyncError::isChangedSinceRead() const {
    return error_ && error_->domain == kQBAtomicFileErrorDomain &&
           error_->code == static_cast<int>(QBFileError::Kind::changedSinceRead);
}

std::string QBSyncError::errorDescription() const {
    const std::string name = url_.filename().string();
    const std::string underlying = error_ ? error_->localizedDescription : std::string();
    switch (kind_) {
    case Case::fileCoordinationFailed: return "File coordination failed: " + underlying;
    case Case::readFailed: return "Failed to read " + name + ": " + underlying;
    case Case::writeFailed: return "Failed to write " + name + ": " + underlying;
    case Case::invalidFrontMatter: return "Invalid front matter in " + name + ". File may be corrupted.";
    case Case::iCloudUnavailable: return "iCloud is not available. Please sign in with your Apple ID.";
    case Case::containerNotFound: return "The Quillbook iCloud container could not be found.";
    }
    return {};
}

std::string QBSyncError::recoverySuggestion() const {
    switch (kind_) {
    case Case::fileCoordinationFailed: return "Try again in a moment. This is usually a temporary issue.";
    case Case::readFailed:
    case Case::writeFailed: return "Check that iCloud Drive is enabled and you have enough storage.";
    case Case::invalidFrontMatter: return "This file may be corrupted. Try deleting it and recreating the note.";
    case Case::iCloudUnavailable: return "Enable iCloud Drive in Settings and sign in with your Apple ID.";
    case Case::containerNotFound: return "Try signing out and back into iCloud Drive.";
    }
    return {};
}

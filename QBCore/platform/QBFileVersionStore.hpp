#pragma once
// The platform's record of the unresolved versions of a file: copies that a synchronisation
// service kept because two devices wrote the same file at about the same time. The conflict
// resolver and the open-note review work only through this interface, so they run the same over
// any platform store and over a fake in tests.
#include "QBCore/platform/QBClock.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct QBFileVersion {
    std::filesystem::path location;
    std::optional<QBInstant> modificationDate;  // absent when the platform could not tell
    std::optional<std::string> deviceName;      // the device (or account) that wrote it, when known
    friend bool operator==(const QBFileVersion&, const QBFileVersion&) = default;
};

class QBFileVersionStore {
public:
    virtual ~QBFileVersionStore() = default;

    // The file itself as a version (its location and modification date; no device).
    virtual QBFileVersion currentVersion(const std::filesystem::path& file) const = 0;
    // The conflict versions of `file` not yet marked resolved, in a stable order.
    virtual std::vector<QBFileVersion> unresolvedVersions(const std::filesystem::path& file) const = 0;
    // Replaces the content of `file` with that of `version`, atomically, so the file carries the
    // version's bytes and modification date. Throws QBFileError and leaves everything as it was
    // when it cannot.
    virtual void replaceItem(const std::filesystem::path& file, const QBFileVersion& version) = 0;
    // The version stops being reported by unresolvedVersions.
    virtual void markResolved(const QBFileVersion& version) = 0;
    // Sets the version aside in `folder` (a collection's trash), never replacing anything there,
    // and stops reporting it; nothing is deleted, since a version is some device's edit. Returns
    // where it went, or an empty path when the version was already gone. Throws QBFileError, leaving the version where it was, when it cannot.
    virtual std::filesystem::path moveAside(const QBFileVersion& version, const std::filesystem::path& folder) = 0;
};

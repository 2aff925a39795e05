#pragma once
// The registry of collections ("collections.json" in the configuration folder, where extensions
// read it too), the active collection, and the switch between collections.
//
// Every edit is all-or-nothing: the new registry is written first (atomically, so a failed write
// leaves the old file whole) and only then becomes the in-memory state. Safe to call from any
// thread.
#include "QBCore/index/collection/QBCollectionRecord.hpp"
#include "QBCore/index/collection/QBFolderCheck.hpp"

#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

class QBCollectionStore {
public:
    static QBCollectionStore& shared();
    QBCollectionStore() = default;  // files from QBCollectionPath

    // A process that runs as an extension reads the mirror instead of the main file.
    bool isExtension = false;

    // Reads the registry, first moving one kept at a legacy location (moveLegacyRegistry). A
    // missing file is an empty registry. A file that does not decode is
    // copied to a dated backup ("collections.json.<stamp>.bak") before anything can overwrite it,
    // and reads as empty. Never throws.
    void load();
    // Writes the registry, then the mirror (a failed mirror write is only logged). Throws
    // QBFileError when the registry cannot be written; the file on disk is then unchanged.
    void save();

    std::vector<QBCollectionRecord> collections() const;
    std::optional<QBUUID> activeCollectionID() const;
    std::optional<QBCollectionRecord> activeCollection() const;
    std::optional<QBCollectionRecord> collection(const QBUUID& id) const;

    // Each edits, saves, and throws (QBFileError, or QBCollectionStoreError for an unknown or
    // duplicate id) without changing anything when it cannot.
    void add(const QBCollectionRecord& record);
    void remove(const QBUUID& id);  // also deletes its index store files; the default takes over as active
    void update(const QBCollectionRecord& record);
    void setActive(const QBUUID& id);  // and records lastOpenedDate

    // When no registry exists at QBCollectionPath::registryFile(), moves the first legacy one there
    // (a rename, or copy-then-remove across file systems; never over an existing file) and drops
    // later legacy copies with the same bytes. True when a registry was moved. Never throws: a
    // move that fails leaves the old file in place and is logged.
    static bool moveLegacyRegistry();

    static std::optional<FolderRejection> validate(const std::filesystem::path& folder) { return QBFolderCheck::validate(folder); }

    // The default collection (the record marked isDefault). When there is none, one is made for
    // the documents folder's "Quillbook" sub-folder (created if missing) — or an existing record
    // of that folder is used. It becomes active only when no collection is active.
    QBCollectionRecord ensureDefaultCollection();

    // The active record's folder; with none, the documents folder.
    std::filesystem::path collectionRoot() const;
    std::filesystem::path attachmentsFolder() const;
    std::optional<std::filesystem::path> activeSecurityScopedURL() const;

    // The core steps of a switch: make the collection active, switch the index store, point the
    // project terms at its folder, post "com.quillbook.collectionDidSwitch". The caller saves and
    // closes documents and stops the old sync engine before, and starts the new one after (a
    // store that needsFullRebuild gets a full build). When the store cannot be opened the
    // previous collection stays active and QBIndexStoreError is thrown.
    void switchToCollection(const QBUUID& id);

private:
    struct State {
        std::vector<QBCollectionRecord> collections;
        std::optional<QBUUID> activeCollectionID;
    };
    void write(const State& state);  // throws; lock_ held
    std::optional<QBCollectionRecord> activeLocked() const;

    mutable std::mutex lock_;
    State state_;
    std::optional<std::string> unsavedBackup_;  // bytes of an undecodable registry not yet backed up
    std::optional<std::filesystem::path> scopedURL_;
};

struct QBCollectionStoreError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

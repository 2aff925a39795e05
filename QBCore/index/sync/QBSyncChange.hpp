#pragma once
// What the sync engine tells its consumer: a note file appeared, changed or went away, and the
// engine's own state as the shell shows it.
#include "QBCore/notefile/QBDocumentFile.hpp"
#include "QBCore/notefile/QBDocumentReference.hpp"

#include <filesystem>
#include <memory>
#include <string>

struct QBSyncChange {
    enum class Kind { added, modified, deleted };
    Kind kind = Kind::added;
    QBDocumentReference reference;       // added, modified
    std::filesystem::path location;      // deleted: the location that disappeared; otherwise reference.fileURL
    // The file as the engine read it for this event, so the consumer does not read it twice. The
    // consumer re-reads when it is absent.
    std::shared_ptr<const QBDocumentFile> document;

    static QBSyncChange added(QBDocumentReference r, std::shared_ptr<const QBDocumentFile> d = nullptr) {
        auto at = r.fileURL;
        return {Kind::added, std::move(r), std::move(at), std::move(d)};
    }
    static QBSyncChange modified(QBDocumentReference r, std::shared_ptr<const QBDocumentFile> d = nullptr) {
        auto at = r.fileURL;
        return {Kind::modified, std::move(r), std::move(at), std::move(d)};
    }
    static QBSyncChange deleted(std::filesystem::path location) { return {Kind::deleted, {}, std::move(location), nullptr}; }
};

struct SyncStatus {
    enum class Kind { idle, syncing, unavailable, error };
    Kind kind = Kind::idle;
    std::string message;  // error only

    static SyncStatus idle() { return {}; }
    static SyncStatus syncing() { return {Kind::syncing, {}}; }
    static SyncStatus unavailable() { return {Kind::unavailable, {}}; }
    static SyncStatus error(std::string message) { return {Kind::error, std::move(message)}; }
    friend bool operator==(const SyncStatus&, const SyncStatus&) = default;
};

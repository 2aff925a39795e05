#pragma once
// The list of pending conflicts: notes whose local text and a version from elsewhere differ, kept
// until the user resolves, snoozes or dismisses them. Each entry carries the line diff of the two
// bodies and the property diff of the two front matters, so the list can show the difference
// without reading files again. At most one entry per note file.
//
// One per process (shared()), used on the main thread only; every change of `pending` posts
// "qbConflictsChanged". Entries live in memory for the run and come back when the same
// divergence is seen again.
#include "QBCore/index/conflicts/QBLineDiff.hpp"
#include "QBCore/index/conflicts/QBPropertyDiff.hpp"
#include "QBCore/notefile/QBFileFrontMatter.hpp"
#include "QBCore/platform/QBFileVersionStore.hpp"

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QBConflictManager {
public:
    static constexpr const char* changedNotification = "qbConflictsChanged";

    struct PendingConflict {
        QBUUID id;
        std::string noteTitle;
        std::filesystem::path fileURL;
        std::string myText;     // body held locally
        std::string theirText;  // body of the other version
        QBFileFrontMatter myFrontMatter;
        QBFileFrontMatter theirFrontMatter;
        std::optional<QBInstant> theirModDate;
        std::optional<std::string> theirDevice;
        std::vector<QBLineDiff::DiffLine> diffLines;
        QBLineDiff::DiffSummary diffSummary;
        std::vector<QBPropertyDiff::PropertyChange> propertyChanges;
        QBPropertyDiff::PropertyDiffSummary propertySummary;
        QBInstant dateDetected{};
        bool isSnoozed = false;  // hidden from the list until the next change
    };

    // Writes a resolution to the note file: the body and front matter to save. Throws to refuse;
    // the entry then stays pending.
    using Writer = std::function<void(const PendingConflict& conflict, const std::string& text,
                                      const QBFileFrontMatter& frontMatter)>;
    // A version's body and front matter, read from its location. Throws to skip the version.
    using VersionReader = std::function<std::pair<std::string, QBFileFrontMatter>(const std::filesystem::path&)>;

    enum class Choice { mine, theirs };

    static QBConflictManager& shared();
    QBConflictManager() = default;
    QBConflictManager(const QBConflictManager&) = delete;
    QBConflictManager& operator=(const QBConflictManager&) = delete;

    // In arrival order; a replaced entry keeps its place.
    const std::vector<PendingConflict>& pending() const { return pending_; }

    // Replaces the entry for the same file in place, or appends.
    void add(PendingConflict conflict);
    // Each changes `pending` (and posts) only when there is something to change.
    void remove(const QBUUID& id);
    void remove(const std::filesystem::path& fileURL);
    void snooze(const QBUUID& id);
    void dismissAll();
    std::optional<PendingConflict> conflict(const std::filesystem::path& fileURL) const;

    // A conflict with both diffs computed and dateDetected now (QBNow()).
    static PendingConflict makeConflict(std::string noteTitle, std::filesystem::path fileURL, std::string myText,
                                        QBFileFrontMatter myFrontMatter, std::string theirText,
                                        QBFileFrontMatter theirFrontMatter, std::optional<QBInstant> theirModDate,
                                        std::optional<std::string> theirDevice);

    // Resolving writes through the writer, then removes the entry. Returns false for an unknown
    // id; a writer failure propagates and leaves the entry pending. Without a writer set,
    // throws std::logic_error.
    void setWriter(Writer writer) { writer_ = std::move(writer); }
    bool resolve(const QBUUID& id, Choice choice);
    // Line merge of the bodies with the user's choices per conflict index ("theirs", "both",
    // otherwise mine); title and properties merged with mine winning where both differ.
    bool resolve(const QBUUID& id, const std::map<int, std::string>& resolutions);
    bool resolve(const QBUUID& id, const std::string& text, const QBFileFrontMatter& frontMatter);

    // Deferred review of an open note: each unresolved version of its file whose body, title or
    // properties differ from the local ones becomes a pending conflict; a version that says the
    // same is marked resolved. Returns how many conflicts were added.
    int review(QBFileVersionStore& store, const std::filesystem::path& fileURL, const std::string& noteTitle,
               const std::string& myText, const QBFileFrontMatter& myFrontMatter, const VersionReader& read);

private:
    std::vector<PendingConflict>::iterator find(const QBUUID& id);
    void changed();
    std::vector<PendingConflict> pending_;
    Writer writer_;
};

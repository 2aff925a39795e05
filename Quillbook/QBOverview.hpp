#pragma once
// The main job of `quillbook` without a command (`quillbook overview`): make sure the default
// collection exists, give a brand-new one its welcome notes, bring the active collection's index
// up to date, and sum it up — counts, overdue tasks, tasks due today, recently changed notes and
// links that lead nowhere.
#include "QBCore/index/collection/QBCollectionRecord.hpp"
#include "QBCore/index/collection/QBForeignFiles.hpp"
#include "QBCore/index/lookup/QBIndexListing.hpp"
#include "QBCore/index/sync/QBSyncEngine.hpp"
#include "QBCore/platform/QBClock.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace QBOverview {

// Everything counted here lies outside the trash, as in the listings.
struct Summary {
    std::int64_t notes = 0, tasks = 0, tags = 0, links = 0;
    std::vector<QBIndexListing::TaskRow> overdue;
    // Open tasks due today that are not yet overdue (before 17:00), so no task is listed twice.
    std::vector<QBIndexListing::TaskRow> dueToday;
    std::vector<QBNote> recentNotes;  // newest first
    std::vector<QBIndexListing::LinkRow> unresolvedLinks;  // by source note title, then line
};
Summary summarize(QBIndexContext& context, QBInstant now = QBNow(),
                  const std::string& zoneID = QBClock::current()->timeZoneID(), std::int64_t recentCount = 5);

struct Startup {
    QBCollectionRecord collection;  // the active collection, summed up
    int welcomeNotes = 0;           // notes seeded into the default collection by this run
    QBCollectionRecord welcomed;    // that default collection (it need not be the active one)
    QBSyncEngine::LaunchKind kind = QBSyncEngine::LaunchKind::warm;
    std::int64_t filesRead = 0;
    // `quillbook` collections: notes left as they are because their front matter keeps another
    // tool's id or created date; they are indexed by path.
    std::int64_t keptForeignIdentities = 0;
    Summary summary;
    // Files in the collection's root that are not notes, without the ones the user ignores.
    QBForeignFiles foreignFiles;
};
// The main job. Welcome notes are written only on the first run (the settings key
// "qbWelcomeNotesSeeded" records that one happened) and only into an empty default collection,
// so deleting them later does not bring them back. Throws QBCommandError.
Startup start(bool progressBar);

// With the index entities' field names; the keys "kind", "notes", "tasks", "tags", "links",
// "filesRead" and "collection" mean what they mean in `quillbook index --json`; "foreignFiles"
// ("textFiles", "otherFiles") is there only when some are shown.
nlohmann::json json(const Startup& startup);
// Ends with the alert "Unrecognised Files Found" when there are foreign files to show. Each list
// shows its first kRowsPerSection rows and the count of the rest.
constexpr std::size_t kRowsPerSection = 20;
std::string text(const Startup& startup, const std::string& zoneID = QBClock::current()->timeZoneID());

}  // namespace QBOverview

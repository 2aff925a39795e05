#pragma once
// The local history of a collection's note texts: earlier bodies kept so that a text an outside
// change replaced (a sync tool that dropped one side of a race, another editor, a checkout) can
// be found and restored.
//
// One SQLite file per collection, named by the collection's id under the data folder, outside the
// collection: it is never synced and an index rebuild leaves it alone. Texts are zlib-compressed
// and stored once per digest however many versions hold them. A version keeps the body (what the
// index holds of a note; the front matter is the note's own, rewritten from the file on restore)
// with the task lines the index had for it.
//
// Several processes may keep versions at once (a `watch` and a command): the file is in WAL mode
// and each keep is one transaction.
#include "QBCore/index/store/QBIndexEntities.hpp"
#include "QBCore/index/store/QBSQLite.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct QBNoteHistoryError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class QBNoteHistory {
public:
    // "outside": the text an outside change replaced; "own": a text this program saved.
    enum class Source { outside, own };
    static const char* name(Source source);

    struct Settings {
        std::chrono::days maxAge{30};
        std::int64_t maxBytes = 200LL * 1024 * 1024;  // compressed texts of one collection
        // The settings "historyMaxAgeDays" and "historyMaxBytes", these defaults without them.
        static Settings fromDefaults();
    };
    // Own saves of one note keep at most one version in this span.
    static constexpr std::chrono::minutes kOwnSaveSpacing{5};

    // A text to keep. `tasks`: the task lines as the index had them (their rowIDs are ignored).
    struct Entry {
        QBUUID noteID;
        std::string title;
        std::string text;
        std::vector<QBTask> tasks;
        Source source = Source::outside;
        // Own saves only: false keeps the text however recent the last own version (the text a
        // restore is about to replace).
        bool spaced = true;
        // When the text was replaced; none stamps it with the clock's now when kept. Set by
        // whoever keeps it later than it happened (QBHistoryWriter).
        std::optional<QBInstant> dateCreated;
    };

    // A stored version: the entity's fields (`noteText` filled only by text()), the note it
    // belongs to, where it came from, and how its lines differ from the version before it of the
    // same note (the first counts every line as added).
    struct Version {
        QBNoteVersion version;
        QBUUID noteID;
        Source source = Source::outside;
        std::string textDigest;
        int linesAdded = 0;
        int linesRemoved = 0;
        std::vector<QBTaskVersion> taskVersions;
    };

    // The history file of a collection: <data folder>/History/<COLLECTION-UUID>.history.
    static std::filesystem::path fileFor(const QBUUID& collectionID);

    // Opens or creates the file (and its folder). Throws QBSQLiteError.
    explicit QBNoteHistory(const std::filesystem::path& file, Settings settings = Settings::fromDefaults());

    // Keeps the entries in one transaction, each stamped with its dateCreated or else the clock's
    // now, then prunes as of the newest of those instants. An entry whose text is that of its
    // note's newest version is not kept again; an own save is not kept within kOwnSaveSpacing of
    // the note's last own version. Returns how many were kept; `keptNotes`, when given, gets the
    // note of each.
    std::size_t keep(const std::vector<Entry>& entries, std::vector<QBUUID>* keptNotes = nullptr);
    // Counts the lines added and removed of these notes' versions not counted yet and stores the
    // counts, in one transaction, so that their next listing inflates and diffs nothing.
    void countLines(const std::vector<QBUUID>& noteIDs);

    // The note's versions, newest first, without their texts. Lines added and removed are counted
    // here the first time (keeping a version does not diff) and stored for the next listing; a
    // version whose predecessor was pruned before it was counted counts every line as added.
    std::vector<Version> versions(const QBUUID& noteID);
    // "@N" (the N-th newest, from 1) or a unique prefix of a version's id (letter case and dashes
    // ignored). Throws QBNoteHistoryError naming the value.
    Version find(const QBUUID& noteID, const std::string& spec);
    // The version's body. Throws QBNoteHistoryError when its text is gone or does not inflate.
    std::string text(const Version& version);
    // The note that most recently had this title (letter case ignored), for notes no longer indexed.
    std::optional<QBUUID> noteTitled(const std::string& title);

    struct PruneReport {
        std::size_t versions = 0;
        std::size_t texts = 0;
        std::int64_t bytes = 0;  // compressed bytes of the texts dropped
    };
    // Drops versions older than maxAge, then the oldest ones while the texts exceed maxBytes.
    PruneReport prune();
    PruneReport prune(QBInstant now);
    // Compressed bytes of every stored text.
    std::int64_t storedBytes();

    const std::filesystem::path& file() const { return db_.path(); }

private:
    std::vector<Version> listed(const QBUUID& noteID);  // line counts as stored
    // Fills in the counts `listed` left out; returns the indices it filled.
    std::vector<std::size_t> countMissing(std::vector<Version>& listed);
    void storeCounts(const std::vector<Version>& listed, const std::vector<std::size_t>& counted);
    std::optional<Version> newest(const QBUUID& noteID, std::optional<Source> source);
    std::string inflate(const std::string& digest);
    void dropVersion(std::int64_t rowID, PruneReport& report);

    QBSQLiteDatabase db_;
    Settings settings_;
    // The compressed bytes stored as of this connection's last prune, plus what it kept since.
    std::optional<std::int64_t> knownBytes_;
};

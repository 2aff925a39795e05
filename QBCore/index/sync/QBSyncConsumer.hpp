#pragma once
// Applies the sync engine's change stream to the index, strictly in order, on the main thread
// with the main index context.
//
// For an added or changed file it waits (20 ms polls, at most 5 s) while this process is still
// writing that file, takes the echo of our own latest write as such (only the row's digest,
// date and size are recorded), and otherwise finds the note's row — by id at that location, by
// id at a location whose file is gone (a rename: the row keeps its identity, tasks and links),
// or by location (the file was given a new identity) — or inserts one, and brings it up to date.
// A deletion removes the row at that location, unless a file is there again.
//
// Before an outside change replaces or removes the text a row holds, that text is handed to the
// text keeper (the local history), so no sync race or other editor loses it for good. The index
// holds the note's body, so the body is what is kept; the texts of a batch are handed over once
// its rows are committed, and a failed keeper never holds up the index.
#include "QBCore/index/store/QBIndexStore.hpp"
#include "QBCore/index/indexing/QBNoteIndexing.hpp"
#include "QBCore/index/lookup/QBTagLookup.hpp"
#include "QBCore/index/sync/QBSyncChange.hpp"
#include "QBCore/index/sync/QBSyncChangeStream.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QBSyncConsumer {
public:
    // What applying one change did, for logs and the `watch` command.
    // `touched`: the file's bytes are those indexed; only its date and size were taken.
    enum class Outcome { inserted, updated, renamed, unchanged, touched, echo, deleted, ignored };
    static const char* name(Outcome outcome);
    using Observer = std::function<void(const QBSyncChange&, Outcome)>;

    QBSyncConsumer(std::filesystem::path root, std::shared_ptr<QBIndexStore> store);

    // Wakes on new changes by queueing drain() on the main queue.
    void start(QBSyncChangeStream& stream);
    // Applies every change waiting in the stream, in order; returns how many. Main thread.
    // Many changes at once (a scan after a checkout, a sync tool's first pass, a launch after a
    // bulk edit) are applied in large transactions, their bodies extracted on every processor;
    // the notifications of such a batch are posted once it is committed.
    std::size_t drain(QBSyncChangeStream& stream);
    Outcome apply(const QBSyncChange& change);

    void setObserver(Observer observer) { observer_ = std::move(observer); }

    // A body the index held until an outside change replaced it (or deleted its file).
    struct ReplacedText {
        QBUUID noteID;
        std::string title;
        std::string text;
        std::vector<QBTask> tasks;  // the note's task rows as they were
    };
    using TextKeeper = std::function<void(std::vector<ReplacedText>)>;
    void setTextKeeper(TextKeeper keeper) { keeper_ = std::move(keeper); }
    // Files read by the consumer itself (a change that arrived without its content).
    std::int64_t contentReads() const { return contentReads_; }
    QBIndexContext& context() { return *context_; }

    // Below this many waiting changes each is its own transaction; a batch holds at most the
    // limit (its bodies are all in memory at once).
    static constexpr std::size_t kBatchThreshold = 8;
    static constexpr std::size_t kBatchLimit = 1000;

private:
    void applyAlone(const QBSyncChange& change);
    void applyBatch(const std::vector<QBSyncChange>& changes);
    // `extracted`: the body's extraction when worked out ahead; `tags`: a batch's tag cache.
    Outcome applyFile(const QBSyncChange& change, QBNoteIndexing::Extracted* extracted, QBInstant now, QBTagLookup::Cache* tags);
    Outcome applyDeletion(const QBSyncChange& change);
    // Posts now, or once the batch under way is committed.
    void post(std::string name, nlohmann::json info);
    // Notes the row's text for the keeper (inside the write, before the row changes).
    void noteReplaced(const QBNote& row);
    void handOverReplaced();

    std::filesystem::path root_;
    std::shared_ptr<QBIndexStore> store_;
    std::shared_ptr<QBProjectTerms> terms_;  // the collection's words for "project"
    std::unique_ptr<QBIndexContext> context_;
    Observer observer_;
    TextKeeper keeper_;
    std::vector<ReplacedText> replaced_;
    std::int64_t contentReads_ = 0;
    std::optional<std::vector<std::pair<std::string, nlohmann::json>>> deferred_;
};

#pragma once
// Every note a query or view can run over (trashed notes aside), with its tags and tasks, kept in
// memory and brought in step with the index before each run. The app re-runs the sidebar's
// queries on every change; reading ten thousand notes and their tasks from SQLite each time costs
// hundreds of milliseconds, the evaluator over notes in memory one or two.
//
// The cache reads through a connection of its own, so SQLite's data version tells it in one step
// whether anyone wrote since the last refresh. When someone did, it compares every note row's
// stamp (file date, size, digest, place) with the one it holds and reads again only the notes
// whose stamp changed; many changes at once (a rebuild) are read again in bulk.
#include "QBCore/index/store/QBIndexContext.hpp"
#include "QBCore/query/QBQueryExecutor.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class QBQueryCandidateCache {
public:
    struct Options {
        bool withText = false;  // note texts: only the content rule and word counts read them
    };
    // Takes a connection of its own (QBIndexStore::newContext): a connection that also writes
    // would hide its own writes from the data version. Nothing is read until the first refresh.
    explicit QBQueryCandidateCache(std::unique_ptr<QBIndexContext> context, Options options);

    struct Refresh {
        bool changed = false;       // the candidates differ from before
        std::size_t notesRead = 0;  // notes read from the index
    };
    // Throws QBSQLiteError; the next refresh then reads again what this one did not finish.
    Refresh refresh();

    // In pk order; valid until the next refresh.
    std::span<const QBQueryExecutor::Candidate> all() const { return candidates_; }
    std::size_t size() const { return candidates_.size(); }
    bool withText() const { return options_.withText; }

private:
    struct Entry {
        QBNote note;
        std::vector<std::string> tags;
        std::vector<QBTask> tasks;
    };
    void loadAll();
    void reload(QBRowID note);
    void rebuildCandidates();

    std::unique_ptr<QBIndexContext> context_;
    Options options_;
    bool loaded_ = false;
    std::optional<std::int64_t> dataVersion_;
    std::map<QBRowID, std::uint64_t> stamps_;           // every row, trashed too
    std::map<QBRowID, std::unique_ptr<Entry>> entries_;  // the candidates' storage: stable addresses
    std::vector<QBQueryExecutor::Candidate> candidates_;
};

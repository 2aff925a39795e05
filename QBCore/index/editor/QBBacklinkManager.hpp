#pragma once
// The in-memory broker between open editors. Each editor (an app tab, named by its scene key)
// registers its note and reports its outgoing links as the user types; every change is sent at
// once to the editors subscribed to the link's target note, so an open target refreshes its
// backlink list without waiting for the index.
//
// An actor: every call is queued on its own executor and runs one at a time, in the order the
// calls were made; each returns a future for its result. Updates for a note that nobody
// subscribed to are dropped.
#include "QBCore/index/editor/QBBacklinkUpdate.hpp"
#include "QBCore/platform/QBExecutor.hpp"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The receiving end of one subscription. Updates queue until read; unsubscribing finishes the
// stream (the updates already queued can still be read).
class QBBacklinkUpdateStream {
public:
    // The next update, waiting up to `timeout`; none when the wait ran out or the stream finished.
    std::optional<QBBacklinkUpdate> next(std::chrono::milliseconds timeout);
    std::optional<QBBacklinkUpdate> tryNext() { return next(std::chrono::milliseconds(0)); }
    bool isFinished() const;

    void yield(QBBacklinkUpdate update);
    void finish();

private:
    mutable std::mutex lock_;
    std::condition_variable ready_;
    std::deque<QBBacklinkUpdate> queue_;
    bool finished_ = false;
};

class QBBacklinkManager {
public:
    static QBBacklinkManager& shared();
    QBBacklinkManager();  // tests make their own

    // A second registration of the same note in the same scene does nothing.
    std::future<void> registerNote(QBUUID sourceNoteID, QBUUID sceneKey, std::string title);
    // The scene closed its note: its links stop counting, and their targets hear `unload`
    // unless another scene still shows the note.
    std::future<void> unregister(QBUUID sceneKey);
    std::future<std::optional<QBBacklinkEntry>> entry(QBUUID sceneKey);
    std::future<std::optional<QBBacklinkEntry>> entryForNote(QBUUID sourceNoteID);
    std::future<std::vector<QBBacklinkEntry>> entries();

    // The editor has loaded the note's links: they replace the entry's and each target hears `load`.
    std::future<void> load(QBUUID sourceNoteID, std::vector<QBBlTarget> targets);
    // Edits as the user types; each marks the entry `needsSaving` and is sent to the target's
    // subscribers. Adding a link id already present is ignored; updating or removing an unknown
    // one does nothing. All scenes that show the source note take the change.
    std::future<void> addTarget(QBUUID sourceNoteID, QBBlTarget target);
    std::future<void> updateTarget(QBUUID sourceNoteID, QBBlTarget target);
    std::future<void> removeTarget(QBUUID sourceNoteID, QBUUID backlinkID);
    // Sets the title and sends `titleUpdate` to every note the entry links to.
    std::future<void> rename(QBUUID sourceNoteID, std::string title);
    // The links were written to the index (QBLinkRows) with the save.
    std::future<void> markSaved(QBUUID sourceNoteID);
    std::future<void> setInBackground(QBUUID sceneKey, bool isInBackground);

    std::future<std::shared_ptr<QBBacklinkUpdateStream>> subscribe(QBUUID noteID, QBUUID subscriberID);
    std::future<void> unsubscribe(QBUUID noteID, QBUUID subscriberID);
    // Sends the update to every subscriber registered under the note.
    std::future<void> broadcast(QBBacklinkUpdate update, QBUUID noteID);

private:
    template <class F>
    auto enqueue(F job) -> std::future<decltype(job())>;
    void send(const QBBacklinkUpdate& update, const QBUUID& noteID);
    // Sends `type` for the entry's links, one update per target note.
    void sendPerTarget(QBBacklinkUpdateType type, const QBBacklinkEntry& entry, const std::vector<QBBlTarget>& targets);
    QBBacklinkEntry* firstEntry(const QBUUID& sourceNoteID);

    // Touched only on executor_.
    std::vector<QBBacklinkEntry> entries_;
    std::map<QBUUID, std::map<QBUUID, std::shared_ptr<QBBacklinkUpdateStream>>> updateContinuations_;
    QBSerialExecutor executor_{"com.quillbook.backlinks"};  // last: stops before the state goes
};

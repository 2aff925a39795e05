#include "QBCore/index/editor/QBBacklinkManager.hpp"

#include <algorithm>
#include <set>

// MARK: Stream

std::optional<QBBacklinkUpdate> QBBacklinkUpdateStream::next(std::chrono::milliseconds timeout) {
    std::unique_lock guard(lock_);
    ready_.wait_for(guard, timeout, [&] { return !queue_.empty() || finished_; });
    if (queue_.empty()) return std::nullopt;
    QBBacklinkUpdate update = std::move(queue_.front());
    queue_.pop_front();
    return update;
}

bool QBBacklinkUpdateStream::isFinished() const {
    std::lock_guard guard(lock_);
    return finished_;
}

void QBBacklinkUpdateStream::yield(QBBacklinkUpdate update) {
    {
        std::lock_guard guard(lock_);
        if (finished_) return;
        queue_.push_back(std::move(update));
    }
    ready_.notify_all();
}

void QBBacklinkUpdateStream::finish() {
    {
        std::lock_guard guard(lock_);
        finished_ = true;
    }
    ready_.notify_all();
}

// MARK: Manager

QBBacklinkManager& QBBacklinkManager::shared() {
    static QBBacklinkManager manager;
    return manager;
}

QBBacklinkManager::QBBacklinkManager() = default;

template <class F>
auto QBBacklinkManager::enqueue(F job) -> std::future<decltype(job())> {
    auto task = std::make_shared<std::packaged_task<decltype(job())()>>(std::move(job));
    auto result = task->get_future();
    executor_.async([task] { (*task)(); });
    return result;
}

void QBBacklinkManager::send(const QBBacklinkUpdate& update, const QBUUID& noteID) {
    auto it = updateContinuations_.find(noteID);
    if (it == updateContinuations_.end()) return;
    for (auto& [subscriber, stream] : it->second) stream->yield(update);
}

void QBBacklinkManager::sendPerTarget(QBBacklinkUpdateType type, const QBBacklinkEntry& entry,
                                      const std::vector<QBBlTarget>& targets) {
    std::map<QBUUID, std::vector<QBBlTarget>> byTarget;
    for (const auto& target : targets)
        if (target.targetNoteID) byTarget[*target.targetNoteID].push_back(target);
    for (auto& [noteID, list] : byTarget)
        send(QBBacklinkUpdate{type, entry.sourceNoteID, entry.noteTitle, noteID, std::move(list)}, noteID);
}

QBBacklinkEntry* QBBacklinkManager::firstEntry(const QBUUID& sourceNoteID) {
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.sourceNoteID == sourceNoteID; });
    return it == entries_.end() ? nullptr : &*it;
}

std::future<void> QBBacklinkManager::registerNote(QBUUID sourceNoteID, QBUUID sceneKey, std::string title) {
    return enqueue([=, this, title = std::move(title)] {
        for (const auto& e : entries_)
            if (e.sourceNoteID == sourceNoteID && e.sceneKey == sceneKey) return;
        QBBacklinkEntry entry;
        entry.sourceNoteID = sourceNoteID;
        entry.sceneKey = sceneKey;
        entry.noteTitle = title;
        // A note already open in another scene brings its current links along.
        if (const auto* other = firstEntry(sourceNoteID)) entry.targets = other->targets;
        entries_.push_back(std::move(entry));
    });
}

std::future<void> QBBacklinkManager::unregister(QBUUID sceneKey) {
    return enqueue([=, this] {
        auto it = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.sceneKey == sceneKey; });
        if (it == entries_.end()) return;
        QBBacklinkEntry closed = std::move(*it);
        entries_.erase(it);
        if (!firstEntry(closed.sourceNoteID)) sendPerTarget(QBBacklinkUpdateType::unload, closed, closed.targets);
    });
}

std::future<std::optional<QBBacklinkEntry>> QBBacklinkManager::entry(QBUUID sceneKey) {
    return enqueue([=, this]() -> std::optional<QBBacklinkEntry> {
        for (const auto& e : entries_)
            if (e.sceneKey == sceneKey) return e;
        return std::nullopt;
    });
}

std::future<std::optional<QBBacklinkEntry>> QBBacklinkManager::entryForNote(QBUUID sourceNoteID) {
    return enqueue([=, this]() -> std::optional<QBBacklinkEntry> {
        if (const auto* e = firstEntry(sourceNoteID)) return *e;
        return std::nullopt;
    });
}

std::future<std::vector<QBBacklinkEntry>> QBBacklinkManager::entries() {
    return enqueue([this] { return entries_; });
}

std::future<void> QBBacklinkManager::load(QBUUID sourceNoteID, std::vector<QBBlTarget> targets) {
    return enqueue([=, this, targets = std::move(targets)] {
        QBBacklinkEntry* first = nullptr;
        for (auto& e : entries_) {
            if (e.sourceNoteID != sourceNoteID) continue;
            e.targets = targets;
            if (!first) first = &e;
        }
        if (first) sendPerTarget(QBBacklinkUpdateType::load, *first, targets);
    });
}

std::future<void> QBBacklinkManager::addTarget(QBUUID sourceNoteID, QBBlTarget target) {
    return enqueue([=, this] {
        QBBacklinkEntry* first = nullptr;
        for (auto& e : entries_) {
            if (e.sourceNoteID != sourceNoteID) continue;
            bool present = std::any_of(e.targets.begin(), e.targets.end(),
                                       [&](const auto& t) { return t.backlinkID == target.backlinkID; });
            if (present) continue;
            e.targets.push_back(target);
            e.needsSaving = true;
            if (!first) first = &e;
        }
        if (first) sendPerTarget(QBBacklinkUpdateType::add, *first, {target});
    });
}

std::future<void> QBBacklinkManager::updateTarget(QBUUID sourceNoteID, QBBlTarget target) {
    return enqueue([=, this] {
        QBBacklinkEntry* first = nullptr;
        std::optional<QBUUID> oldTarget;
        for (auto& e : entries_) {
            if (e.sourceNoteID != sourceNoteID) continue;
            for (auto& t : e.targets) {
                if (t.backlinkID != target.backlinkID) continue;
                if (!first) oldTarget = t.targetNoteID;
                t = target;
                e.needsSaving = true;
                if (!first) first = &e;
            }
        }
        if (!first) return;
        // A link retyped to another note leaves the old target's list and joins the new one's.
        if (oldTarget && oldTarget != target.targetNoteID) {
            QBBlTarget gone = target;
            gone.targetNoteID = oldTarget;
            sendPerTarget(QBBacklinkUpdateType::delete_, *first, {gone});
            sendPerTarget(QBBacklinkUpdateType::add, *first, {target});
            return;
        }
        sendPerTarget(QBBacklinkUpdateType::update, *first, {target});
    });
}

std::future<void> QBBacklinkManager::removeTarget(QBUUID sourceNoteID, QBUUID backlinkID) {
    return enqueue([=, this] {
        QBBacklinkEntry* first = nullptr;
        std::optional<QBBlTarget> removed;
        for (auto& e : entries_) {
            if (e.sourceNoteID != sourceNoteID) continue;
            auto it = std::find_if(e.targets.begin(), e.targets.end(), [&](const auto& t) { return t.backlinkID == backlinkID; });
            if (it == e.targets.end()) continue;
            if (!removed) removed = *it;
            e.targets.erase(it);
            e.needsSaving = true;
            if (!first) first = &e;
        }
        if (first && removed) sendPerTarget(QBBacklinkUpdateType::delete_, *first, {*removed});
    });
}

std::future<void> QBBacklinkManager::rename(QBUUID sourceNoteID, std::string title) {
    return enqueue([=, this, title = std::move(title)] {
        QBBacklinkEntry* first = nullptr;
        for (auto& e : entries_) {
            if (e.sourceNoteID != sourceNoteID) continue;
            e.noteTitle = title;
            if (!first) first = &e;
        }
        if (first) sendPerTarget(QBBacklinkUpdateType::titleUpdate, *first, first->targets);
    });
}

std::future<void> QBBacklinkManager::markSaved(QBUUID sourceNoteID) {
    return enqueue([=, this] {
        for (auto& e : entries_)
            if (e.sourceNoteID == sourceNoteID) e.needsSaving = false;
    });
}

std::future<void> QBBacklinkManager::setInBackground(QBUUID sceneKey, bool isInBackground) {
    return enqueue([=, this] {
        for (auto& e : entries_)
            if (e.sceneKey == sceneKey) e.isInBackground = isInBackground;
    });
}

std::future<std::shared_ptr<QBBacklinkUpdateStream>> QBBacklinkManager::subscribe(QBUUID noteID, QBUUID subscriberID) {
    return enqueue([=, this] {
        auto& slot = updateContinuations_[noteID][subscriberID];
        if (slot) slot->finish();  // a subscriber that subscribes again gets a fresh stream
        slot = std::make_shared<QBBacklinkUpdateStream>();
        return slot;
    });
}

std::future<void> QBBacklinkManager::unsubscribe(QBUUID noteID, QBUUID subscriberID) {
    return enqueue([=, this] {
        auto it = updateContinuations_.find(noteID);
        if (it == updateContinuations_.end()) return;
        if (auto s = it->second.find(subscriberID); s != it->second.end()) {
            s->second->finish();
            it->second.erase(s);
        }
        if (it->second.empty()) updateContinuations_.erase(it);
    });
}

std::future<void> QBBacklinkManager::broadcast(QBBacklinkUpdate update, QBUUID noteID) {
    return enqueue([=, this] { send(update, noteID); });
}

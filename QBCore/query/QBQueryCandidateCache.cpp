#include "QBCore/query/QBQueryCandidateCache.hpp"

namespace {
// Past this many changed notes one bulk read costs less than a read per note.
constexpr std::size_t kBulkThreshold = 400;
}  // namespace

QBQueryCandidateCache::QBQueryCandidateCache(std::unique_ptr<QBIndexContext> context, Options options)
    : context_(std::move(context)), options_(options) {}

QBQueryCandidateCache::Refresh QBQueryCandidateCache::refresh() {
    const std::int64_t version = context_->dataVersion();
    if (dataVersion_ && *dataVersion_ == version) return {};

    const auto stamps = context_->noteStamps();
    std::vector<QBRowID> changed;
    std::size_t stillThere = 0;  // rows held before and present now
    for (const auto& s : stamps) {
        auto found = stamps_.find(s.note);
        if (found != stamps_.end()) ++stillThere;
        if (found == stamps_.end() || found->second != s.stamp) changed.push_back(s.note);
    }
    const bool removed = stillThere < stamps_.size();

    Refresh result;
    try {
        if (!loaded_ || changed.size() > kBulkThreshold) {
            loadAll();
            loaded_ = true;
            result.notesRead = entries_.size();
            result.changed = true;
        } else if (!changed.empty() || removed) {
            std::map<QBRowID, std::uint64_t> current;
            for (const auto& s : stamps) current.emplace(s.note, s.stamp);
            for (auto it = entries_.begin(); it != entries_.end();) {
                it = current.count(it->first) ? std::next(it) : entries_.erase(it);
            }
            for (QBRowID pk : changed) reload(pk);
            result.notesRead = changed.size();
            result.changed = true;
        }
    } catch (...) {
        // The stamps stay those of the last good refresh, so the next one reads again every note
        // this one did not finish; the candidates must not point at entries already dropped.
        dataVersion_.reset();
        rebuildCandidates();
        throw;
    }
    stamps_.clear();
    for (const auto& s : stamps) stamps_.emplace_hint(stamps_.end(), s.note, s.stamp);
    dataVersion_ = version;
    if (result.changed) rebuildCandidates();
    return result;
}

void QBQueryCandidateCache::loadAll() {
    QBIndexContext::NoteScan scan;
    scan.withText = options_.withText;
    auto notes = context_->scanNotes(scan);
    auto tasks = context_->scanTasks(scan);
    const auto tags = context_->scanTagTexts(scan);
    std::map<QBRowID, std::unique_ptr<Entry>> entries;
    std::size_t ti = 0, gi = 0;
    // All three lists are in note order: one merge pass places every task and tag.
    for (auto& note : notes) {
        auto entry = std::make_unique<Entry>();
        const QBRowID pk = note.rowID;
        while (ti < tasks.size() && tasks[ti].note < pk) ++ti;
        while (ti < tasks.size() && tasks[ti].note == pk) entry->tasks.push_back(std::move(tasks[ti++]));
        while (gi < tags.size() && tags[gi].first < pk) ++gi;
        while (gi < tags.size() && tags[gi].first == pk) entry->tags.push_back(tags[gi++].second);
        entry->note = std::move(note);
        entries.emplace_hint(entries.end(), pk, std::move(entry));
    }
    entries_ = std::move(entries);
}

void QBQueryCandidateCache::reload(QBRowID pk) {
    auto note = context_->note(pk);
    if (!note || note->isTrashed) {
        entries_.erase(pk);
        return;
    }
    auto entry = std::make_unique<Entry>();
    if (!options_.withText) note->text.clear();
    entry->note = std::move(*note);
    entry->tasks = context_->tasksForNote(pk);
    for (auto& tag : context_->tagsForNote(pk)) entry->tags.push_back(std::move(tag.text));
    entries_[pk] = std::move(entry);
}

void QBQueryCandidateCache::rebuildCandidates() {
    candidates_.clear();
    candidates_.reserve(entries_.size());
    for (const auto& [pk, entry] : entries_) candidates_.push_back({entry->note, entry->tags, entry->tasks});
}

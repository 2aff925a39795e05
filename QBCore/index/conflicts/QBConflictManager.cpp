#include "QBCore/index/conflicts/QBConflictManager.hpp"

#include "QBCore/platform/QBLog.hpp"
#include "QBCore/platform/QBNotificationCenter.hpp"

#include <algorithm>
#include <stdexcept>

namespace fs = std::filesystem;

QBConflictManager& QBConflictManager::shared() {
    static QBConflictManager manager;
    return manager;
}

void QBConflictManager::changed() { QBNotificationCenter::shared().post(changedNotification); }

std::vector<QBConflictManager::PendingConflict>::iterator QBConflictManager::find(const QBUUID& id) {
    return std::find_if(pending_.begin(), pending_.end(), [&](const PendingConflict& c) { return c.id == id; });
}

void QBConflictManager::add(PendingConflict conflict) {
    auto same = std::find_if(pending_.begin(), pending_.end(),
                             [&](const PendingConflict& c) { return c.fileURL == conflict.fileURL; });
    if (same != pending_.end()) *same = std::move(conflict);
    else pending_.push_back(std::move(conflict));
    changed();
}

void QBConflictManager::remove(const QBUUID& id) {
    auto it = find(id);
    if (it == pending_.end()) return;
    pending_.erase(it);
    changed();
}

void QBConflictManager::remove(const fs::path& fileURL) {
    if (std::erase_if(pending_, [&](const PendingConflict& c) { return c.fileURL == fileURL; }) > 0) changed();
}

void QBConflictManager::snooze(const QBUUID& id) {
    auto it = find(id);
    if (it == pending_.end() || it->isSnoozed) return;
    it->isSnoozed = true;
    changed();
}

void QBConflictManager::dismissAll() {
    if (pending_.empty()) return;
    pending_.clear();
    changed();
}

std::optional<QBConflictManager::PendingConflict> QBConflictManager::conflict(const fs::path& fileURL) const {
    for (const auto& c : pending_)
        if (c.fileURL == fileURL) return c;
    return std::nullopt;
}

QBConflictManager::PendingConflict QBConflictManager::makeConflict(
    std::string noteTitle, fs::path fileURL, std::string myText, QBFileFrontMatter myFrontMatter, std::string theirText,
    QBFileFrontMatter theirFrontMatter, std::optional<QBInstant> theirModDate, std::optional<std::string> theirDevice) {
    PendingConflict c;
    c.id = QBUUID::random();
    c.noteTitle = std::move(noteTitle);
    c.fileURL = std::move(fileURL);
    c.myText = std::move(myText);
    c.theirText = std::move(theirText);
    c.myFrontMatter = std::move(myFrontMatter);
    c.theirFrontMatter = std::move(theirFrontMatter);
    c.theirModDate = theirModDate;
    c.theirDevice = std::move(theirDevice);
    auto lines = QBLineDiff::diffLines(c.myText, c.theirText);
    c.diffLines = std::move(lines.lines);
    c.diffSummary = lines.summary;
    auto properties = QBPropertyDiff::diff(c.myFrontMatter, c.theirFrontMatter);
    c.propertyChanges = std::move(properties.changes);
    c.propertySummary = properties.summary;
    c.dateDetected = QBNow();
    return c;
}

bool QBConflictManager::resolve(const QBUUID& id, const std::string& text, const QBFileFrontMatter& frontMatter) {
    if (!writer_) throw std::logic_error("QBConflictManager: no writer set to resolve conflicts with");
    auto it = find(id);
    if (it == pending_.end()) return false;
    // A copy: the writer may reach this list (an observer of the file write, say).
    const PendingConflict conflict = *it;
    writer_(conflict, text, frontMatter);
    remove(id);
    return true;
}

bool QBConflictManager::resolve(const QBUUID& id, Choice choice) {
    auto it = find(id);
    if (it == pending_.end()) return false;
    const PendingConflict c = *it;
    return choice == Choice::theirs ? resolve(id, c.theirText, c.theirFrontMatter)
                                    : resolve(id, c.myText, c.myFrontMatter);
}

bool QBConflictManager::resolve(const QBUUID& id, const std::map<int, std::string>& resolutions) {
    auto it = find(id);
    if (it == pending_.end()) return false;
    const PendingConflict c = *it;
    std::string text = QBLineDiff::applyResolutions(QBLineDiff::merge(c.myText, c.theirText), resolutions);
    // The merge joins lines without a final line break; keep the one both sides end with.
    const bool endsWithNewline = !c.myText.empty() && c.myText.back() == '\n';
    if (endsWithNewline && (text.empty() || text.back() != '\n')) text.push_back('\n');
    const auto properties = QBPropertyDiff::merge(c.myFrontMatter, c.theirFrontMatter);
    QBFileFrontMatter frontMatter = c.myFrontMatter;
    frontMatter.title = properties.title;
    frontMatter.userProperties = properties.properties;
    return resolve(id, text, frontMatter);
}

int QBConflictManager::review(QBFileVersionStore& store, const fs::path& fileURL, const std::string& noteTitle,
                              const std::string& myText, const QBFileFrontMatter& myFrontMatter,
                              const VersionReader& read) {
    int added = 0;
    for (const QBFileVersion& version : store.unresolvedVersions(fileURL)) {
        std::pair<std::string, QBFileFrontMatter> theirs;
        try {
            theirs = read(version.location);
        } catch (const std::exception& e) {
            QB_LOG_ERROR("Conflicts", "could not read conflict version %{public}s: %{public}s",
                         version.location.filename().c_str(), e.what());
            continue;
        }
        auto conflict = makeConflict(noteTitle, fileURL, myText, myFrontMatter, std::move(theirs.first),
                                     std::move(theirs.second), version.modificationDate, version.deviceName);
        if (conflict.diffSummary.identical && conflict.propertySummary.identical) {
            store.markResolved(version);
            continue;
        }
        add(std::move(conflict));
        ++added;
    }
    return added;
}

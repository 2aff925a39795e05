#include "QBCore/index/conflicts/QBConflictResolver.hpp"

#include "QBCore/platform/QBAtomicFile.hpp"
#include "QBCore/platform/QBLog.hpp"

namespace {
// A version without a date loses to every dated one.
QBInstant dateOrEarliest(const QBFileVersion& v) { return v.modificationDate.value_or(QBInstant::min()); }
}  // namespace

QBConflictResolver::ConflictCheckResult QBConflictResolver::resolve(const std::filesystem::path& fileURL) const {
    const QBFileVersion current = store_.currentVersion(fileURL);
    const std::vector<QBFileVersion> versions = store_.unresolvedVersions(fileURL);
    if (versions.empty()) return {false, current.location, current.modificationDate};

    const QBFileVersion* best = &current;
    for (const QBFileVersion& v : versions)
        if (dateOrEarliest(v) > dateOrEarliest(*best)) best = &v;

    if (best != &current) store_.replaceItem(fileURL, *best);  // throws: nothing resolved yet

    for (const QBFileVersion& v : versions) store_.markResolved(v);
    // The winner's copy goes too: its content is the file's content now.
    for (const QBFileVersion& v : versions) {
        try {
            store_.moveAside(v, trashFolder_);
        } catch (const QBFileError& e) {
            // The copy is no newer than the file any more, so the next check settles it as a tie.
            QB_LOG_ERROR("Conflicts", "could not move conflict version %{public}s to the trash: %{public}s",
                         v.location.filename().c_str(), e.what());
        }
    }
    return {true, best->location, best->modificationDate};
}

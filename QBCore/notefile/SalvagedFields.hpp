#pragma once
// What the tolerant reader rescued from front matter the strict reader refused, field by field,
// and the texts that tell the user about it. Nothing here is required: every field that parsed is
// kept, everything else is reset when the note is rebuilt from it.
#include "QBCore/notefile/QBFileFrontMatter.hpp"

#include <map>
#include <optional>
#include <string>
#include <vector>

struct SalvagedFields {
    std::optional<QBUUID> id;
    std::optional<QBInstant> created;
    std::optional<std::string> contentHash;
    std::optional<std::chrono::sys_days> dailyDate;
    std::optional<int> cursorIndex;
    std::optional<std::vector<int>> foldedIndices;
    std::optional<std::vector<TaskEntry>> taskEntries;
    std::optional<bool> nameLocked;
    std::optional<bool> isFavourite;
    std::optional<bool> isArchived;
    std::optional<bool> isBook;
    std::map<std::string, std::string> userProperties;
    std::map<std::string, std::string> tagRanks;
    friend bool operator==(const SalvagedFields&, const SalvagedFields&) = default;

    // The note rebuilt from what was rescued: a fresh id when none was, and `fallbackCreated`
    // (the caller passes the file's modification date, the best evidence of its age) when no
    // creation instant was.
    QBFileFrontMatter frontMatter(QBInstant fallbackCreated) const;
};

namespace QBSalvageTexts {
// Shown for one recovered note.
inline constexpr const char* kNoteRecovered =
    "This note's front matter could not be read. Task identities, folded sections, and other metadata "
    "have been reset. The note text is intact but a new internal ID has been assigned.";
// One alert for several notes recovered at once.
inline constexpr const char* kAlertTitle = "Note Metadata Recovery";
inline constexpr const char* kAlertEnding =
    " had corrupted metadata and could not be fully recovered. New identifiers have been assigned. Note text is intact.";
// The alert's text: the note names joined by ", ", then kAlertEnding.
std::string alertMessage(const std::vector<std::string>& noteNames);
}  // namespace QBSalvageTexts

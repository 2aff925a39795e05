#pragma once
// The rows of the index store. Each is a plain value: reading a row copies it out of the store,
// and writing goes back through QBIndexContext. Rows are referred to across threads by `id`;
// `rowID` is the store's own key, valid only for the store the row came from (note ids are not
// unique, so relations hang on rowID, never on id).
//
// Relations are not held in the values: a note's tasks, outgoing links and tags are fetched
// through the context (tasks(forNote:), links(fromNote:), tags(forNote:)).
#include "QBCore/platform/QBClock.hpp"
#include "QBCore/platform/QBUUID.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

using QBRowID = std::int64_t;  // 0: not yet stored

// A JSON object of string keys and string values, as userPropertiesJSON and tagRanksJSON hold.
namespace QBStringMapJSON {
// Anything that is not such an object (bad JSON, an array, a number among the values) reads as
// an empty map: the field is a cache, and the file is re-read on the next change anyway.
std::map<std::string, std::string> decode(const std::string& text);
// Compact JSON; nullopt when the map cannot be encoded (text that is not UTF-8).
std::optional<std::string> encode(const std::map<std::string, std::string>& map);
}  // namespace QBStringMapJSON

struct QBNote {
    QBRowID rowID = 0;
    QBUUID id = QBUUID::random();
    std::string title;
    std::string text;
    QBInstant creationDate = QBNow();
    QBInstant modifiedDate = creationDate;
    QBInstant sortModifiedDate = std::chrono::floor<std::chrono::seconds>(creationDate);
    bool isFavourite = false;
    bool isTrashed = false;
    bool isBook = false;
    std::optional<std::string> status;
    std::optional<QBInstant> dailyDate;
    std::int64_t lastCursorLocation = 0;
    std::int64_t lineCount = 0;
    bool hasActiveTasks = false;
    std::int64_t activeTaskCount = 0;
    std::int64_t doneTaskCount = 0;
    std::int64_t overdueTaskCount = 0;
    std::vector<std::string> imageAttachments;
    std::int64_t size = 0;
    std::string userPropertiesJSON = "{}";
    std::string tagRanksJSON = "{}";
    std::string contentHash;
    std::optional<std::string> fileDigest;
    std::optional<std::string> fileURL;  // absolute path of the note's file

    // A new note: created and modified now, sortModifiedDate floored to the second.
    static QBNote make(std::string title, std::string text, bool isFavourite = false,
                       std::optional<QBInstant> dailyDate = std::nullopt);

    // The only way lists stay sorted right: both dates move together.
    void setModifiedDate(QBInstant date);

    std::map<std::string, std::string> userProperties() const { return QBStringMapJSON::decode(userPropertiesJSON); }
    std::map<std::string, std::string> tagRanks() const { return QBStringMapJSON::decode(tagRanksJSON); }
    // Keep the old text when the map cannot be encoded; returns whether the field was written.
    bool setUserProperties(const std::map<std::string, std::string>& map);
    bool setTagRanks(const std::map<std::string, std::string>& map);

    friend bool operator==(const QBNote&, const QBNote&) = default;
};

struct QBTask {
    QBRowID rowID = 0;
    QBUUID id;  // always supplied by the front matter's task entry
    std::string text;
    bool isComplete = false;
    std::optional<QBInstant> dateCompleted;
    std::optional<QBInstant> dateDue;
    std::int64_t priority = 0;
    std::optional<std::string> project;
    bool projectIsInherited = false;
    std::vector<std::string> contexts;
    std::int64_t paragraphIndex = 0;
    std::int64_t statusRaw = 0;
    std::optional<std::string> detail;
    QBRowID note = 0;  // owning note's rowID; 0 for none

    friend bool operator==(const QBTask&, const QBTask&) = default;
};

struct QBTag {
    QBRowID rowID = 0;
    QBUUID id = QBUUID::random();
    std::string text;
    QBInstant createdDate = QBNow();
    std::optional<std::string> symbolName;
    std::optional<std::string> tintColorName;

    friend bool operator==(const QBTag&, const QBTag&) = default;
};

// One wiki link written in a note; `note` is the link's source.
struct QBBackLink {
    QBRowID rowID = 0;
    QBUUID id = QBUUID::random();
    std::string sourceParagraph;
    std::int64_t sourceParagraphIndex = 0;
    std::optional<QBUUID> targetNoteID;  // none while the link is unresolved
    std::string targetNoteReference;
    QBRowID note = 0;

    friend bool operator==(const QBBackLink&, const QBBackLink&) = default;
};

struct QBNoteVersion {
    QBRowID rowID = 0;
    QBUUID id = QBUUID::random();
    std::string noteText;
    std::string title;
    QBInstant dateCreated = QBNow();
    std::int64_t lineCount = 0;

    friend bool operator==(const QBNoteVersion&, const QBNoteVersion&) = default;
};

struct QBTaskVersion {
    QBRowID rowID = 0;
    QBUUID id = QBUUID::random();
    std::string text;
    bool isComplete = false;
    std::optional<QBInstant> dateDue;
    std::int64_t priority = 0;
    QBRowID noteVersion = 0;  // 0 for none

    friend bool operator==(const QBTaskVersion&, const QBTaskVersion&) = default;
};

// What applying freshly read front-matter facts to a note row changed; the sync engine decides
// from it which notifications to post and whether to save.
struct QBNoteSyncChanges {
    bool trashedChanged = false;
    bool newTrashedValue = false;
    bool statusBecameArchived = false;
    bool anyChanged = false;

    friend bool operator==(const QBNoteSyncChanges&, const QBNoteSyncChanges&) = default;
};

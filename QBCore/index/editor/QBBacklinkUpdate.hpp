#pragma once
// What the backlink broker passes between open editors: the outgoing links of an open note
// (QBBlTarget), one open note in one editor (QBBacklinkEntry; `sceneKey` names the editor, an
// app tab) and the typed updates sent to the editors of a link's target note (QBBacklinkUpdate).
#include "QBCore/notefile/QBBacklinkState.hpp"
#include "QBCore/platform/QBUUID.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One outgoing link of an open note, as the editor sees it while the user types.
struct QBBlTarget {
    QBUUID backlinkID;
    std::optional<QBUUID> targetNoteID;
    std::string targetNoteTitle;
    QBUUID sourceParagraphID;
    std::string sourceText;
    QBBacklinkState state;

    friend bool operator==(const QBBlTarget&, const QBBlTarget&) = default;
};

enum class QBBacklinkUpdateType {
    add,
    update,
    delete_,  // "delete"; the trailing underscore only dodges the keyword
    load,
    unload,
    titleUpdate,
};
std::string_view caseName(QBBacklinkUpdateType type);

struct QBBacklinkUpdate {
    QBBacklinkUpdateType type = QBBacklinkUpdateType::update;
    QBUUID sourceNoteID;
    std::string sourceNoteTitle;
    QBUUID targetNoteID;
    std::vector<QBBlTarget> targets;  // the source's links that lead to targetNoteID

    friend bool operator==(const QBBacklinkUpdate&, const QBBacklinkUpdate&) = default;
};

// One open note in one editor scene.
struct QBBacklinkEntry {
    QBUUID sourceNoteID;
    QBUUID sceneKey;
    std::string noteTitle;
    bool needsSaving = false;     // targets changed since they were last written to the index
    bool isInBackground = false;  // the scene is not frontmost
    std::vector<QBBlTarget> targets;

    friend bool operator==(const QBBacklinkEntry&, const QBBacklinkEntry&) = default;
};

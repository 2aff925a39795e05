#pragma once
// What the editor shows for one wiki link: whether its reference leads to exactly one note.
#include "QBCore/platform/QBUUID.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct QBBacklinkState {
    enum class Kind : std::uint8_t {
        verified,         // resolves to exactly one note: `noteID`
        noTarget,         // no note has this title
        multipleTargets,  // several notes have it; the link stays unresolved
        trashed,          // the target note is in the trash
        unknown,          // could not be decided (the index was not available)
    };

    Kind kind = Kind::unknown;
    std::optional<QBUUID> noteID;  // set for `verified` only

    static QBBacklinkState verified(QBUUID noteID) { return {Kind::verified, noteID}; }
    static QBBacklinkState noTarget() { return {Kind::noTarget, std::nullopt}; }
    static QBBacklinkState multipleTargets() { return {Kind::multipleTargets, std::nullopt}; }
    static QBBacklinkState trashed() { return {Kind::trashed, std::nullopt}; }
    static QBBacklinkState unknown() { return {Kind::unknown, std::nullopt}; }

    friend bool operator==(const QBBacklinkState&, const QBBacklinkState&) = default;
};

std::string_view caseName(QBBacklinkState::Kind kind);

// One link of a loaded note with the state its verifier answered.
struct QBVerifiedBacklink {
    QBUUID backlinkID;
    std::optional<QBUUID> targetNoteID;
    std::string targetNoteReference;
    QBBacklinkState state;

    friend bool operator==(const QBVerifiedBacklink&, const QBVerifiedBacklink&) = default;
};

#pragma once
// Decides where one wiki link leads. The note loader asks it once per link of the note it loads;
// the backlinks code answers from the index's titles.
//
// Contract for implementers: verify() is called on the loader's executor and may block while it
// asks the index on another executor, but it must never wait for work queued on the loader itself
// (that would deadlock the load). It may be called from several loaders at once. An exception
// thrown from it makes that one link `unknown`; the load goes on.
#include "QBCore/notefile/QBBacklinkState.hpp"
#include "QBCore/platform/QBUUID.hpp"

#include <optional>
#include <string_view>

class QBBacklinkVerifier {
public:
    virtual ~QBBacklinkVerifier() = default;
    // `targetNoteReference` is the link text as written; `targetNoteID` the note it resolved to
    // when the index last saw it (the verifier checks it still exists and is not trashed).
    virtual QBBacklinkState verify(std::string_view targetNoteReference, const std::optional<QBUUID>& targetNoteID) = 0;
};

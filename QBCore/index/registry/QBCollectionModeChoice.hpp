#pragma once
// Which mode a folder should be registered in, and what switching it to `quillbook` would write.
//
// A folder whose notes were written by other tools belongs to them as much as to us: registering
// it as `quillbook` would let the sync engine adopt every such note (an identity written into its
// front matter). So a folder is offered as `quillbook` only when none of its notes needs that —
// it is empty or its notes already carry identities of ours — and as `compatible` otherwise; the
// user switches on purpose, knowing how many files will change.
#include "QBCore/index/collection/QBCollectionRecord.hpp"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace QBCollectionModeChoice {

struct Survey {
    std::int64_t notes = 0;  // note files, as the sync engine lists them
    // Notes the engine would adopt in `quillbook` mode (no identity of ours in their front
    // matter), relative to the folder, in path order.
    std::vector<std::filesystem::path> withoutIdentity;
    // Notes that keep another tool's id or creation date: never rewritten in any mode (they are
    // indexed by path), but a sign the folder is another tool's as well.
    std::vector<std::filesystem::path> foreignIdentity;
    std::int64_t unreadable = 0;  // not UTF-8 or not readable: never written in any mode
};

// Reads every note file of the folder (nothing is written).
Survey survey(const std::filesystem::path& folder);

// `compatible` when any note lacks an identity of ours or keeps another tool's, else `quillbook`.
QBCollectionMode defaultMode(const Survey& survey);

}  // namespace QBCollectionModeChoice

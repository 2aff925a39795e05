#pragma once
// The collection graph read from the index: which notes become nodes, which links edges, and
// what each node carries for the layout and the picture.
//
// - Notes: every note outside the trash, or, with a tag, the notes carrying that tag or one
//   below it ("work" takes "work/client-a"), compared in NFC as the note listing does. A note
//   id stored on several rows (a copy not yet repaired) is one node, its oldest row.
// - Edges: resolved wiki links between two qualifying notes. A link from a note to itself is
//   dropped; links between the same two notes, in either direction, are one edge (the layout
//   pulls along an edge the same way whichever note wrote the link).
// - degree: the distinct notes a note links to or is linked from among the qualifying notes,
//   counted before the cap, so it says how linked the note is in the chosen set.
// - The cap: with maxNodes, only the most-linked notes are shown (ties by title, then id); the
//   current note is always among them. totalNotes counts the qualifying notes and isCapped says
//   that some were left out; cappedSentence() says so in words.
// - clusterID: communities of the shown graph by modularity (QBGraphCommunities): 0 the largest;
//   unlinked notes share the last id.
// - depth: links between the note and the current note over the qualifying notes (0 for the
//   current note), −1 without a current note or without a path.
// - Node order: most linked first (the cap's order); edges in the order of their first link.
//   tags (offered as filters): every tag of a qualifying note, A to Z.
#include "QBCore/graph/QBGraphModel.hpp"
#include "QBCore/index/store/QBIndexContext.hpp"

#include <optional>
#include <string>
#include <vector>

namespace QBGraphSnapshotBuilder {

struct Options {
    std::optional<std::string> tag;
    std::optional<QBUUID> currentNoteID;
    std::optional<std::int64_t> maxNodes;  // none: every qualifying note
};

// What the builder needs of the index, read in bulk: one row per note (oldest row first), its
// tags, and every resolved link between notes outside the trash.
struct Input {
    struct Note {
        QBUUID id;
        std::string title;
        std::vector<std::string> tags;
    };
    std::vector<Note> notes;
    std::vector<std::pair<QBUUID, QBUUID>> links;  // (source, target), in row order
};

Input read(QBIndexContext& context);
QBGraphSnapshot build(const Input& input, const Options& options);
inline QBGraphSnapshot build(QBIndexContext& context, const Options& options) { return build(read(context), options); }

// "Showing the 200 most-linked of 1200 notes tagged work" (without " tagged …" for the whole
// collection); none when nothing was left out.
std::optional<std::string> cappedSentence(const QBGraphSnapshot& snapshot, const std::optional<std::string>& tag);

}  // namespace QBGraphSnapshotBuilder

#pragma once
// The collection graph as the layout and the pictures see it: notes as nodes, resolved wiki links
// as edges, and what the snapshot knows about the notes it left out. Plain values; a snapshot is
// made by QBGraphSnapshotBuilder and never refers back to the index.
#include "QBCore/platform/QBUUID.hpp"

#include <cstdint>
#include <string>
#include <vector>

// A 2-vector in the layout's 32-bit arithmetic.
struct GraphVector {
    float x = 0;
    float y = 0;

    friend bool operator==(const GraphVector&, const GraphVector&) = default;
};

struct GraphNode {
    QBUUID id;
    std::string title;
    bool isCurrent = false;  // the note open in the editor (--note on the command line)
    int clusterID = 0;       // 0 is the largest cluster, then by falling size
    int depth = -1;          // links between this note and the current one; -1: no current note or no path
    int degree = 0;          // distinct notes it links to or is linked from, among the notes that qualified
    std::vector<std::string> tags;
    GraphVector position;    // (0, 0) for every node asks the layout to place them
    bool isPinned = false;

    friend bool operator==(const GraphNode&, const GraphNode&) = default;
};

struct GraphEdge {
    QBUUID sourceID;
    QBUUID targetID;

    friend bool operator==(const GraphEdge&, const GraphEdge&) = default;
};

struct QBGraphSnapshot {
    std::vector<GraphNode> nodes;
    std::vector<GraphEdge> edges;
    std::int64_t totalNotes = 0;  // notes that qualified before the cap
    bool isCapped = false;        // fewer nodes shown than qualified
    std::vector<std::string> tags;  // offered as filters: the tags of the notes that qualified, A to Z
};

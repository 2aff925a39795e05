#pragma once
// Groups of notes that link more among themselves than to the rest, for the graph's colours and
// its first placement. Modularity by the Louvain method: every node moves to the neighbouring
// group that gains most, then each group becomes one node and the moves repeat, until nothing
// gains. Connected components would do on paper, but a real collection is mostly one component,
// and a single colour tells nothing; label propagation also tends to flood a sparse graph with
// one label. Deterministic: nodes are visited in index order and ties keep the lower group.
#include <cstdint>
#include <utility>
#include <vector>

namespace QBGraphCommunities {

// `edges` are undirected, between distinct nodes 0 … nodeCount − 1, each pair at most once.
// Returns a group per node: 0 is the largest group, then by falling size (ties: the group of
// the lowest node first). Nodes without edges share the last group, after every linked one.
std::vector<int> detect(std::size_t nodeCount, const std::vector<std::pair<std::int32_t, std::int32_t>>& edges);

}  // namespace QBGraphCommunities

#pragma once
// The physics both layout drivers share: placement, one iteration, recentring. Everything is in
// 32-bit floats, in a fixed order of operations, so the whole run and the stepper agree to the
// last bit on the same input.
#include "QBCore/graph/QBForceLayoutConfig.hpp"
#include "QBCore/graph/QBGraphModel.hpp"
#include "QBCore/graph/QBGraphRandom.hpp"
#include "QBCore/graph/Quadtree.hpp"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace QBForceSimulation {

using EdgeIndices = std::vector<std::pair<std::int32_t, std::int32_t>>;

// 100 × √edgeLengthFactor, computed the long way round (the node count cancels).
float idealLength(const QBForceLayoutConfig& config, std::size_t n);

// (source index, target index) for every edge whose two ends are among the nodes, in edge order.
EdgeIndices edgeIndices(const std::vector<GraphNode>& nodes, const std::vector<GraphEdge>& edges);

// Throws QBGraphLayoutError for the first node whose position is NaN or infinite.
void checkPositions(const std::vector<GraphNode>& nodes);
void checkPosition(std::size_t index, const std::string& title, GraphVector position);

// When every node is at the origin, all are placed by cluster on a ring with jitter. Otherwise
// only unpinned nodes sitting exactly at the origin get the jitter: notes added to a laid-out
// graph arrive there together, and coincident nodes push each other nowhere.
void place(const std::vector<GraphNode>& nodes, std::vector<GraphVector>& positions, QBGraphRandom& random);

// What one iteration keeps between calls, so the large arrays are not allocated every time.
struct Scratch {
    std::vector<GraphVector> displacement;
    Quadtree tree{Rect{}};
};

// One iteration at the given temperature: repulsion, attraction, capped moves. Returns the
// energy (the sum of squared moves). Pinned nodes never move.
float iterate(std::vector<GraphVector>& positions, const std::vector<bool>& pinned, const EdgeIndices& edges, float k,
              float temperature, const QBForceLayoutConfig& config, Scratch& scratch);

// Subtracts the mean of all positions from each.
void recentre(std::vector<GraphVector>& positions);

}  // namespace QBForceSimulation

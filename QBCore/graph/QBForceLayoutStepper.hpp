#pragma once
// The layout one iteration at a time, for a view that animates: it draws after each step, pins
// the dot the user drags (setPosition) and warms the simulation up again when the graph changes
// (reheat). Used from one thread (the main one); it owns its copy of the positions.
#include "QBCore/graph/QBForceLayoutConfig.hpp"
#include "QBCore/graph/QBForceSimulation.hpp"
#include "QBCore/graph/QBGraphModel.hpp"
#include "QBCore/graph/QBGraphRandom.hpp"

#include <cstdint>
#include <vector>

class QBForceLayoutStepper {
public:
    // Throws QBGraphLayoutError for a config that cannot drive a layout.
    explicit QBForceLayoutStepper(QBForceLayoutConfig config = {}, std::uint64_t seed = QBGraphRandom::kDefaultSeed);

    // Takes the nodes' positions and pins (placing them when all sit at the origin) and, unless
    // `showAsIs`, runs min(maxIterations / 3, 50) warm-up steps so the first frame is no tangle.
    // Throws QBGraphLayoutError for a non-finite position.
    void start(const std::vector<GraphNode>& nodes, const std::vector<GraphEdge>& edges, bool showAsIs = false);
    // One iteration; true while there is more to do.
    bool step();
    // Moves node `index` and pins or releases it. Returns false, changing nothing, for an index
    // outside 0 … n − 1 (a drag that outlived its node). Throws QBGraphLayoutError for a
    // non-finite position.
    bool setPosition(std::int64_t index, GraphVector position, bool pinned);
    // Warms up again at factor × the starting temperature, for `extraIterations` more steps or,
    // with `fullRun`, up to maxIterations in all.
    void reheat(float factor, int extraIterations, bool fullRun);

    const std::vector<GraphVector>& positions() const { return positions_; }
    bool isConverged() const { return isConverged_; }
    int iteration() const { return iteration_; }
    const std::vector<bool>& pinned() const { return pinned_; }
    const QBForceSimulation::EdgeIndices& edgeIndices() const { return edgeIndices_; }
    std::size_t n() const { return n_; }
    float k() const { return k_; }
    float temperature() const { return temperature_; }
    const QBForceLayoutConfig& config() const { return config_; }
    int iterationLimit() const { return iterationLimit_; }

private:
    std::vector<GraphVector> positions_;
    bool isConverged_ = false;
    int iteration_ = 0;
    std::vector<bool> pinned_;
    QBForceSimulation::EdgeIndices edgeIndices_;
    std::size_t n_ = 0;
    float k_ = 100;
    float temperature_ = 100;
    QBForceLayoutConfig config_;
    int iterationLimit_ = 0;
    QBGraphRandom random_;
    QBForceSimulation::Scratch scratch_;
};

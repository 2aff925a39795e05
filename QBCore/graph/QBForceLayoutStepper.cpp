#include "QBCore/graph/QBForceLayoutStepper.hpp"

#include <algorithm>
#include <cmath>

QBForceLayoutStepper::QBForceLayoutStepper(QBForceLayoutConfig config, std::uint64_t seed) : config_(config), random_(seed) {
    config_.validate();
}

void QBForceLayoutStepper::start(const std::vector<GraphNode>& nodes, const std::vector<GraphEdge>& edges, bool showAsIs) {
    QBForceSimulation::checkPositions(nodes);
    n_ = nodes.size();
    if (n_ == 0) {
        positions_.clear();
        pinned_.clear();
        edgeIndices_.clear();
        isConverged_ = true;
        return;
    }
    edgeIndices_ = QBForceSimulation::edgeIndices(nodes, edges);
    positions_.clear();
    pinned_.clear();
    for (const auto& node : nodes) {
        positions_.push_back(node.position);
        pinned_.push_back(node.isPinned);
    }
    QBForceSimulation::place(nodes, positions_, random_);
    k_ = QBForceSimulation::idealLength(config_, n_);
    temperature_ = 2 * k_;
    iteration_ = 0;
    iterationLimit_ = config_.maxIterations;
    isConverged_ = false;
    if (showAsIs) {
        isConverged_ = true;
        return;
    }
    const int warmUp = std::min(config_.maxIterations / 3, 50);
    for (int i = 0; i < warmUp; ++i) step();
}

bool QBForceLayoutStepper::step() {
    if (isConverged_ || n_ == 0) return false;
    const float energy = QBForceSimulation::iterate(positions_, pinned_, edgeIndices_, k_, temperature_, config_, scratch_);
    temperature_ *= config_.coolingFactor;
    ++iteration_;
    if (energy / static_cast<float>(n_) < config_.energyThreshold || iteration_ >= iterationLimit_) {
        isConverged_ = true;
        QBForceSimulation::recentre(positions_);
    }
    return !isConverged_;
}

bool QBForceLayoutStepper::setPosition(std::int64_t index, GraphVector position, bool pinned) {
    if (index < 0 || static_cast<std::size_t>(index) >= n_) return false;
    QBForceSimulation::checkPosition(static_cast<std::size_t>(index), "", position);
    positions_[static_cast<std::size_t>(index)] = position;
    pinned_[static_cast<std::size_t>(index)] = pinned;
    return true;
}

void QBForceLayoutStepper::reheat(float factor, int extraIterations, bool fullRun) {
    // Scaled from the starting temperature 2k, which does not grow with the graph.
    temperature_ = factor * 2 * k_;
    iterationLimit_ = fullRun ? config_.maxIterations : iteration_ + extraIterations;
    isConverged_ = false;
}

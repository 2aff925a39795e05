#include "QBCore/graph/QBForceLayout.hpp"

#include "QBCore/graph/QBForceSimulation.hpp"

QBForceLayout::QBForceLayout(QBForceLayoutConfig config, std::uint64_t seed, MonotonicClock clock)
    : config_(config), seed_(seed), clock_(clock ? std::move(clock) : MonotonicClock(steadyMilliseconds)) {
    config_.validate();
}

std::int64_t QBForceLayout::steadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::vector<GraphVector> QBForceLayout::layout(const std::vector<GraphNode>& nodes, const std::vector<GraphEdge>& edges,
                                               const Progress& progress) const {
    const std::size_t n = nodes.size();
    if (n == 0) return {};
    QBForceSimulation::checkPositions(nodes);
    const auto edgeIndices = QBForceSimulation::edgeIndices(nodes, edges);
    std::vector<GraphVector> positions;
    std::vector<bool> pinned;
    positions.reserve(n);
    pinned.reserve(n);
    for (const auto& node : nodes) {
        positions.push_back(node.position);
        pinned.push_back(node.isPinned);
    }
    QBGraphRandom random(seed_);
    QBForceSimulation::place(nodes, positions, random);

    const float k = QBForceSimulation::idealLength(config_, n);
    float temperature = 2 * k;
    QBForceSimulation::Scratch scratch;
    std::int64_t lastReport = clock_();
    for (int iteration = 0; iteration < config_.maxIterations; ++iteration) {
        const float energy = QBForceSimulation::iterate(positions, pinned, edgeIndices, k, temperature, config_, scratch);
        if (progress) {
            const std::int64_t now = clock_();
            if (now - lastReport > kProgressInterval) {
                progress(positions);
                lastReport = now;
            }
        }
        if (energy / static_cast<float>(n) < config_.energyThreshold) break;
        temperature *= config_.coolingFactor;
    }
    QBForceSimulation::recentre(positions);
    return positions;
}

#pragma once
// The whole layout in one call: what a picture written to a file needs. The view that animates
// uses QBForceLayoutStepper instead; both share QBForceSimulation, so the same nodes and seed
// give the same positions.
#include "QBCore/graph/QBForceLayoutConfig.hpp"
#include "QBCore/graph/QBGraphModel.hpp"
#include "QBCore/graph/QBGraphRandom.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

class QBForceLayout {
public:
    // Milliseconds on a monotonic clock; tests drive it by hand.
    using MonotonicClock = std::function<std::int64_t()>;
    using Progress = std::function<void(const std::vector<GraphVector>& positions)>;

    // Throws QBGraphLayoutError for a config that cannot drive a layout.
    explicit QBForceLayout(QBForceLayoutConfig config = {}, std::uint64_t seed = QBGraphRandom::kDefaultSeed,
                           MonotonicClock clock = steadyMilliseconds);

    // Final positions, one per node in node order, recentred on the origin. `progress` receives
    // the positions after an iteration's moves at most once per 33 ms. Edges whose ends are not
    // both among the nodes are left out. Throws QBGraphLayoutError for a non-finite position.
    std::vector<GraphVector> layout(const std::vector<GraphNode>& nodes, const std::vector<GraphEdge>& edges,
                                    const Progress& progress = {}) const;

    const QBForceLayoutConfig& config() const { return config_; }

    static constexpr std::int64_t kProgressInterval = 33;
    static std::int64_t steadyMilliseconds();

private:
    QBForceLayoutConfig config_;
    std::uint64_t seed_;
    MonotonicClock clock_;
};

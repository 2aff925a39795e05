#include "QBCore/graph/QBForceSimulation.hpp"

#include "QBCore/platform/QBParallel.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <sstream>
#include <unordered_map>

namespace {

// Below this many nodes a thread costs more to start than the tree's forces take.
constexpr std::size_t kParallelNodes = 4096;
constexpr std::size_t kNodesPerTask = 1024;

std::string floatText(float value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

}  // namespace

void QBForceLayoutConfig::validate() const {
    if (!(edgeLengthFactor > 0) || !std::isfinite(edgeLengthFactor))
        throw QBGraphLayoutError(QBGraphLayoutError::Kind::invalidEdgeLengthFactor, -1,
                                 "The edge length factor must be a positive number, not " + floatText(edgeLengthFactor) + ".");
}

float QBForceSimulation::idealLength(const QBForceLayoutConfig& config, std::size_t n) {
    const auto count = static_cast<float>(n);
    return std::sqrt(config.edgeLengthFactor * count * 10000.0f / count);
}

QBForceSimulation::EdgeIndices QBForceSimulation::edgeIndices(const std::vector<GraphNode>& nodes, const std::vector<GraphEdge>& edges) {
    std::unordered_map<QBUUID, std::int32_t> indexOf;
    indexOf.reserve(nodes.size());
    // A repeated id keeps its first index, as a lookup by id would find it.
    for (std::size_t i = 0; i < nodes.size(); ++i) indexOf.emplace(nodes[i].id, static_cast<std::int32_t>(i));
    EdgeIndices out;
    out.reserve(edges.size());
    for (const auto& edge : edges) {
        auto s = indexOf.find(edge.sourceID);
        auto t = indexOf.find(edge.targetID);
        if (s != indexOf.end() && t != indexOf.end()) out.emplace_back(s->second, t->second);
    }
    return out;
}

void QBForceSimulation::checkPositions(const std::vector<GraphNode>& nodes) {
    for (std::size_t i = 0; i < nodes.size(); ++i) checkPosition(i, nodes[i].title, nodes[i].position);
}

void QBForceSimulation::checkPosition(std::size_t index, const std::string& title, GraphVector p) {
    if (std::isfinite(p.x) && std::isfinite(p.y)) return;
    const std::string named = title.empty() ? "" : " (“" + title + "”)";
    throw QBGraphLayoutError(QBGraphLayoutError::Kind::nonFinitePosition, static_cast<std::int64_t>(index),
                             "Node " + std::to_string(index) + named + " has the position (" + floatText(p.x) + ", " + floatText(p.y) +
                                 "), which is not a finite point.");
}

void QBForceSimulation::place(const std::vector<GraphNode>& nodes, std::vector<GraphVector>& positions, QBGraphRandom& random) {
    const bool allAtOrigin = std::all_of(positions.begin(), positions.end(), [](GraphVector p) { return p.x == 0 && p.y == 0; });
    if (!allAtOrigin) {
        for (std::size_t i = 0; i < positions.size(); ++i)
            if (positions[i].x == 0 && positions[i].y == 0 && !nodes[i].isPinned)
                positions[i] = {random.uniform(-2, 2), random.uniform(-2, 2)};
        return;
    }
    std::map<int, std::vector<std::size_t>> clusters;
    for (std::size_t i = 0; i < nodes.size(); ++i) clusters[nodes[i].clusterID].push_back(i);
    const auto clusterCount = static_cast<float>(clusters.size());
    const float ring = clusters.size() <= 1 ? 0.0f : std::sqrt(static_cast<float>(nodes.size())) * 30.0f;
    constexpr float twoPi = 2.0f * std::numbers::pi_v<float>;
    std::size_t c = 0;
    for (const auto& [id, members] : clusters) {
        const float clusterAngle = twoPi * static_cast<float>(c) / clusterCount;
        const GraphVector centre{ring * std::cos(clusterAngle), ring * std::sin(clusterAngle)};
        const auto m = static_cast<float>(members.size());
        const float inner = members.size() <= 1 ? 0.0f : std::sqrt(m) * 15.0f;
        for (std::size_t j = 0; j < members.size(); ++j) {
            const float angle = twoPi * static_cast<float>(j) / m;
            const float jitterX = random.uniform(-2, 2);
            const float jitterY = random.uniform(-2, 2);
            positions[members[j]] = {centre.x + inner * std::cos(angle) + jitterX, centre.y + inner * std::sin(angle) + jitterY};
        }
        ++c;
    }
}

float QBForceSimulation::iterate(std::vector<GraphVector>& pos, const std::vector<bool>& pinned, const EdgeIndices& edges, float k,
                                 float temperature, const QBForceLayoutConfig& config, Scratch& scratch) {
    const std::size_t n = pos.size();
    auto& disp = scratch.displacement;
    disp.assign(n, GraphVector{});
    const float kSquared = k * k;

    if (static_cast<std::int64_t>(n) < config.barnesHutThreshold) {
        for (std::size_t i = 0; i < n; ++i) {
            const GraphVector pi = pos[i];
            GraphVector di = disp[i];
            for (std::size_t j = i + 1; j < n; ++j) {
                const float dx = pi.x - pos[j].x;
                const float dy = pi.y - pos[j].y;
                float d2 = dx * dx + dy * dy;
                if (d2 < 1) d2 = 1;
                const float f = kSquared / d2;
                const float d = std::sqrt(d2);
                const float fx = dx / d * f;
                const float fy = dy / d * f;
                di.x += fx;
                di.y += fy;
                disp[j].x -= fx;
                disp[j].y -= fy;
            }
            disp[i] = di;
        }
    } else if (n > 0) {
        float minX = pos[0].x, maxX = pos[0].x, minY = pos[0].y, maxY = pos[0].y;
        for (const auto& p : pos) {
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
        auto& tree = scratch.tree;
        tree.reset(Rect{minX - 10, minY - 10, maxX - minX + 20, maxY - minY + 20});
        for (std::size_t i = 0; i < n; ++i) tree.insert(static_cast<std::int32_t>(i), pos[i]);
        // Each node's force is read from the finished tree alone, so the nodes can be shared out
        // among threads without changing a bit of the result.
        auto forces = [&](std::size_t first, std::size_t last) {
            for (std::size_t i = first; i < last; ++i) {
                const GraphVector f = tree.force(pos[i], config.barnesHutTheta, k);
                disp[i].x += f.x;
                disp[i].y += f.y;
            }
        };
        if (n < kParallelNodes) {
            forces(0, n);
        } else {
            const std::size_t tasks = (n + kNodesPerTask - 1) / kNodesPerTask;
            QBParallelFor(tasks, [&](std::size_t t) { forces(t * kNodesPerTask, std::min(n, (t + 1) * kNodesPerTask)); });
        }
    }

    for (const auto& [s, t] : edges) {
        const float dx = pos[t].x - pos[s].x;
        const float dy = pos[t].y - pos[s].y;
        float d = std::sqrt(dx * dx + dy * dy);
        if (d < 0.01f) d = 0.01f;
        const float f = d * d / k;
        const float fx = dx / d * f;
        const float fy = dy / d * f;
        disp[s].x += fx;
        disp[s].y += fy;
        disp[t].x -= fx;
        disp[t].y -= fy;
    }

    float energy = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (pinned[i]) continue;
        const GraphVector d = disp[i];
        const float length = std::sqrt(d.x * d.x + d.y * d.y);
        if (!(length > 0)) continue;
        const float step = std::min(length, temperature);
        pos[i].x += d.x / length * step;
        pos[i].y += d.y / length * step;
        energy += step * step;
    }
    return energy;
}

void QBForceSimulation::recentre(std::vector<GraphVector>& positions) {
    if (positions.empty()) return;
    GraphVector sum;
    for (const auto& p : positions) {
        sum.x += p.x;
        sum.y += p.y;
    }
    const auto n = static_cast<float>(positions.size());
    const GraphVector mean{sum.x / n, sum.y / n};
    for (auto& p : positions) {
        p.x -= mean.x;
        p.y -= mean.y;
    }
}

#include "QBCore/graph/QBGraphCommunities.hpp"

#include <algorithm>
#include <numeric>
#include <unordered_map>

namespace {

struct WeightedGraph {
    // Adjacency in compressed rows: neighbours of v are target[offset[v] … offset[v + 1]).
    std::vector<std::size_t> offset;
    std::vector<std::int32_t> target;
    std::vector<double> weight;
    std::vector<double> selfLoop;  // weight inside an aggregated node, counted once
    std::vector<double> degree;    // sum of incident weights, self-loops twice
    double totalWeight = 0;        // sum of all edge weights (self-loops included)

    std::size_t size() const { return degree.size(); }
};

WeightedGraph fromEdges(std::size_t n, const std::vector<std::pair<std::int32_t, std::int32_t>>& edges) {
    WeightedGraph g;
    std::vector<std::size_t> count(n + 1, 0);
    for (const auto& [a, b] : edges) {
        ++count[static_cast<std::size_t>(a)];
        ++count[static_cast<std::size_t>(b)];
    }
    g.offset.assign(n + 1, 0);
    for (std::size_t v = 0; v < n; ++v) g.offset[v + 1] = g.offset[v] + count[v];
    g.target.resize(g.offset[n]);
    g.weight.assign(g.offset[n], 1.0);
    std::vector<std::size_t> fill(g.offset.begin(), g.offset.end() - 1);
    for (const auto& [a, b] : edges) {
        g.target[fill[static_cast<std::size_t>(a)]++] = b;
        g.target[fill[static_cast<std::size_t>(b)]++] = a;
    }
    g.selfLoop.assign(n, 0);
    g.degree.resize(n);
    for (std::size_t v = 0; v < n; ++v) g.degree[v] = static_cast<double>(count[v]);
    g.totalWeight = static_cast<double>(edges.size());
    return g;
}

// One round of local moves. Returns each node's group (renumbered 0 … groups − 1) and whether
// any node moved.
std::pair<std::vector<std::int32_t>, bool> localMoves(const WeightedGraph& g) {
    const std::size_t n = g.size();
    std::vector<std::int32_t> group(n);
    std::iota(group.begin(), group.end(), 0);
    std::vector<double> groupDegree = g.degree;
    const double m2 = 2 * g.totalWeight;
    bool movedAtAll = false;
    std::vector<double> linkTo(n, 0);
    std::vector<std::int32_t> touched;
    for (int pass = 0; pass < 32; ++pass) {
        bool moved = false;
        for (std::size_t v = 0; v < n; ++v) {
            const std::int32_t own = group[v];
            touched.clear();
            for (std::size_t e = g.offset[v]; e < g.offset[v + 1]; ++e) {
                const std::int32_t c = group[static_cast<std::size_t>(g.target[e])];
                if (linkTo[static_cast<std::size_t>(c)] == 0) touched.push_back(c);
                linkTo[static_cast<std::size_t>(c)] += g.weight[e];
            }
            groupDegree[static_cast<std::size_t>(own)] -= g.degree[v];
            // Gain of joining c, up to terms that are the same for every c.
            auto gain = [&](std::int32_t c) { return linkTo[static_cast<std::size_t>(c)] - groupDegree[static_cast<std::size_t>(c)] * g.degree[v] / m2; };
            std::int32_t best = own;
            double bestGain = gain(own);
            for (std::int32_t c : touched) {
                const double candidate = gain(c);
                if (candidate > bestGain + 1e-12 || (candidate > bestGain - 1e-12 && c < best && best != own)) {
                    best = c;
                    bestGain = candidate;
                }
            }
            groupDegree[static_cast<std::size_t>(best)] += g.degree[v];
            for (std::int32_t c : touched) linkTo[static_cast<std::size_t>(c)] = 0;
            linkTo[static_cast<std::size_t>(own)] = 0;
            if (best != own) {
                group[v] = best;
                moved = true;
                movedAtAll = true;
            }
        }
        if (!moved) break;
    }
    std::vector<std::int32_t> renumber(n, -1);
    std::int32_t next = 0;
    for (auto& c : group) {
        if (renumber[static_cast<std::size_t>(c)] < 0) renumber[static_cast<std::size_t>(c)] = next++;
        c = renumber[static_cast<std::size_t>(c)];
    }
    return {group, movedAtAll};
}

WeightedGraph aggregate(const WeightedGraph& g, const std::vector<std::int32_t>& group) {
    const std::size_t groups = group.empty() ? 0 : static_cast<std::size_t>(*std::max_element(group.begin(), group.end())) + 1;
    std::vector<std::unordered_map<std::int32_t, double>> links(groups);
    WeightedGraph out;
    out.selfLoop.assign(groups, 0);
    out.degree.assign(groups, 0);
    out.totalWeight = g.totalWeight;
    for (std::size_t v = 0; v < g.size(); ++v) {
        const auto cv = static_cast<std::size_t>(group[v]);
        out.selfLoop[cv] += g.selfLoop[v];
        out.degree[cv] += g.degree[v];
        for (std::size_t e = g.offset[v]; e < g.offset[v + 1]; ++e) {
            const auto cu = group[static_cast<std::size_t>(g.target[e])];
            // Each undirected edge is seen from both ends: half from each.
            if (static_cast<std::size_t>(cu) == cv) out.selfLoop[cv] += g.weight[e] / 2;
            else links[cv][cu] += g.weight[e];
        }
    }
    out.offset.assign(groups + 1, 0);
    for (std::size_t c = 0; c < groups; ++c) {
        std::vector<std::pair<std::int32_t, double>> sorted(links[c].begin(), links[c].end());
        std::sort(sorted.begin(), sorted.end());
        for (const auto& [t, w] : sorted) {
            out.target.push_back(t);
            out.weight.push_back(w);
        }
        out.offset[c + 1] = out.target.size();
    }
    return out;
}

}  // namespace

std::vector<int> QBGraphCommunities::detect(std::size_t nodeCount, const std::vector<std::pair<std::int32_t, std::int32_t>>& edges) {
    std::vector<int> result(nodeCount, 0);
    if (nodeCount == 0) return result;
    std::vector<std::int32_t> membership(nodeCount);
    std::iota(membership.begin(), membership.end(), 0);
    if (!edges.empty()) {
        WeightedGraph g = fromEdges(nodeCount, edges);
        for (int level = 0; level < 16; ++level) {
            auto [group, moved] = localMoves(g);
            if (!moved) break;
            for (auto& m : membership) m = group[static_cast<std::size_t>(m)];
            g = aggregate(g, group);
        }
    }
    std::vector<bool> linked(nodeCount, false);
    for (const auto& [a, b] : edges) linked[static_cast<std::size_t>(a)] = linked[static_cast<std::size_t>(b)] = true;

    // Final numbering: by size, largest first; the unlinked notes last, as one group.
    std::unordered_map<std::int32_t, std::pair<std::size_t, std::size_t>> sizeAndFirst;  // group → (size, lowest node)
    for (std::size_t v = 0; v < nodeCount; ++v) {
        if (!linked[v]) continue;
        auto [it, fresh] = sizeAndFirst.try_emplace(membership[v], 0, v);
        ++it->second.first;
    }
    std::vector<std::pair<std::int32_t, std::pair<std::size_t, std::size_t>>> order(sizeAndFirst.begin(), sizeAndFirst.end());
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
        return a.second.first != b.second.first ? a.second.first > b.second.first : a.second.second < b.second.second;
    });
    std::unordered_map<std::int32_t, int> finalID;
    for (std::size_t i = 0; i < order.size(); ++i) finalID[order[i].first] = static_cast<int>(i);
    const int unlinkedID = static_cast<int>(order.size());
    for (std::size_t v = 0; v < nodeCount; ++v) result[v] = linked[v] ? finalID[membership[v]] : unlinkedID;
    return result;
}

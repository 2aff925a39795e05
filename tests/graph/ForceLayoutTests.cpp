// The force layout's two drivers: the edge cases of starting and stepping (single node,
// coincident nodes, dropped edges, pinned nodes, warm-up count, reheat), the refusals, the
// exact arithmetic of one iteration, progress throttling on a hand-driven clock, and that a
// layout pulls two linked groups apart.
#include "QBCore/graph/QBForceLayout.hpp"
#include "QBCore/graph/QBForceLayoutStepper.hpp"
#include "QBCore/graph/QBForceSimulation.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Nodes with ids derived from their index, at the given positions (none: all at the origin).
std::vector<GraphNode> makeNodes(std::size_t n, std::vector<GraphVector> at = {}) {
    std::vector<GraphNode> nodes(n);
    for (std::size_t i = 0; i < n; ++i) {
        nodes[i].id.bytes[15] = static_cast<std::uint8_t>(i & 0xff);
        nodes[i].id.bytes[14] = static_cast<std::uint8_t>(i >> 8);
        nodes[i].title = "Note " + std::to_string(i);
        if (i < at.size()) nodes[i].position = at[i];
    }
    return nodes;
}

GraphEdge edge(const std::vector<GraphNode>& nodes, std::size_t s, std::size_t t) { return {nodes[s].id, nodes[t].id}; }

// A ring of n nodes, which never settles within a few iterations.
std::vector<GraphEdge> ring(const std::vector<GraphNode>& nodes) {
    std::vector<GraphEdge> out;
    for (std::size_t i = 0; i < nodes.size(); ++i) out.push_back(edge(nodes, i, (i + 1) % nodes.size()));
    return out;
}

GraphVector mean(const std::vector<GraphVector>& ps) {
    double x = 0, y = 0;
    for (auto p : ps) x += p.x, y += p.y;
    return {static_cast<float>(x / ps.size()), static_cast<float>(y / ps.size())};
}

TEST(ForceLayoutStepper, StartsAndStopsOnTheEdgeCases) {
    {
        QBForceLayoutStepper fresh;
        EXPECT_EQ(fresh.k(), 100);
        EXPECT_EQ(fresh.temperature(), 100);
        EXPECT_EQ(fresh.iteration(), 0);
        EXPECT_TRUE(fresh.positions().empty());
    }
    {
        // Nothing to lay out: converged at once, and stepping does nothing.
        QBForceLayoutStepper empty;
        empty.start({}, {});
        EXPECT_TRUE(empty.isConverged());
        EXPECT_FALSE(empty.step());
        EXPECT_EQ(empty.iteration(), 0);
    }
    {
        // A lone node feels no force: energy 0 after one step, recentred onto the origin.
        QBForceLayoutStepper single;
        single.start(makeNodes(1, {{40, -7}}), {});
        EXPECT_TRUE(single.isConverged());
        EXPECT_EQ(single.iteration(), 1);
        EXPECT_EQ(single.positions(), (std::vector<GraphVector>{{0, 0}}));
        EXPECT_FALSE(single.step());
        EXPECT_EQ(single.iteration(), 1);
    }
    {
        // Two nodes on one spot push along δ = 0, which is no push at all.
        QBForceLayoutStepper coincident;
        coincident.start(makeNodes(2, {{5, 5}, {5, 5}}), {});
        EXPECT_TRUE(coincident.isConverged());
        EXPECT_EQ(coincident.iteration(), 1);
        EXPECT_EQ(coincident.positions(), (std::vector<GraphVector>{{0, 0}, {0, 0}}));
    }
}

TEST(ForceLayoutStepper, KeepsOnlyEdgesWithBothEndsAmongTheNodes) {
    auto nodes = makeNodes(3);
    auto outsider = makeNodes(5)[4];
    const std::vector<GraphEdge> edges = {edge(nodes, 2, 0), {nodes[1].id, outsider.id}, {outsider.id, nodes[0].id}, edge(nodes, 0, 1)};
    QBForceLayoutStepper stepper;
    stepper.start(nodes, edges, /*showAsIs*/ true);
    EXPECT_EQ(stepper.edgeIndices(), (QBForceSimulation::EdgeIndices{{2, 0}, {0, 1}}));
    EXPECT_EQ(stepper.n(), 3u);
}

TEST(ForceLayoutStepper, WarmsUpAThirdOfTheIterationsAtMostFifty) {
    struct Case {
        int maxIterations;
        int warmUp;
    };
    for (auto c : {Case{300, 50}, Case{151, 50}, Case{150, 50}, Case{90, 30}, Case{3, 1}, Case{2, 0}, Case{1, 0}, Case{0, 0}}) {
        QBForceLayoutConfig config;
        config.maxIterations = c.maxIterations;
        config.energyThreshold = 0;  // never converged by energy, so only the count stops it
        QBForceLayoutStepper stepper(config);
        const auto nodes = makeNodes(12);
        stepper.start(nodes, ring(nodes));
        EXPECT_EQ(stepper.iteration(), c.warmUp) << "maxIterations " << c.maxIterations;
    }
}

TEST(ForceLayoutStepper, ShowsPositionsAsTheyAreWhenAsked) {
    const std::vector<GraphVector> at = {{10, 0}, {-30, 4}, {7, 99}};
    QBForceLayoutStepper stepper;
    stepper.start(makeNodes(3, at), {}, /*showAsIs*/ true);
    EXPECT_TRUE(stepper.isConverged());
    EXPECT_EQ(stepper.positions(), at);
    EXPECT_FALSE(stepper.step());
    EXPECT_EQ(stepper.positions(), at);
}

TEST(ForceLayoutStepper, PinnedNodesHoldStillUntilTheRecentring) {
    QBForceLayoutConfig config;
    config.energyThreshold = 0;
    config.maxIterations = 40;
    auto nodes = makeNodes(8);
    nodes[3].position = {250, -40};
    nodes[3].isPinned = true;
    QBForceLayoutStepper stepper(config);
    stepper.start(nodes, ring(nodes), /*showAsIs*/ false);
    // The others were at the origin: they got jitter, the pinned one kept its place.
    while (stepper.iteration() < 39) {
        EXPECT_EQ(stepper.positions()[3], (GraphVector{250, -40})) << "iteration " << stepper.iteration();
        ASSERT_TRUE(stepper.step());
    }
    EXPECT_FALSE(stepper.step());

    // Everything pinned: nothing moves, the first step converges, and the recentring still
    // shifts every node by the mean.
    auto all = makeNodes(3, {{10, 0}, {20, 0}, {60, 30}});
    for (auto& n : all) n.isPinned = true;
    QBForceLayoutStepper pinned;
    pinned.start(all, {});
    EXPECT_EQ(pinned.iteration(), 1);
    EXPECT_EQ(pinned.positions(), (std::vector<GraphVector>{{-20, -10}, {-10, -10}, {30, 20}}));
}

TEST(ForceLayoutStepper, JittersNodesLeftAtTheOriginWhenOthersArePlaced) {
    // Two notes added to a laid-out graph arrive at the origin; without jitter they would
    // stay on one spot for good. A pinned node at the origin stays there.
    auto nodes = makeNodes(4, {{120, 40}, {0, 0}, {0, 0}, {0, 0}});
    nodes[3].isPinned = true;
    QBForceLayoutStepper stepper;
    stepper.start(nodes, {}, /*showAsIs*/ true);
    const auto& p = stepper.positions();
    EXPECT_EQ(p[0], (GraphVector{120, 40}));
    for (int i : {1, 2}) {
        EXPECT_NE(p[i], (GraphVector{0, 0})) << i;
        EXPECT_LE(std::abs(p[i].x), 2.0f);
        EXPECT_LE(std::abs(p[i].y), 2.0f);
    }
    EXPECT_NE(p[1], p[2]);
    EXPECT_EQ(p[3], (GraphVector{0, 0}));
}

TEST(ForceLayoutStepper, ReheatsFromTheStartingTemperatureWhateverTheGraphSize) {
    struct Case {
        std::size_t nodes;
        float edgeLengthFactor;
        float factor;
        int extra;
        bool fullRun;
        float temperature;
        int limit;  // after 50 warm-up steps
    };
    for (auto c : {Case{10, 1, 1, 20, false, 200, 70}, Case{2500, 1, 1, 20, false, 200, 70}, Case{10, 4, 0.5f, 5, false, 200, 55},
                   Case{10, 1, 0.3f, 5, true, 60, 300}}) {
        QBForceLayoutConfig config;
        config.edgeLengthFactor = c.edgeLengthFactor;
        config.energyThreshold = 0;
        QBForceLayoutStepper stepper(config);
        auto nodes = makeNodes(c.nodes);
        stepper.start(nodes, ring(nodes));
        ASSERT_EQ(stepper.iteration(), 50);
        stepper.reheat(c.factor, c.extra, c.fullRun);
        EXPECT_FLOAT_EQ(stepper.temperature(), c.temperature) << c.nodes << " nodes";
        EXPECT_EQ(stepper.iterationLimit(), c.limit);
        EXPECT_FALSE(stepper.isConverged());
        while (stepper.step()) {
        }
        EXPECT_EQ(stepper.iteration(), c.limit);
    }
}

TEST(ForceLayoutStepper, MovesAndPinsByIndexAndIgnoresIndicesOutsideTheGraph) {
    QBForceLayoutStepper stepper;
    stepper.start(makeNodes(3, {{1, 1}, {2, 2}, {3, 3}}), {}, true);
    struct Case {
        std::int64_t index;
        bool accepted;
    };
    for (auto c : {Case{-1, false}, Case{std::numeric_limits<std::int64_t>::min(), false}, Case{3, false}, Case{1000, false}, Case{2, true}}) {
        const auto before = stepper.positions();
        EXPECT_EQ(stepper.setPosition(c.index, {50, 60}, true), c.accepted) << c.index;
        if (!c.accepted) {
            EXPECT_EQ(stepper.positions(), before) << c.index;
        }
    }
    EXPECT_EQ(stepper.positions()[2], (GraphVector{50, 60}));
    EXPECT_TRUE(stepper.pinned()[2]);
    EXPECT_TRUE(stepper.setPosition(2, {50, 60}, false));
    EXPECT_FALSE(stepper.pinned()[2]);

    for (GraphVector bad : {GraphVector{NAN, 0}, GraphVector{0, INFINITY}, GraphVector{-INFINITY, 1}}) {
        try {
            stepper.setPosition(1, bad, false);
            ADD_FAILURE() << "accepted a non-finite position";
        } catch (const QBGraphLayoutError& e) {
            EXPECT_EQ(e.kind, QBGraphLayoutError::Kind::nonFinitePosition);
            EXPECT_EQ(e.index, 1);
        }
        EXPECT_EQ(stepper.positions()[1], (GraphVector{2, 2}));
    }
}

TEST(ForceLayout, RefusesConfigsAndPositionsItCannotLayOut) {
    for (float factor : {0.0f, -1.0f, NAN, INFINITY}) {
        QBForceLayoutConfig config;
        config.edgeLengthFactor = factor;
        try {
            QBForceLayout layout(config);
            ADD_FAILURE() << "accepted edge length factor " << factor;
        } catch (const QBGraphLayoutError& e) {
            EXPECT_EQ(e.kind, QBGraphLayoutError::Kind::invalidEdgeLengthFactor);
            EXPECT_THAT(e.what(), testing::HasSubstr("edge length factor"));
        }
        EXPECT_THROW(QBForceLayoutStepper stepper(config), QBGraphLayoutError) << factor;
    }
    QBForceLayoutConfig quarter;
    quarter.edgeLengthFactor = 0.25f;
    QBForceLayoutStepper stepper(quarter);
    stepper.start(makeNodes(2, {{0, 1}, {1, 0}}), {}, true);
    EXPECT_EQ(stepper.k(), 50);
    EXPECT_EQ(stepper.temperature(), 100);

    auto nodes = makeNodes(3, {{1, 1}, {NAN, 2}, {3, 3}});
    try {
        QBForceLayout().layout(nodes, {});
        ADD_FAILURE() << "laid out a NaN position";
    } catch (const QBGraphLayoutError& e) {
        EXPECT_EQ(e.index, 1);
        EXPECT_THAT(e.what(), testing::HasSubstr("Note 1"));
    }
    EXPECT_THROW(QBForceLayoutStepper().start(nodes, {}), QBGraphLayoutError);
}

TEST(ForceLayout, OneIterationFollowsTheFormulasInFloat) {
    // Two linked nodes 10 apart with k = 100: repulsion k²/d² = 100 outward, attraction
    // d²/k = 1 inward, so each moves 99 (under the temperature 200) and the energy is 2 × 99².
    QBForceLayoutConfig config;
    std::vector<GraphVector> pos = {{0, 0}, {10, 0}};
    QBForceSimulation::Scratch scratch;
    const float energy = QBForceSimulation::iterate(pos, {false, false}, {{0, 1}}, 100, 200, config, scratch);
    EXPECT_EQ(pos, (std::vector<GraphVector>{{-99, 0}, {109, 0}}));
    EXPECT_EQ(energy, 19602.0f);

    // The temperature caps the move; a pinned node does not move and adds no energy.
    pos = {{0, 0}, {10, 0}};
    const float capped = QBForceSimulation::iterate(pos, {true, false}, {{0, 1}}, 100, 30, config, scratch);
    EXPECT_EQ(pos, (std::vector<GraphVector>{{0, 0}, {40, 0}}));
    EXPECT_EQ(capped, 900.0f);

    // From the threshold on, the quadtree: two points in one leaf act as one body of mass 2 at
    // their centre, 5 away: 2k²/25 = 800 outward, minus the pull of 1.
    config.barnesHutThreshold = 2;
    pos = {{0, 0}, {10, 0}};
    QBForceSimulation::iterate(pos, {false, false}, {{0, 1}}, 100, 1000, config, scratch);
    EXPECT_EQ(pos, (std::vector<GraphVector>{{-799, 0}, {809, 0}}));
}

TEST(ForceLayout, ReportsProgressAtMostEvery33Milliseconds) {
    struct Case {
        std::int64_t tick;  // the clock moves this much every time it is read
        int reports;
    };
    for (auto c : {Case{0, 0}, Case{10, 5}, Case{33, 10}, Case{34, 20}}) {
        QBForceLayoutConfig config;
        config.maxIterations = 20;
        config.energyThreshold = 0;
        auto now = std::make_shared<std::int64_t>(1000);
        QBForceLayout layout(config, 7, [now, tick = c.tick] { return *now += tick; });
        const auto nodes = makeNodes(6);
        int reports = 0;
        std::vector<GraphVector> last;
        const auto final = layout.layout(nodes, ring(nodes), [&](const std::vector<GraphVector>& p) {
            ++reports;
            last = p;
        });
        EXPECT_EQ(reports, c.reports) << "tick " << c.tick;
        if (reports) {
            EXPECT_EQ(last.size(), nodes.size());
        }
        EXPECT_EQ(final.size(), nodes.size());
    }
}

TEST(ForceLayout, WholeRunAndStepperAgreeToTheBit) {
    // Same seed, same physics: the stepper (warm-up and all) ends where the whole run ends,
    // with the exact method and with the quadtree.
    for (int threshold : {2000, 0}) {
        QBForceLayoutConfig config;
        config.barnesHutThreshold = threshold;
        auto nodes = makeNodes(40);
        for (std::size_t i = 0; i < nodes.size(); ++i) nodes[i].clusterID = static_cast<int>(i % 3);
        auto edges = ring(nodes);
        edges.push_back(edge(nodes, 0, 20));
        const auto whole = QBForceLayout(config, 99).layout(nodes, edges);
        QBForceLayoutStepper stepper(config, 99);
        stepper.start(nodes, edges);
        while (stepper.step()) {
        }
        EXPECT_EQ(whole, stepper.positions()) << "threshold " << threshold;
        const auto centre = mean(whole);
        EXPECT_NEAR(centre.x, 0, 1e-3);
        EXPECT_NEAR(centre.y, 0, 1e-3);

        EXPECT_EQ(QBForceLayout(config, 99).layout(nodes, edges), whole);
        EXPECT_NE(QBForceLayout(config, 100).layout(nodes, edges), whole) << "the seed should change the jitter";
    }
    EXPECT_TRUE(QBForceLayout().layout({}, {}).empty());
    EXPECT_EQ(QBForceLayout().layout(makeNodes(1), {}), (std::vector<GraphVector>{{0, 0}}));
}

TEST(ForceLayout, PullsTwoLinkedGroupsApart) {
    // Two groups of 12, each fully linked inside, joined by one link. Both start in one cluster,
    // so the placement does not separate them: only the forces can.
    for (int threshold : {2000, 0}) {
        QBForceLayoutConfig config;
        config.barnesHutThreshold = threshold;
        auto nodes = makeNodes(24);
        std::vector<GraphEdge> edges;
        for (std::size_t g = 0; g < 2; ++g)
            for (std::size_t i = 0; i < 12; ++i)
                for (std::size_t j = i + 1; j < 12; ++j) edges.push_back(edge(nodes, g * 12 + i, g * 12 + j));
        edges.push_back(edge(nodes, 0, 12));
        // Interleaved in node order, so the first ring mixes them.
        std::vector<GraphNode> mixed;
        for (std::size_t i = 0; i < 12; ++i) {
            mixed.push_back(nodes[i]);
            mixed.push_back(nodes[12 + i]);
        }
        const auto pos = QBForceLayout(config).layout(mixed, edges);
        std::vector<GraphVector> a, b;
        for (std::size_t i = 0; i < pos.size(); ++i) (i % 2 == 0 ? a : b).push_back(pos[i]);
        const auto ca = mean(a), cb = mean(b);
        const float between = std::hypot(ca.x - cb.x, ca.y - cb.y);
        float spread = 0;
        for (auto p : a) spread = std::max(spread, std::hypot(p.x - ca.x, p.y - ca.y));
        for (auto p : b) spread = std::max(spread, std::hypot(p.x - cb.x, p.y - cb.y));
        EXPECT_GT(between, 2 * spread) << "threshold " << threshold << ": centres " << between << " apart, groups " << spread << " wide";
    }
}

}  // namespace

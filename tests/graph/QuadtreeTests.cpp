// The Barnes–Hut quadtree: what a node keeps as points split, which points it ignores, that
// many points on one spot end in a leaf instead of an endless split, and that its force is the
// exact pairwise force when every body is opened.
#include "QBCore/graph/Quadtree.hpp"
#include "QBCore/graph/QBGraphRandom.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

// The exact repulsion at point i: the pairwise sum the layout uses below the threshold.
GraphVector exactForce(const std::vector<GraphVector>& ps, std::size_t i, float k) {
    double fx = 0, fy = 0;
    for (std::size_t j = 0; j < ps.size(); ++j) {
        if (j == i) continue;
        const double dx = ps[i].x - ps[j].x, dy = ps[i].y - ps[j].y;
        const double d2 = std::max(dx * dx + dy * dy, 1.0);
        const double f = double(k) * k / d2;
        fx += dx / std::sqrt(d2) * f;
        fy += dy / std::sqrt(d2) * f;
    }
    return {static_cast<float>(fx), static_cast<float>(fy)};
}

std::vector<GraphVector> scattered(std::size_t n, std::uint64_t seed, float size) {
    QBGraphRandom random(seed);
    std::vector<GraphVector> ps;
    for (std::size_t i = 0; i < n; ++i) ps.push_back({random.uniform(0, size), random.uniform(0, size)});
    return ps;
}

Rect around(const std::vector<GraphVector>& ps) {
    float minX = ps[0].x, maxX = ps[0].x, minY = ps[0].y, maxY = ps[0].y;
    for (auto p : ps) {
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
    return {minX - 10, minY - 10, maxX - minX + 20, maxY - minY + 20};
}

struct Leaves {
    int depth = 0;            // of the deepest leaf
    std::size_t crowded = 0;  // most points in one leaf
    std::size_t points = 0;   // in all leaves
};

void walk(const Quadtree& tree, const Quadtree::Node& node, Leaves& leaves) {
    if (!node.divided) {
        leaves.depth = std::max(leaves.depth, node.depth);
        leaves.crowded = std::max(leaves.crowded, tree.points(node).size());
        leaves.points += tree.points(node).size();
        return;
    }
    for (auto c : {Quadtree::nw, Quadtree::ne, Quadtree::sw, Quadtree::se}) walk(tree, tree.child(node, c), leaves);
}

TEST(Quadtree, SplitsAFullNodeIntoQuadrantsAndKeepsMassAndCentre) {
    Quadtree tree(Rect{0, 0, 100, 100});
    const std::vector<GraphVector> ps = {{10, 10}, {60, 10}, {10, 60}, {60, 60}};
    for (std::size_t i = 0; i < ps.size(); ++i) tree.insert(static_cast<std::int32_t>(i), ps[i]);
    EXPECT_FALSE(tree.root().divided);
    EXPECT_EQ(tree.points(tree.root()).size(), 4u);

    tree.insert(4, {70, 80});
    const auto& root = tree.root();
    ASSERT_TRUE(root.divided);
    EXPECT_TRUE(tree.points(root).empty());
    EXPECT_EQ(root.totalMass, 5);
    EXPECT_FLOAT_EQ(root.centerOfMass.x, 42);
    EXPECT_FLOAT_EQ(root.centerOfMass.y, 44);
    struct Case {
        Quadtree::Child child;
        Rect bounds;
        std::vector<std::int32_t> indices;
    };
    for (const auto& c : {Case{Quadtree::nw, {0, 0, 50, 50}, {0}}, Case{Quadtree::ne, {50, 0, 50, 50}, {1}},
                          Case{Quadtree::sw, {0, 50, 50, 50}, {2}}, Case{Quadtree::se, {50, 50, 50, 50}, {3, 4}}}) {
        const auto& child = tree.child(root, c.child);
        EXPECT_EQ(child.bounds.x, c.bounds.x);
        EXPECT_EQ(child.bounds.y, c.bounds.y);
        EXPECT_EQ(child.bounds.width, c.bounds.width);
        std::vector<std::int32_t> indices;
        for (const auto& p : tree.points(child)) indices.push_back(p.index);
        EXPECT_EQ(indices, c.indices) << "child " << c.child;
        EXPECT_EQ(child.totalMass, static_cast<float>(c.indices.size()));
    }
}

TEST(Quadtree, IgnoresPointsOutsideItsHalfOpenBounds) {
    struct Case {
        GraphVector p;
        bool kept;
    };
    for (auto c : {Case{{0, 0}, true}, Case{{99.99f, 99.99f}, true}, Case{{100, 50}, false}, Case{{50, 100}, false},
                   Case{{-0.01f, 5}, false}, Case{{NAN, 5}, false}, Case{{5, NAN}, false}, Case{{INFINITY, 5}, false}}) {
        Quadtree tree(Rect{0, 0, 100, 100});
        tree.insert(0, c.p);
        EXPECT_EQ(tree.root().totalMass, c.kept ? 1 : 0) << c.p.x << ", " << c.p.y;
        const GraphVector f = tree.force({30, 30}, 0.8f, 100);
        if (!c.kept) {
            EXPECT_EQ(f, (GraphVector{0, 0})) << "an empty tree pushes nothing";
        }
    }
}

TEST(Quadtree, StopsSplittingPointsThatShareOnePosition) {
    struct Case {
        std::size_t coincident;
        std::size_t spread;
        GraphVector at;
    };
    // Far from the origin a float runs out of bits long before the depth cap.
    for (auto c : {Case{5, 0, {33.3f, 71.7f}}, Case{1000, 0, {0.5f, -0.25f}}, Case{300, 300, {120, 80}}, Case{50, 0, {1e6f, -3e5f}}}) {
        std::vector<GraphVector> ps(c.coincident, c.at);
        for (auto p : scattered(c.spread, 5, 500)) ps.push_back(p);
        Quadtree tree(around(ps));
        for (std::size_t i = 0; i < ps.size(); ++i) tree.insert(static_cast<std::int32_t>(i), ps[i]);
        EXPECT_EQ(tree.root().totalMass, static_cast<float>(ps.size()));
        Leaves leaves;
        walk(tree, tree.root(), leaves);
        EXPECT_LE(leaves.depth, Quadtree::kMaxDepth);
        EXPECT_GE(leaves.crowded, c.coincident) << "the points on one spot share one leaf";
        EXPECT_EQ(leaves.points, ps.size()) << "no point is lost between children";
        EXPECT_LT(tree.nodeCount(), 4 * Quadtree::kMaxDepth + 8 * ps.size());
        const GraphVector f = tree.force({0, 0}, 0.8f, 100);
        EXPECT_TRUE(std::isfinite(f.x) && std::isfinite(f.y));
    }
}

TEST(Quadtree, OpenedAllTheWayDownItIsTheExactForce) {
    // With one point per leaf and θ = 0 every body is a single note: the sum is the pairwise
    // one, up to float rounding; a small θ stays close.
    const auto ps = scattered(400, 11, 2000);
    struct Case {
        int capacity;
        float theta;
        double tolerance;  // relative to the force's size
    };
    // (With four points to a leaf a note's own leaf pushes it as one body, which is far from
    // the pairwise force at close range: no bound to test there.)
    for (auto c : {Case{1, 0.0f, 1e-4}, Case{1, 0.05f, 5e-3}}) {
        Quadtree tree(around(ps), c.capacity);
        for (std::size_t i = 0; i < ps.size(); ++i) tree.insert(static_cast<std::int32_t>(i), ps[i]);
        double worst = 0;
        for (std::size_t i = 0; i < ps.size(); ++i) {
            const GraphVector exact = exactForce(ps, i, 100);
            const GraphVector tree_ = tree.force(ps[i], c.theta, 100);
            const double size = std::hypot(exact.x, exact.y);
            worst = std::max(worst, std::hypot(tree_.x - exact.x, tree_.y - exact.y) / size);
        }
        EXPECT_LT(worst, c.tolerance) << "capacity " << c.capacity << ", θ " << c.theta;
    }
}

}  // namespace

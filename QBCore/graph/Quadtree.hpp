#pragma once
// The Barnes–Hut quadtree behind repulsion in large graphs: each node keeps the mass and centre
// of mass of the points inside it, so far-away groups of notes push as one body.
//
// Nodes live in one array owned by the tree (children are indices), so building a tree of
// 10,000 points allocates a handful of times, not once per node; the layout rebuilds the tree
// every iteration. Points at one position cannot be told apart by splitting, so at kMaxDepth
// levels, or where a float can no longer split the node's width, a leaf stops dividing and
// keeps every further point (the extra ones only add mass: a leaf acts as one body anyway).
#include "QBCore/graph/QBGraphModel.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

struct Rect {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;

    // Half-open: [x, x + width) × [y, y + height). NaN coordinates are outside.
    bool contains(GraphVector p) const { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }
};

class Quadtree {
public:
    static constexpr int kDefaultCapacity = 4;
    static constexpr int kMaxDepth = 24;

    struct Point {
        std::int32_t index = 0;
        GraphVector position;
    };
    struct Node {
        Rect bounds;
        bool divided = false;
        std::int32_t firstChild = -1;  // nw, ne, sw, se at firstChild … firstChild + 3
        float totalMass = 0;
        GraphVector centerOfMass;
        int depth = 0;
        // The node's points, a list through the tree's pool in insertion order; empty once divided.
        std::int32_t firstPoint = -1;
        std::int32_t lastPoint = -1;
        std::int32_t pointCount = 0;
    };
    enum Child { nw = 0, ne = 1, sw = 2, se = 3 };

    explicit Quadtree(Rect bounds, int capacity = kDefaultCapacity);
    // Starts again over new bounds, keeping the storage (one tree serves every iteration).
    void reset(Rect bounds);

    // Points outside the root's bounds are ignored.
    void insert(std::int32_t index, GraphVector p);
    // The repulsion that the points in the tree exert at p, with ideal length k; a node whose
    // width seen from p is below θ acts as one body.
    GraphVector force(GraphVector p, float theta, float k) const;

    int capacity() const { return capacity_; }
    const Node& root() const { return nodes_.front(); }
    std::vector<Point> points(const Node& node) const;
    // The child of a divided node (for inspecting the tree).
    const Node& child(const Node& node, Child which) const { return nodes_[static_cast<std::size_t>(node.firstChild + which)]; }
    std::size_t nodeCount() const { return nodes_.size(); }

private:
    struct PooledPoint {
        Point point;
        std::int32_t next = -1;
    };
    // `entry` is a pool slot to reuse (a point moving down from a node that divides), or -1.
    void insertAt(std::int32_t node, std::int32_t index, GraphVector p, std::int32_t entry = -1);
    void subdivide(std::int32_t node);
    GraphVector forceAt(const Node& node, GraphVector p, float theta, float kSquared) const;

    int capacity_;
    std::vector<Node> nodes_;
    std::vector<PooledPoint> pool_;
};

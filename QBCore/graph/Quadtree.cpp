#include "QBCore/graph/Quadtree.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

// Halves narrower than this share of the coordinates are below what a float can tell apart
// (2⁻²⁴ of the value) with room to spare: the children's edges would round onto each other
// and points would fall between them.
bool canSplit(const Rect& b) {
    const float scale = std::max({std::abs(b.x), std::abs(b.y), std::abs(b.x + b.width), std::abs(b.y + b.height)});
    return b.width / 2 > scale * 1e-5f && b.height / 2 > scale * 1e-5f;
}

}  // namespace

Quadtree::Quadtree(Rect bounds, int capacity) : capacity_(capacity) {
    if (capacity < 1) throw std::invalid_argument("A quadtree node must hold at least one point, not " + std::to_string(capacity));
    reset(bounds);
}

void Quadtree::reset(Rect bounds) {
    // The arrays keep their storage: the next iteration's tree is about as large.
    nodes_.clear();
    pool_.clear();
    nodes_.push_back(Node{.bounds = bounds});
}

void Quadtree::insert(std::int32_t index, GraphVector p) { insertAt(0, index, p); }

std::vector<Quadtree::Point> Quadtree::points(const Node& node) const {
    std::vector<Point> out;
    for (std::int32_t e = node.firstPoint; e >= 0; e = pool_[static_cast<std::size_t>(e)].next) out.push_back(pool_[static_cast<std::size_t>(e)].point);
    return out;
}

void Quadtree::insertAt(std::int32_t at, std::int32_t index, GraphVector p, std::int32_t entry) {
    // Iterative down the tree: the node array may grow (and move) while we subdivide, so the
    // node is reached by index every time, never by a reference held across a subdivision.
    for (;;) {
        {
            Node& node = nodes_[static_cast<std::size_t>(at)];
            if (!node.bounds.contains(p)) return;
            node.centerOfMass.x = (node.centerOfMass.x * node.totalMass + p.x) / (node.totalMass + 1);
            node.centerOfMass.y = (node.centerOfMass.y * node.totalMass + p.y) / (node.totalMass + 1);
            node.totalMass += 1;
            if (!node.divided) {
                if (node.pointCount < capacity_ || node.depth >= kMaxDepth || !canSplit(node.bounds)) {
                    if (entry < 0) {
                        entry = static_cast<std::int32_t>(pool_.size());
                        pool_.push_back({{index, p}, -1});
                    } else {
                        pool_[static_cast<std::size_t>(entry)].next = -1;
                    }
                    if (node.lastPoint >= 0) pool_[static_cast<std::size_t>(node.lastPoint)].next = entry;
                    else node.firstPoint = entry;
                    node.lastPoint = entry;
                    ++node.pointCount;
                    return;
                }
                subdivide(at);
            }
        }
        // Offered to all four children, as the stored points were: the first that holds it keeps
        // it (the children do not overlap), and a point none of them holds (rounding at the
        // far edges) is only counted in the mass above.
        const std::int32_t first = nodes_[static_cast<std::size_t>(at)].firstChild;
        std::int32_t next = -1;
        for (std::int32_t c = 0; c < 4; ++c) {
            if (nodes_[static_cast<std::size_t>(first + c)].bounds.contains(p)) {
                next = first + c;
                break;
            }
        }
        if (next < 0) return;
        at = next;
    }
}

void Quadtree::subdivide(std::int32_t at) {
    const Rect b = nodes_[static_cast<std::size_t>(at)].bounds;
    const int depth = nodes_[static_cast<std::size_t>(at)].depth + 1;
    const float w = b.width / 2;
    const float h = b.height / 2;
    const auto first = static_cast<std::int32_t>(nodes_.size());
    nodes_.push_back(Node{.bounds = {b.x, b.y, w, h}, .depth = depth});
    nodes_.push_back(Node{.bounds = {b.x + w, b.y, w, h}, .depth = depth});
    nodes_.push_back(Node{.bounds = {b.x, b.y + h, w, h}, .depth = depth});
    nodes_.push_back(Node{.bounds = {b.x + w, b.y + h, w, h}, .depth = depth});
    Node& node = nodes_[static_cast<std::size_t>(at)];
    node.divided = true;
    node.firstChild = first;
    std::int32_t e = node.firstPoint;
    node.firstPoint = node.lastPoint = -1;
    node.pointCount = 0;
    while (e >= 0) {
        const std::int32_t next = pool_[static_cast<std::size_t>(e)].next;
        const Point point = pool_[static_cast<std::size_t>(e)].point;
        for (std::int32_t c = 0; c < 4; ++c)
            if (nodes_[static_cast<std::size_t>(first + c)].bounds.contains(point.position)) {
                insertAt(first + c, point.index, point.position, e);
                break;
            }
        e = next;
    }
}

GraphVector Quadtree::force(GraphVector p, float theta, float k) const { return forceAt(nodes_.front(), p, theta, k * k); }

GraphVector Quadtree::forceAt(const Node& node, GraphVector p, float theta, float kSquared) const {
    if (node.totalMass == 0) return {};
    const float dx = p.x - node.centerOfMass.x;
    const float dy = p.y - node.centerOfMass.y;
    float d2 = dx * dx + dy * dy;
    if (d2 < 1) d2 = 1;
    const float d = std::sqrt(d2);
    if (!node.divided || node.bounds.width / d < theta) {
        const float f = kSquared * node.totalMass / d2;
        return {dx * f / d, dy * f / d};
    }
    GraphVector sum;
    for (std::int32_t c = 0; c < 4; ++c) {
        const GraphVector part = forceAt(nodes_[static_cast<std::size_t>(node.firstChild + c)], p, theta, kSquared);
        sum.x += part.x;
        sum.y += part.y;
    }
    return sum;
}

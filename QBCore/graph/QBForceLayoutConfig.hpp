#pragma once
// The constants of the force-directed layout, shared by the whole run (QBForceLayout) and the
// animated one (QBForceLayoutStepper), and the one error either can throw.
#include <cstdint>
#include <stdexcept>
#include <string>

struct QBForceLayoutConfig {
    int maxIterations = 300;
    float barnesHutTheta = 0.8f;       // a quadtree node narrower than θ × distance acts as one body
    float energyThreshold = 0.01f;     // converged once the mean squared move per node is below this
    float coolingFactor = 0.95f;       // temperature multiplier per iteration
    int barnesHutThreshold = 2000;     // from this node count on, repulsion goes through the quadtree
    float edgeLengthFactor = 1.0f;     // scales the ideal edge length (100 × √factor)

    // Throws QBGraphLayoutError unless every field can drive a layout: a factor of zero or below
    // would make the ideal length zero or NaN, and every position with it.
    void validate() const;
};

struct QBGraphLayoutError : std::runtime_error {
    enum class Kind { invalidEdgeLengthFactor, nonFinitePosition };
    QBGraphLayoutError(Kind kind, std::int64_t index, const std::string& message)
        : std::runtime_error(message), kind(kind), index(index) {}
    Kind kind;
    std::int64_t index = -1;  // the node, for nonFinitePosition
};

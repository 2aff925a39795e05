#pragma once
// The collection graph as a picture: an SVG document with the laid-out nodes fitted into the
// viewport. Links are drawn first, under the dots; a dot's area grows with its degree and its
// colour says its cluster (notes without links are grey); the most linked notes and the
// current note are labelled, leaving out a label that would cover one already placed.
#include "QBCore/graph/QBGraphModel.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace QBGraphPicture {

struct Options {
    int width = 1600;
    int height = 1200;
    int labelCount = 24;                 // the most linked notes that get their title written
    std::optional<std::string> caption;  // a line at the foot ("Showing the …")
};

// The links of one colour are drawn as paths of at most this many: rasterizers stroke each
// translucent path as one shape, at a cost that grows with the square of its crossing lines.
inline constexpr std::size_t kLinksPerPath = 64;

// `positions` holds one point per node of the snapshot, in node order (the layout's result).
// Throws std::invalid_argument when the counts differ.
std::string svg(const QBGraphSnapshot& snapshot, const std::vector<GraphVector>& positions, const Options& options = {});

// The colour of a cluster as "#rrggbb".
std::string clusterColour(int clusterID);

}  // namespace QBGraphPicture

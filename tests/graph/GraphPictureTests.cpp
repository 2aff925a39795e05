// The picture's links: every link drawn once, a colour's links split into paths short enough for
// a rasterizer to stroke (one path of tens of thousands of translucent links never finished as
// a PNG).
#include "QBCore/graph/QBGraphPicture.hpp"

#include <gtest/gtest.h>

#include <regex>

namespace {

QBUUID pictureNodeID(int i) {
    QBUUID id;
    id.bytes[14] = static_cast<std::uint8_t>(i >> 8);
    id.bytes[15] = static_cast<std::uint8_t>(i);
    return id;
}

// `links` links among 40 notes of one cluster, and one more between two notes of a second.
std::pair<QBGraphSnapshot, std::vector<GraphVector>> denseCluster(std::size_t links) {
    QBGraphSnapshot s;
    std::vector<GraphVector> positions;
    for (int i = 0; i < 42; ++i) {
        GraphNode n;
        n.id = pictureNodeID(i);
        n.title = "N" + std::to_string(i);
        n.clusterID = i < 40 ? 0 : 1;
        n.degree = 1;
        s.nodes.push_back(n);
        positions.push_back({static_cast<float>(i % 7) * 50, static_cast<float>(i / 7) * 50});
    }
    for (int a = 0; a < 40 && s.edges.size() < links; ++a)
        for (int b = a + 1; b < 40 && s.edges.size() < links; ++b) s.edges.push_back({pictureNodeID(a), pictureNodeID(b)});
    s.edges.push_back({pictureNodeID(40), pictureNodeID(41)});
    s.totalNotes = 42;
    return {s, positions};
}

// Links per path of each colour, in document order.
std::map<std::string, std::vector<std::size_t>> linksPerPath(const std::string& svg) {
    std::map<std::string, std::vector<std::size_t>> out;
    const std::regex path(R"re(<path stroke="(#[0-9a-f]{6})" d="([^"]*)"/>)re");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), path); it != std::sregex_iterator(); ++it) {
        const std::string d = (*it)[2];
        out[(*it)[1]].push_back(static_cast<std::size_t>(std::count(d.begin(), d.end(), 'M')));
    }
    return out;
}

TEST(GraphPicture, AColoursLinksAreSplitIntoShortPathsAndEachDrawnOnce) {
    struct Case {
        std::size_t links;
        std::vector<std::size_t> paths;  // of the big cluster's colour
    };
    const std::size_t k = QBGraphPicture::kLinksPerPath;
    for (const Case& c : {Case{1, {1}}, Case{k, {k}}, Case{k + 1, {k, 1}}, Case{3 * k + 5, {k, k, k, 5}}}) {
        const auto [snapshot, positions] = denseCluster(c.links);
        const auto paths = linksPerPath(QBGraphPicture::svg(snapshot, positions));
        EXPECT_EQ(paths.at(QBGraphPicture::clusterColour(0)), c.paths) << c.links << " links";
        EXPECT_EQ(paths.at(QBGraphPicture::clusterColour(1)), std::vector<std::size_t>{1}) << c.links << " links";
    }
}

}  // namespace

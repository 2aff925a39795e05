// The graph taken from the index's notes, tags and links: which notes and links qualify, the
// counts each node carries, the cap with the current note kept, the sentence about the cap,
// and the communities that colour the picture.
#include "QBCore/graph/QBGraphCommunities.hpp"
#include "QBCore/graph/QBGraphSnapshotBuilder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace {

using Input = QBGraphSnapshotBuilder::Input;
using Options = QBGraphSnapshotBuilder::Options;

QBUUID uuid(int i) {
    QBUUID id;
    id.bytes[15] = static_cast<std::uint8_t>(i);
    return id;
}

// Notes A…G with tags; links written as "A>B".
Input sample() {
    Input in;
    const std::vector<std::pair<std::string, std::vector<std::string>>> notes = {
        {"A", {"work"}}, {"B", {"work/client-a"}}, {"C", {"workshop"}}, {"D", {"work", "home"}},
        {"E", {}},       {"F", {"home"}},          {"G", {}}};
    for (std::size_t i = 0; i < notes.size(); ++i) in.notes.push_back({uuid(static_cast<int>(i)), notes[i].first, notes[i].second});
    for (const char* link : {"A>B", "B>A", "A>B", "A>A", "A>C", "B>D", "D>E", "E>F", "C>A"}) {
        const int s = link[0] - 'A', t = link[2] - 'A';
        in.links.emplace_back(uuid(s), uuid(t));
    }
    return in;
}

std::map<std::string, GraphNode> byTitle(const QBGraphSnapshot& s) {
    std::map<std::string, GraphNode> out;
    for (const auto& n : s.nodes) out[n.title] = n;
    return out;
}

std::set<std::string> edgeNames(const QBGraphSnapshot& s) {
    std::map<QBUUID, std::string> title;
    for (const auto& n : s.nodes) title[n.id] = n.title;
    std::set<std::string> out;
    for (const auto& e : s.edges) out.insert(title.at(e.sourceID) + ">" + title.at(e.targetID));
    return out;
}

TEST(GraphSnapshot, TakesTheWholeCollectionOrATagSubtree) {
    struct Case {
        std::optional<std::string> tag;
        std::set<std::string> nodes;
        std::set<std::string> edges;  // as first written; self-links and repeats gone
        std::vector<std::string> tags;
    };
    const std::vector<Case> cases = {
        {std::nullopt, {"A", "B", "C", "D", "E", "F", "G"}, {"A>B", "A>C", "B>D", "D>E", "E>F"},
         {"home", "work", "work/client-a", "workshop"}},
        {"work", {"A", "B", "D"}, {"A>B", "B>D"}, {"home", "work", "work/client-a"}},
        {"work/client-a", {"B"}, {}, {"work/client-a"}},
        {"home", {"D", "F"}, {}, {"home", "work"}},
        {"nothing", {}, {}, {}},
    };
    for (const auto& c : cases) {
        const auto s = QBGraphSnapshotBuilder::build(sample(), Options{.tag = c.tag});
        std::set<std::string> names;
        for (const auto& n : s.nodes) names.insert(n.title);
        EXPECT_EQ(names, c.nodes) << c.tag.value_or("(all)");
        EXPECT_EQ(edgeNames(s), c.edges) << c.tag.value_or("(all)");
        EXPECT_EQ(s.tags, c.tags) << c.tag.value_or("(all)");
        EXPECT_EQ(s.totalNotes, static_cast<std::int64_t>(c.nodes.size()));
        EXPECT_FALSE(s.isCapped);
    }
}

TEST(GraphSnapshot, MatchesTagsWhicheverNormalisationTheyCarry) {
    Input in;
    in.notes.push_back({uuid(1), "Decomposed", {"cafe\xCC\x81/menu"}});
    in.notes.push_back({uuid(2), "Composed", {"caf\xC3\xA9"}});
    const auto s = QBGraphSnapshotBuilder::build(in, Options{.tag = "cafe\xCC\x81"});
    EXPECT_EQ(s.nodes.size(), 2u);
}

TEST(GraphSnapshot, CountsDegreeAndDepthOverTheQualifyingNotes) {
    const auto s = QBGraphSnapshotBuilder::build(sample(), Options{.currentNoteID = uuid(1)});  // B
    const auto nodes = byTitle(s);
    struct Case {
        std::string title;
        int degree;
        int depth;
        bool current;
    };
    for (const auto& c : {Case{"A", 2, 1, false}, Case{"B", 2, 0, true}, Case{"C", 1, 2, false}, Case{"D", 2, 1, false},
                          Case{"E", 2, 2, false}, Case{"F", 1, 3, false}, Case{"G", 0, -1, false}}) {
        EXPECT_EQ(nodes.at(c.title).degree, c.degree) << c.title;
        EXPECT_EQ(nodes.at(c.title).depth, c.depth) << c.title;
        EXPECT_EQ(nodes.at(c.title).isCurrent, c.current) << c.title;
    }
    // Most linked first, ties by title.
    std::vector<std::string> order;
    for (const auto& n : s.nodes) order.push_back(n.title);
    EXPECT_EQ(order, (std::vector<std::string>{"A", "B", "D", "E", "C", "F", "G"}));

    // Without a current note, or with one outside the selection, no depths.
    for (auto current : {std::optional<QBUUID>(), std::optional<QBUUID>(uuid(5))}) {
        const auto t = QBGraphSnapshotBuilder::build(sample(), Options{.tag = "work", .currentNoteID = current});
        for (const auto& n : t.nodes) {
            EXPECT_EQ(n.depth, -1) << n.title;
            EXPECT_FALSE(n.isCurrent);
        }
    }
}

TEST(GraphSnapshot, CapsToTheMostLinkedAndKeepsTheCurrentNote) {
    struct Case {
        std::int64_t maxNodes;
        std::optional<int> current;
        std::optional<std::string> tag;
        std::vector<std::string> shown;
        std::optional<std::string> sentence;
    };
    const std::vector<Case> cases = {
        {3, std::nullopt, std::nullopt, {"A", "B", "D"}, "Showing the 3 most-linked of 7 notes"},
        {3, 6, std::nullopt, {"A", "B", "G"}, "Showing the 3 most-linked of 7 notes"},
        {1, 5, std::nullopt, {"F"}, "Showing the 1 most-linked of 7 notes"},
        // Inside "work" B is the hub: degrees count the selection's links only.
        {2, std::nullopt, "work", {"B", "A"}, "Showing the 2 most-linked of 3 notes tagged work"},
        {3, std::nullopt, "work", {"B", "A", "D"}, std::nullopt},
        {0, std::nullopt, std::nullopt, {}, "Showing the 0 most-linked of 7 notes"},
    };
    for (const auto& c : cases) {
        Options options{.tag = c.tag, .maxNodes = c.maxNodes};
        if (c.current) options.currentNoteID = uuid(*c.current);
        const auto s = QBGraphSnapshotBuilder::build(sample(), options);
        std::vector<std::string> shown;
        for (const auto& n : s.nodes) shown.push_back(n.title);
        EXPECT_EQ(shown, c.shown) << c.maxNodes;
        EXPECT_EQ(s.isCapped, c.sentence.has_value()) << c.maxNodes;
        EXPECT_EQ(QBGraphSnapshotBuilder::cappedSentence(s, c.tag), c.sentence);
        // Edges only between shown notes, and degrees still those of the whole selection.
        std::set<QBUUID> ids;
        for (const auto& n : s.nodes) ids.insert(n.id);
        for (const auto& e : s.edges) EXPECT_TRUE(ids.count(e.sourceID) && ids.count(e.targetID));
        if (c.maxNodes == 3 && !c.tag && !c.current) {
            EXPECT_EQ(edgeNames(s), (std::set<std::string>{"A>B", "B>D"}));
        }
    }
}

TEST(GraphCommunities, FindsDenseGroupsAndGathersTheUnlinked) {
    // Two groups of six, each fully linked, joined by one link; nodes 12 and 13 have no links.
    std::vector<std::pair<std::int32_t, std::int32_t>> edges;
    for (std::int32_t g = 0; g < 2; ++g)
        for (std::int32_t i = 0; i < 6; ++i)
            for (std::int32_t j = i + 1; j < 6; ++j) edges.emplace_back(g * 6 + i, g * 6 + j);
    edges.emplace_back(5, 6);
    // A third, smaller group of three.
    edges.emplace_back(14, 15);
    edges.emplace_back(15, 16);
    edges.emplace_back(14, 16);
    const auto groups = QBGraphCommunities::detect(17, edges);
    for (int i = 1; i < 6; ++i) EXPECT_EQ(groups[i], groups[0]) << i;
    for (int i = 7; i < 12; ++i) EXPECT_EQ(groups[i], groups[6]) << i;
    EXPECT_NE(groups[0], groups[6]);
    EXPECT_EQ(std::min(groups[0], groups[6]), 0) << "a largest group is 0";
    EXPECT_EQ(std::max(groups[0], groups[6]), 1);
    EXPECT_EQ(groups[14], 2);
    EXPECT_EQ(groups[15], 2);
    EXPECT_EQ(groups[12], 3) << "the unlinked come last, together";
    EXPECT_EQ(groups[13], 3);

    EXPECT_TRUE(QBGraphCommunities::detect(0, {}).empty());
    EXPECT_EQ(QBGraphCommunities::detect(3, {}), (std::vector<int>{0, 0, 0}));
}

}  // namespace

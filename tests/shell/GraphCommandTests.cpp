// `quillbook graph` as a user runs it on a small collection: the graph as JSON (notes outside
// the trash, links merged, self-links and unresolved links gone), one tag's notes with a current
// note, the cap and its sentence, the SVG and PNG pictures, and the refusals.
#include "support/QBTestSupport.hpp"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <map>
#include <set>

namespace fs = std::filesystem;
using testing::HasSubstr;

namespace {

struct GraphCollection {
    QBTempDir dir;
    std::string at;

    GraphCollection() {
        at = " --path '" + dir.path().string() + "'";
        dir.write("Hub.md", "# Hub #work\nSee [[Alpha]], [[Beta]] and [[Gamma]].\n");
        dir.write("Alpha.md", "# Alpha #work/client-a\nBack to [[Hub]]; also [[Beta]].\n");
        dir.write("Beta.md", "# Beta #home\n[[Hub]] twice: [[hub]]\n");
        dir.write("Gamma.md", "# Gamma\n[[Missing note]] and [[Gamma]] and [[Old]]\n");
        dir.write("Lonely.md", "# Lonely\nno links here #workshop\n");
        dir.write(".trash/Old.md", "# Old #work\n[[Hub]] [[Alpha]]\n");
        // Registered in the test's own home (QBTempHome comes first in every test).
        EXPECT_EQ(QBRunQuillbook("collections add '" + dir.path().string() + "' --mode compatible").status, 0);
    }
};

nlohmann::json graphJSON(const GraphCollection& c, const std::string& arguments) {
    const auto run = QBRunShell("'" + std::string(QB_QUILLBOOK_BINARY) + "' graph --json" + c.at + " " + arguments + " 2>/dev/null");
    EXPECT_EQ(run.status, 0) << arguments;
    return nlohmann::json::parse(run.out);
}

std::map<std::string, nlohmann::json> nodesByTitle(const nlohmann::json& graph) {
    std::map<std::string, nlohmann::json> out;
    for (const auto& node : graph["nodes"]) out[node["title"]] = node;
    return out;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(GraphCommand, PrintsTheCollectionGraphAsJSON) {
    QBTempHome home;
    GraphCollection c;
    const auto graph = graphJSON(c, "");
    const auto nodes = nodesByTitle(graph);
    EXPECT_EQ(nodes.size(), 5u);
    EXPECT_FALSE(nodes.count("Old")) << "trashed notes stay out";
    EXPECT_EQ(graph["totalNotes"], 5);
    EXPECT_EQ(graph["isCapped"], false);
    EXPECT_EQ(graph["tags"], (nlohmann::json{"home", "work", "work/client-a", "workshop"}));

    struct Case {
        std::string title;
        int degree;
    };
    for (const auto& c : {Case{"Hub", 3}, Case{"Alpha", 2}, Case{"Beta", 2}, Case{"Gamma", 1}, Case{"Lonely", 0}}) {
        EXPECT_EQ(nodes.at(c.title)["degree"], c.degree) << c.title;
        EXPECT_EQ(nodes.at(c.title)["depth"], -1);
        EXPECT_EQ(nodes.at(c.title)["isCurrent"], false);
    }
    EXPECT_EQ(graph["nodes"][0]["title"], "Hub") << "most linked first";
    EXPECT_EQ(nodes.at("Alpha")["tags"], (nlohmann::json{"work/client-a"}));

    // Hub–Alpha, Hub–Beta, Hub–Gamma, Alpha–Beta: each pair once, whichever wrote it.
    std::map<std::string, std::string> title;
    for (const auto& [t, node] : nodes) title[node["id"]] = t;
    std::set<std::set<std::string>> pairs;
    for (const auto& e : graph["edges"]) pairs.insert({title.at(e["sourceID"]), title.at(e["targetID"])});
    EXPECT_EQ(graph["edges"].size(), 4u);
    EXPECT_EQ(pairs, (std::set<std::set<std::string>>{{"Hub", "Alpha"}, {"Hub", "Beta"}, {"Hub", "Gamma"}, {"Alpha", "Beta"}}));

    // Laid out: finite, apart, centred.
    double sx = 0, sy = 0;
    std::set<std::pair<double, double>> seen;
    for (const auto& node : graph["nodes"]) {
        const double x = node["position"][0], y = node["position"][1];
        EXPECT_TRUE(std::isfinite(x) && std::isfinite(y));
        seen.insert({x, y});
        sx += x, sy += y;
    }
    EXPECT_EQ(seen.size(), 5u);
    EXPECT_NEAR(sx / 5, 0, 0.01);
    EXPECT_NEAR(sy / 5, 0, 0.01);
    EXPECT_EQ(graphJSON(c, ""), graph) << "the same collection is laid out the same way";
    EXPECT_NE(graphJSON(c, "--seed 5"), graph);
}

TEST(GraphCommand, TakesOneTagWithTheCurrentNoteAndCapsTheRest) {
    QBTempHome home;
    GraphCollection c;
    const auto graph = graphJSON(c, "--tag '#work' --note alpha");
    const auto nodes = nodesByTitle(graph);
    EXPECT_EQ(nodes.size(), 2u) << "work and work/client-a, not workshop";
    EXPECT_EQ(nodes.at("Alpha")["isCurrent"], true);
    EXPECT_EQ(nodes.at("Alpha")["depth"], 0);
    EXPECT_EQ(nodes.at("Hub")["depth"], 1);
    EXPECT_EQ(graph["edges"].size(), 1u);

    struct Case {
        std::string arguments;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"--max-nodes 2", {"Collection graph: 2 notes, 1 links, 1 clusters", "Showing the 2 most-linked of 5 notes", "Most linked: Hub (3), Alpha (2)"}},
        {"--tag work --max-nodes 1", {"Showing the 1 most-linked of 2 notes tagged work", "Most linked: Alpha (1)"}},
        {"--max-nodes 2 --note Lonely", {"Most linked: Hub (3), Lonely (0)"}},
        {"", {"Collection graph: 5 notes, 4 links, ", "Most linked: Hub (3), Alpha (2), Beta (2), Gamma (1), Lonely (0)"}},
    };
    for (const auto& k : cases) {
        const auto run = QBRunQuillbook("graph" + c.at + " " + k.arguments);
        EXPECT_EQ(run.status, 0) << k.arguments;
        for (const auto& line : k.lines) EXPECT_THAT(run.out, HasSubstr(line)) << k.arguments;
        if (k.arguments.empty()) {
            EXPECT_THAT(run.out, testing::Not(HasSubstr("Showing")));
        }
    }
}

TEST(GraphCommand, DrawsSVGAndPNG) {
    QBTempHome home;
    GraphCollection c;
    const fs::path svgFile = c.dir / "out/graph.svg";
    auto run = QBRunQuillbook("graph" + c.at + " --note Gamma --svg '" + svgFile.string() + "'");
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_THAT(run.out, HasSubstr("Wrote " + svgFile.string() + ": 5 notes, 4 links"));
    const std::string svg = c.dir.read("out/graph.svg");
    EXPECT_TRUE(svg.starts_with("<?xml")) << svg.substr(0, 80);
    EXPECT_EQ(occurrences(svg, "<circle"), 6u) << "five notes and the ring around the current one";
    EXPECT_LT(svg.find("<path"), svg.find("<circle")) << "links lie under the dots";
    EXPECT_THAT(svg, HasSubstr(">Gamma</text>")) << "the current note is labelled";
    EXPECT_THAT(svg, HasSubstr(">Hub</text>"));
    EXPECT_THAT(svg, HasSubstr("5 notes, 4 links"));

    const fs::path pngFile = c.dir / "graph.png";
    run = QBRunQuillbook("graph" + c.at + " --tag work --png '" + pngFile.string() + "' --width 400 --height 300");
    ASSERT_EQ(run.status, 0) << run.out;
    const std::string png = c.dir.read("graph.png");
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    // The IHDR chunk: width and height, big-endian.
    auto u32 = [&](std::size_t at) {
        return (std::uint32_t(std::uint8_t(png[at])) << 24) | (std::uint32_t(std::uint8_t(png[at + 1])) << 16) |
               (std::uint32_t(std::uint8_t(png[at + 2])) << 8) | std::uint8_t(png[at + 3]);
    };
    EXPECT_EQ(u32(16), 400u);
    EXPECT_EQ(u32(20), 300u);
}

TEST(GraphCommand, RefusesWhatItCannotDraw) {
    QBTempHome home;
    GraphCollection c;
    for (const char* help : {"graph --help"}) EXPECT_EQ(QBRunQuillbook(help).status, 0);
    struct Case {
        std::string arguments;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"--tag nosuch", "No note is tagged nosuch."},
        {"--note Nobody", "No note is titled “Nobody”."},
        {"--tag work --note Lonely", "“Lonely” is not tagged work"},
        {"--note Old", "No note is titled “Old”"},
        {"--svg a.svg --json", "excludes"},
        {"--svg a.svg --png a.png", "excludes"},
        {"--max-nodes 0", "--max-nodes"},
        {"--png '" + (c.dir / "Hub.md").string() + "/x.png'", "x.png"},
    };
    for (const auto& k : cases) {
        const auto run = QBRunQuillbook("graph" + c.at + " " + k.arguments);
        EXPECT_NE(run.status, 0) << k.arguments;
        EXPECT_THAT(run.out, HasSubstr(k.message)) << k.arguments;
    }
}

}  // namespace

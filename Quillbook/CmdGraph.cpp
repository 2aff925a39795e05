// quillbook graph — the collection's notes and wiki links laid out as a force-directed graph.
//
// Brings the index up to date, takes the graph from it (the whole collection or one tag's
// notes, capped to the most linked), lays it out, and writes it as a picture (--svg, --png),
// prints node positions (--json), or, with none of these, describes it in a few lines.
#include "Quillbook/QBCommand.hpp"
#include "Quillbook/QBIndexSession.hpp"

#include "QBCore/graph/QBForceLayout.hpp"
#include "QBCore/graph/QBGraphPNG.hpp"
#include "QBCore/graph/QBGraphPicture.hpp"
#include "QBCore/graph/QBGraphSnapshotBuilder.hpp"
#include "QBCore/index/lookup/QBIndexListing.hpp"
#include "QBCore/platform/QBAtomicFile.hpp"

#include <algorithm>
#include <iostream>
#include <set>

namespace QBCmdGraph {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A picture of more dots than this is a grey cloud; --max-nodes asks for more or fewer.
constexpr std::int64_t kDefaultMaxNodes = 2500;

struct GraphRequest {
    std::optional<fs::path> path;
    std::optional<std::string> tag;
    std::optional<std::string> note;
    std::int64_t maxNodes = kDefaultMaxNodes;
    std::optional<std::string> svgFile;
    std::optional<std::string> pngFile;
    bool asJSON = false;
    std::uint64_t seed = QBGraphRandom::kDefaultSeed;
    int width = 1600;
    int height = 1200;
};

json nodeJSON(const GraphNode& node, GraphVector position) {
    json out = {{"id", node.id.string()},
                {"title", node.title},
                {"isCurrent", node.isCurrent},
                {"clusterID", node.clusterID},
                {"depth", node.depth},
                {"degree", node.degree},
                {"tags", node.tags},
                {"position", json::array({position.x, position.y})}};
    return out;
}

void graph(const GraphRequest& request) {
    if (request.tag && request.tag->empty()) throw QBCommandError("--tag needs a tag name");
    std::optional<std::string> tag = request.tag;
    if (tag && tag->front() == '#') tag->erase(0, 1);

    QBIndexSession session(request.path);
    session.refresh();
    auto& context = session.context();

    QBGraphSnapshotBuilder::Options options{.tag = tag, .maxNodes = request.maxNodes};
    std::optional<QBNote> current;
    if (request.note) {
        try {
            current = QBIndexListing::findNote(context, *request.note);
        } catch (const QBListingError& e) {
            throw QBCommandError(e.what());
        }
        if (current->isTrashed) throw QBCommandError("The note “" + current->title + "” is in the trash, so it is not in the graph.");
        options.currentNoteID = current->id;
    }
    const auto snapshot = QBGraphSnapshotBuilder::build(context, options);
    if (current && std::none_of(snapshot.nodes.begin(), snapshot.nodes.end(), [](const GraphNode& n) { return n.isCurrent; }))
        throw QBCommandError("The note “" + current->title + "” is not tagged " + *tag + ", so it is not in this graph.");
    if (snapshot.nodes.empty() && tag) throw QBCommandError("No note is tagged " + *tag + ".");

    const auto positions = QBForceLayout({}, request.seed).layout(snapshot.nodes, snapshot.edges);
    const auto sentence = QBGraphSnapshotBuilder::cappedSentence(snapshot, tag);
    std::set<int> clusters;
    for (const auto& node : snapshot.nodes)
        if (node.degree > 0) clusters.insert(node.clusterID);
    const std::string counts = std::to_string(snapshot.nodes.size()) + " notes, " + std::to_string(snapshot.edges.size()) + " links, " +
                               std::to_string(clusters.size()) + " clusters";

    if (request.asJSON) {
        json nodes = json::array();
        for (std::size_t i = 0; i < snapshot.nodes.size(); ++i) nodes.push_back(nodeJSON(snapshot.nodes[i], positions[i]));
        json edges = json::array();
        for (const auto& e : snapshot.edges) edges.push_back({{"sourceID", e.sourceID.string()}, {"targetID", e.targetID.string()}});
        return QBCLI::printJSON({{"nodes", nodes},
                                 {"edges", edges},
                                 {"totalNotes", snapshot.totalNotes},
                                 {"isCapped", snapshot.isCapped},
                                 {"tags", snapshot.tags}});
    }
    if (request.svgFile || request.pngFile) {
        QBGraphPicture::Options picture{.width = request.width, .height = request.height};
        picture.caption = sentence ? *sentence : counts + (tag ? " tagged " + *tag : "");
        const std::string svg = QBGraphPicture::svg(snapshot, positions, picture);
        const fs::path file = request.svgFile ? *request.svgFile : *request.pngFile;
        try {
            QBAtomicFile::write(file, request.svgFile ? svg : QBGraphPNG::render(svg));
        } catch (const QBGraphPNGError& e) {
            throw QBCommandError(std::string(e.what()) + " (" + file.string() + ")");
        }
        std::cout << "Wrote " << file.string() << ": " << counts << "\n";
        if (sentence) std::cout << *sentence << "\n";
        return;
    }
    std::cout << "Collection graph: " << counts << (tag ? " (tagged " + *tag + ")" : "") << "\n";
    if (sentence) std::cout << *sentence << "\n";
    std::cout << "Most linked:";
    for (std::size_t i = 0; i < std::min<std::size_t>(5, snapshot.nodes.size()); ++i)
        std::cout << (i ? ", " : " ") << snapshot.nodes[i].title << " (" << snapshot.nodes[i].degree << ")";
    std::cout << (snapshot.nodes.empty() ? " none\n" : "\n");
    std::cout << "Draw it with --svg FILE or --png FILE; --json prints the positions.\n";
}

QBCommandRegistration registration(240, [](CLI::App& app) {
    auto request = std::make_shared<GraphRequest>();
    auto* g = app.add_subcommand("graph", "Lay out the notes and their wiki links as a graph and draw it (SVG, PNG) or print it (JSON)");
    auto path = std::make_shared<std::optional<fs::path>>();
    QBCLI::addPathOption(g, path);
    g->add_option_function<std::string>("--tag", [request](const std::string& t) { request->tag = t; },
                                        "Only the notes tagged T or a tag below it (work takes work/client-a)")
        ->type_name("T");
    g->add_option_function<std::string>("--note", [request](const std::string& n) { request->note = n; },
                                        "The current note (title or id): ringed, labelled, always shown, and depths count from it")
        ->type_name("CURRENT");
    g->add_option("--max-nodes", request->maxNodes, "Show at most the N most-linked notes (default " + std::to_string(kDefaultMaxNodes) + ")")
        ->check(CLI::PositiveNumber)
        ->type_name("N");
    auto* svg = g->add_option_function<std::string>("--svg", [request](const std::string& f) { request->svgFile = f; }, "Write the picture as SVG")
                    ->type_name("FILE");
    auto* png = g->add_option_function<std::string>("--png", [request](const std::string& f) { request->pngFile = f; },
                                                    "Write the picture as PNG (drawn with librsvg)")
                    ->type_name("FILE");
    auto* js = g->add_flag("--json", request->asJSON, "Print the nodes with ids, titles and positions, and the edges, as JSON");
    svg->excludes(png)->excludes(js);
    png->excludes(js);
    g->add_option("--seed", request->seed, "Seed of the random jitter of the first placement (the same seed draws the same picture)")
        ->type_name("S");
    g->add_option("--width", request->width, "Width of the picture in pixels (default 1600)")->check(CLI::Range(200, 8000))->type_name("PX");
    g->add_option("--height", request->height, "Height of the picture in pixels (default 1200)")->check(CLI::Range(200, 8000))->type_name("PX");
    g->callback([request, path] {
        auto r = *request;
        r.path = *path;
        graph(r);
    });
});

}  // namespace

}  // namespace QBCmdGraph

#include "QBCore/graph/QBGraphPicture.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <numeric>
#include <stdexcept>
#include <unordered_map>

namespace {

constexpr const char* kBackground = "#12141a";
constexpr const char* kUnlinked = "#5d6577";
constexpr const char* kLinkGrey = "#7f889c";
constexpr const char* kLabel = "#e8eaf0";
constexpr const char* kCaption = "#9aa1b1";
constexpr const char* kFont = "DejaVu Sans, Helvetica, Arial, sans-serif";

// Bright enough for a dark ground, apart in hue, no two greens side by side.
constexpr const char* kPalette[] = {"#5b9cf5", "#f5a142", "#e4606d", "#5cc8b8", "#86c35b", "#f2d24b",
                                    "#b58bdc", "#ff9fc2", "#c79a72", "#7fd3f0", "#d6e36a", "#f07b4f"};
constexpr int kPaletteSize = static_cast<int>(std::size(kPalette));

std::string fixed(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f", v);
    std::string s = buffer;
    if (s.size() > 2 && s.ends_with(".0")) s.resize(s.size() - 2);
    if (s == "-0") s = "0";
    return s;
}

std::string xmlEscaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default:
            // XML 1.0 allows no control characters but tab, newline and return.
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') out += ' ';
            else out += c;
        }
    }
    return out;
}

struct Box {
    double x0, y0, x1, y1;
    bool overlaps(const Box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};

// Titles longer than this are cut with "…" on the picture (the full title is in the dot's tooltip).
constexpr std::size_t kLabelCharacters = 28;

std::size_t codePoints(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string shortened(const std::string& title) {
    if (codePoints(title) <= kLabelCharacters) return title;
    std::size_t kept = 0, end = 0;
    for (; end < title.size(); ++end)
        if ((static_cast<unsigned char>(title[end]) & 0xC0) != 0x80 && kept++ == kLabelCharacters - 1) break;
    std::string out = title.substr(0, end);
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out + "…";
}

}  // namespace

std::string QBGraphPicture::clusterColour(int clusterID) {
    return kPalette[((clusterID % kPaletteSize) + kPaletteSize) % kPaletteSize];
}

std::string QBGraphPicture::svg(const QBGraphSnapshot& snapshot, const std::vector<GraphVector>& positions, const Options& options) {
    const auto& nodes = snapshot.nodes;
    if (positions.size() != nodes.size())
        throw std::invalid_argument("The picture needs one position per node: " + std::to_string(nodes.size()) + " nodes, " +
                                    std::to_string(positions.size()) + " positions.");
    const double width = options.width, height = options.height;
    const std::size_t n = nodes.size();

    // Dot sizes: a base that shrinks as the picture fills up, growing with √degree.
    const double base = std::clamp(std::sqrt(width * height / std::max<double>(1, static_cast<double>(n))) * 0.07, 1.2, 6.0);
    std::vector<double> radius(n);
    double largest = 0;
    for (std::size_t i = 0; i < n; ++i) {
        radius[i] = base * std::min(1 + 0.3 * std::sqrt(static_cast<double>(nodes[i].degree)), 4.0);
        largest = std::max(largest, radius[i]);
    }

    // Fit: the layout's bounding box scaled evenly into the viewport, inside a margin that leaves
    // room for the largest dot and the caption.
    const double margin = 24 + largest;
    const double captionRoom = options.caption ? 28 : 0;
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    if (n > 0) {
        minX = maxX = positions[0].x;
        minY = maxY = positions[0].y;
        for (const auto& p : positions) {
            minX = std::min<double>(minX, p.x);
            maxX = std::max<double>(maxX, p.x);
            minY = std::min<double>(minY, p.y);
            maxY = std::max<double>(maxY, p.y);
        }
    }
    const double spanX = maxX - minX, spanY = maxY - minY;
    const double roomX = std::max(1.0, width - 2 * margin), roomY = std::max(1.0, height - 2 * margin - captionRoom);
    double scale = std::min(spanX > 0 ? roomX / spanX : 1e9, spanY > 0 ? roomY / spanY : 1e9);
    if (scale == 1e9) scale = 1;
    const double offsetX = margin + (roomX - spanX * scale) / 2;
    const double offsetY = margin + (roomY - spanY * scale) / 2;
    std::vector<double> sx(n), sy(n);
    for (std::size_t i = 0; i < n; ++i) {
        sx[i] = offsetX + (positions[i].x - minX) * scale;
        sy[i] = offsetY + (positions[i].y - minY) * scale;
    }

    std::unordered_map<QBUUID, std::size_t> indexOf;
    for (std::size_t i = 0; i < n; ++i) indexOf.emplace(nodes[i].id, i);

    std::string out;
    out.reserve(n * 160 + snapshot.edges.size() * 40 + 4096);
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + fixed(width) + "\" height=\"" + fixed(height) + "\" viewBox=\"0 0 " +
           fixed(width) + " " + fixed(height) + "\">\n";
    out += "<title>Collection Graph</title>\n";
    out += "<rect width=\"100%\" height=\"100%\" fill=\"" + std::string(kBackground) + "\"/>\n";

    // Links: one path per colour. A link inside a cluster takes the cluster's colour, a link
    // between clusters is grey; faint enough that thousands still read as a texture.
    const double edgeCount = static_cast<double>(std::max<std::size_t>(1, snapshot.edges.size()));
    const double linkOpacity = std::clamp(30 / std::sqrt(edgeCount), 0.16, 0.6);
    const double linkWidth = std::clamp(1.8 - std::log10(edgeCount) * 0.3, 0.5, 1.4);
    // A colour's links go into paths of at most kLinksPerPath: a translucent path is stroked as
    // one shape, and cairo's stroker (under librsvg) slows down with the square of the crossing
    // lines in it, so one path of tens of thousands of links took longer than anyone would wait.
    // Where two of these paths overlap the colour is a little denser, which no one can see.
    struct ColourPaths {
        std::vector<std::string> paths;
        std::size_t inLast = 0;
    };
    std::map<std::string, ColourPaths> pathsByColour;
    for (const auto& edge : snapshot.edges) {
        auto s = indexOf.find(edge.sourceID), t = indexOf.find(edge.targetID);
        if (s == indexOf.end() || t == indexOf.end()) continue;
        const auto& a = nodes[s->second];
        const auto& b = nodes[t->second];
        auto& colour = pathsByColour[a.clusterID == b.clusterID ? clusterColour(a.clusterID) : kLinkGrey];
        if (colour.paths.empty() || colour.inLast == kLinksPerPath) {
            colour.paths.emplace_back();
            colour.inLast = 0;
        }
        colour.paths.back() += "M" + fixed(sx[s->second]) + " " + fixed(sy[s->second]) + "L" + fixed(sx[t->second]) + " " + fixed(sy[t->second]);
        ++colour.inLast;
    }
    {
        char attributes[96];
        std::snprintf(attributes, sizeof attributes, "stroke-width=\"%.2f\" stroke-opacity=\"%.2f\"", linkWidth, linkOpacity);
        out += "<g fill=\"none\" stroke-linecap=\"round\" " + std::string(attributes) + ">\n";
    }
    for (const auto& [colour, paths] : pathsByColour)
        for (const auto& d : paths.paths) out += "<path stroke=\"" + colour + "\" d=\"" + d + "\"/>\n";
    out += "</g>\n";

    // Dots: smallest first, so the hubs sit on top.
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return nodes[a].degree < nodes[b].degree; });
    out += "<g stroke=\"" + std::string(kBackground) + "\" stroke-width=\"" + fixed(std::min(1.0, base * 0.35)) + "\">\n";
    for (std::size_t i : order) {
        const auto& node = nodes[i];
        const std::string colour = node.degree == 0 ? kUnlinked : clusterColour(node.clusterID);
        out += "<circle cx=\"" + fixed(sx[i]) + "\" cy=\"" + fixed(sy[i]) + "\" r=\"" + fixed(radius[i]) + "\" fill=\"" + colour +
               "\"><title>" + xmlEscaped(node.title) + "</title></circle>\n";
    }
    out += "</g>\n";
    for (std::size_t i = 0; i < n; ++i) {
        if (!nodes[i].isCurrent) continue;
        out += "<circle cx=\"" + fixed(sx[i]) + "\" cy=\"" + fixed(sy[i]) + "\" r=\"" + fixed(radius[i] + 4) +
               "\" fill=\"none\" stroke=\"#ffffff\" stroke-width=\"2.2\"/>\n";
    }

    // Labels: the current note first, then by falling degree; one that would overlap a label
    // already placed is left out.
    std::vector<std::size_t> candidates(n);
    std::iota(candidates.begin(), candidates.end(), 0);
    std::stable_sort(candidates.begin(), candidates.end(), [&](std::size_t a, std::size_t b) {
        if (nodes[a].isCurrent != nodes[b].isCurrent) return nodes[a].isCurrent;
        return nodes[a].degree > nodes[b].degree;
    });
    const int maxDegree = n ? std::max_element(nodes.begin(), nodes.end(), [](const auto& a, const auto& b) { return a.degree < b.degree; })->degree : 0;
    std::vector<Box> placed;
    std::string labels;
    int written = 0;
    for (std::size_t i : candidates) {
        const auto& node = nodes[i];
        if (!node.isCurrent && (written >= options.labelCount || node.degree == 0)) continue;
        const double share = maxDegree > 0 ? std::sqrt(static_cast<double>(node.degree) / maxDegree) : 0;
        const double size = node.isCurrent ? 15 : 11 + 5 * share;
        const std::string text = shortened(node.title);
        const double textWidth = 0.6 * size * static_cast<double>(codePoints(text));
        const double x = sx[i], y = sy[i] + radius[i] + size + 1;
        Box box{x - textWidth / 2 - 2, y - size, x + textWidth / 2 + 2, y + size * 0.3};
        if (!node.isCurrent && std::any_of(placed.begin(), placed.end(), [&](const Box& b) { return b.overlaps(box); })) continue;
        placed.push_back(box);
        labels += "<text x=\"" + fixed(x) + "\" y=\"" + fixed(y) + "\" font-size=\"" + fixed(size) + "\"" +
                  (node.isCurrent ? " font-weight=\"bold\"" : "") + ">" + xmlEscaped(text) + "</text>\n";
        if (!node.isCurrent) ++written;
    }
    out += "<g font-family=\"" + std::string(kFont) + "\" text-anchor=\"middle\" fill=\"" + kLabel + "\" stroke=\"" + kBackground +
           "\" stroke-width=\"3\" stroke-linejoin=\"round\" paint-order=\"stroke\">\n" + labels + "</g>\n";

    if (options.caption)
        out += "<text x=\"20\" y=\"" + fixed(height - 16) + "\" font-family=\"" + kFont + "\" font-size=\"13\" fill=\"" + kCaption + "\">" +
               xmlEscaped(*options.caption) + "</text>\n";
    out += "</svg>\n";
    return out;
}

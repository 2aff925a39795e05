#include "QBCore/graph/QBGraphSnapshotBuilder.hpp"

#include "QBCore/graph/QBGraphCommunities.hpp"
#include "QBCore/index/store/QBTitleKey.hpp"
#include "QBCore/platform/QBUnicode.hpp"

#include <algorithm>
#include <deque>
#include <numeric>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace {

bool isAtOrUnder(std::string_view tag, std::string_view path) {
    return tag == path || (tag.size() > path.size() && tag.starts_with(path) && tag[path.size()] == '/');
}

struct PairHash {
    std::size_t operator()(const std::pair<std::int32_t, std::int32_t>& p) const noexcept {
        return std::hash<std::uint64_t>{}((static_cast<std::uint64_t>(static_cast<std::uint32_t>(p.first)) << 32) |
                                          static_cast<std::uint32_t>(p.second));
    }
};

}  // namespace

QBGraphSnapshotBuilder::Input QBGraphSnapshotBuilder::read(QBIndexContext& context) {
    Input input;
    auto& db = context.database();
    std::unordered_map<std::int64_t, std::size_t> notePosition;  // row → index in input.notes
    std::unordered_set<QBUUID> seen;
    {
        auto q = db.prepared("SELECT pk, id, title FROM QBNote WHERE isTrashed=0 ORDER BY pk");
        while (q->step()) {
            auto id = QBUUID::parse(q->text(1));
            if (!id || !seen.insert(*id).second) continue;
            notePosition.emplace(q->int64(0), input.notes.size());
            input.notes.push_back({*id, q->text(2), {}});
        }
    }
    {
        auto q = db.prepared("SELECT nt.note, g.text FROM QBNoteTag nt JOIN QBTag g ON g.pk = nt.tag ORDER BY nt.note, g.pk");
        while (q->step()) {
            auto at = notePosition.find(q->int64(0));
            if (at != notePosition.end()) input.notes[at->second].tags.push_back(QBUnicode::nfc(q->text(1)));
        }
    }
    {
        auto q = db.prepared("SELECT n.id, l.targetNoteID FROM QBBackLink l JOIN QBNote n ON n.pk = l.note "
                             "WHERE l.targetNoteID IS NOT NULL AND n.isTrashed=0 ORDER BY l.pk");
        while (q->step()) {
            auto source = QBUUID::parse(q->text(0));
            auto target = QBUUID::parse(q->text(1));
            if (source && target) input.links.emplace_back(*source, *target);
        }
    }
    return input;
}

QBGraphSnapshot QBGraphSnapshotBuilder::build(const Input& input, const Options& options) {
    QBGraphSnapshot snapshot;

    // Qualifying notes, by their index in input.notes.
    std::vector<std::size_t> qualifying;
    const std::optional<std::string> wanted = options.tag ? std::optional(QBUnicode::nfc(*options.tag)) : std::nullopt;
    for (std::size_t i = 0; i < input.notes.size(); ++i) {
        const auto& tags = input.notes[i].tags;
        if (!wanted || std::any_of(tags.begin(), tags.end(), [&](const std::string& t) { return isAtOrUnder(QBUnicode::nfc(t), *wanted); }))
            qualifying.push_back(i);
    }
    const std::size_t q = qualifying.size();
    snapshot.totalNotes = static_cast<std::int64_t>(q);
    std::unordered_map<QBUUID, std::int32_t> indexOf;  // note id → index in `qualifying`
    indexOf.reserve(q);
    for (std::size_t i = 0; i < q; ++i) indexOf.emplace(input.notes[qualifying[i]].id, static_cast<std::int32_t>(i));

    std::set<std::string> offered;
    for (std::size_t i : qualifying) offered.insert(input.notes[i].tags.begin(), input.notes[i].tags.end());
    snapshot.tags.assign(offered.begin(), offered.end());

    // Undirected edges between qualifying notes, each pair once, in the order of their first link.
    std::vector<std::pair<std::int32_t, std::int32_t>> edges;
    std::unordered_set<std::pair<std::int32_t, std::int32_t>, PairHash> pairs;
    std::vector<std::pair<std::int32_t, std::int32_t>> directed;  // as first written, for the output
    for (const auto& [sourceID, targetID] : input.links) {
        auto s = indexOf.find(sourceID);
        auto t = indexOf.find(targetID);
        if (s == indexOf.end() || t == indexOf.end() || s->second == t->second) continue;
        const auto key = std::minmax(s->second, t->second);
        if (!pairs.insert(key).second) continue;
        edges.emplace_back(key.first, key.second);
        directed.emplace_back(s->second, t->second);
    }
    std::vector<int> degree(q, 0);
    std::vector<std::vector<std::int32_t>> neighbours(q);
    for (const auto& [a, b] : edges) {
        ++degree[static_cast<std::size_t>(a)];
        ++degree[static_cast<std::size_t>(b)];
        neighbours[static_cast<std::size_t>(a)].push_back(b);
        neighbours[static_cast<std::size_t>(b)].push_back(a);
    }

    std::optional<std::int32_t> current;
    if (options.currentNoteID)
        if (auto at = indexOf.find(*options.currentNoteID); at != indexOf.end()) current = at->second;
    std::vector<int> depth(q, -1);
    if (current) {
        std::deque<std::int32_t> queue{*current};
        depth[static_cast<std::size_t>(*current)] = 0;
        while (!queue.empty()) {
            const auto v = queue.front();
            queue.pop_front();
            for (auto u : neighbours[static_cast<std::size_t>(v)])
                if (depth[static_cast<std::size_t>(u)] < 0) {
                    depth[static_cast<std::size_t>(u)] = depth[static_cast<std::size_t>(v)] + 1;
                    queue.push_back(u);
                }
        }
    }

    // The cap's order: most linked first, then by title, then by id.
    std::vector<std::string> titleKeys(q);
    for (std::size_t i = 0; i < q; ++i) titleKeys[i] = QBTitleKey::key(input.notes[qualifying[i]].title);
    std::vector<std::int32_t> order(q);
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
        const auto ua = static_cast<std::size_t>(a), ub = static_cast<std::size_t>(b);
        if (degree[ua] != degree[ub]) return degree[ua] > degree[ub];
        if (titleKeys[ua] != titleKeys[ub]) return titleKeys[ua] < titleKeys[ub];
        return input.notes[qualifying[ua]].id < input.notes[qualifying[ub]].id;
    });
    std::size_t shown = q;
    if (options.maxNodes && *options.maxNodes >= 0 && static_cast<std::size_t>(*options.maxNodes) < q) {
        shown = static_cast<std::size_t>(*options.maxNodes);
        snapshot.isCapped = true;
        // The current note stays in view: it takes the last place when the cap left it out.
        if (current && shown > 0) {
            auto at = std::find(order.begin(), order.end(), *current);
            if (at - order.begin() >= static_cast<std::ptrdiff_t>(shown)) {
                order.erase(at);
                order.insert(order.begin() + static_cast<std::ptrdiff_t>(shown) - 1, *current);
            }
        }
    }
    order.resize(shown);

    std::vector<std::int32_t> shownIndex(q, -1);
    for (std::size_t i = 0; i < shown; ++i) shownIndex[static_cast<std::size_t>(order[i])] = static_cast<std::int32_t>(i);
    std::vector<std::pair<std::int32_t, std::int32_t>> shownEdges;
    for (std::size_t e = 0; e < edges.size(); ++e) {
        const auto s = shownIndex[static_cast<std::size_t>(directed[e].first)];
        const auto t = shownIndex[static_cast<std::size_t>(directed[e].second)];
        if (s < 0 || t < 0) continue;
        shownEdges.emplace_back(s, t);
        snapshot.edges.push_back({input.notes[qualifying[static_cast<std::size_t>(directed[e].first)]].id,
                                  input.notes[qualifying[static_cast<std::size_t>(directed[e].second)]].id});
    }
    const auto clusters = QBGraphCommunities::detect(shown, shownEdges);

    snapshot.nodes.reserve(shown);
    for (std::size_t i = 0; i < shown; ++i) {
        const auto v = static_cast<std::size_t>(order[i]);
        const auto& note = input.notes[qualifying[v]];
        GraphNode node;
        node.id = note.id;
        node.title = note.title;
        node.isCurrent = current && *current == order[i];
        node.clusterID = clusters[i];
        node.depth = depth[v];
        node.degree = degree[v];
        std::set<std::string> tags(note.tags.begin(), note.tags.end());
        node.tags.assign(tags.begin(), tags.end());
        snapshot.nodes.push_back(std::move(node));
    }
    return snapshot;
}

std::optional<std::string> QBGraphSnapshotBuilder::cappedSentence(const QBGraphSnapshot& snapshot, const std::optional<std::string>& tag) {
    if (!snapshot.isCapped) return std::nullopt;
    std::string out = "Showing the " + std::to_string(snapshot.nodes.size()) + " most-linked of " + std::to_string(snapshot.totalNotes) + " notes";
    if (tag) out += " tagged " + *tag;
    return out;
}

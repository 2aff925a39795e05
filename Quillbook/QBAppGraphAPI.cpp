// The graph page's server side. Reading the snapshot's rows (through a connection of its own),
// building the snapshot (communities) and the force layout run on a thread owned by that page's
// layout, because at 10,000 notes they take seconds, and the main queue serves every other page
// and the sync consumer meanwhile. The page polls positions as the layout moves
// (a numbered frame at most every 33 ms) and pins the dot the user drags; each pin warms the
// layout up again around it.
//
// Answers are columns rather than an object per note: 10,000 notes arrive as a handful of
// arrays, the positions as one flat [x0, y0, x1, y1, …].
#include "QBCore/graph/QBForceLayoutStepper.hpp"
#include "QBCore/graph/QBGraphSnapshotBuilder.hpp"
#include "Quillbook/QBAppState.hpp"
#include "Quillbook/QBIndexSession.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

using nlohmann::json;

namespace {

// Enough for the 10,000-note collections the page is drawn for; more asks for the cap sentence.
constexpr std::int64_t kGraphPageMaxNodes = 10000;
constexpr std::int64_t kGraphPageMaxNodesLimit = 100000;
// Open graph pages at once (tabs); opening one more drops the least recently polled.
constexpr std::size_t kGraphPageLayoutsKept = 4;
constexpr auto kGraphFrameEvery = std::chrono::milliseconds(33);
// A pin warms the layout to about this temperature (the ideal edge length is 100) for this many
// steps: the neighbours follow the dragged dot, the rest of the picture hardly moves.
constexpr float kGraphPinTemperature = 40;
constexpr int kGraphPinIterations = 80;
constexpr double kGraphPositionLimit = 1e9;

// Positions to a tenth of a unit (the ideal edge is 100 units): the picture cannot show more,
// and the answer stays short.
json graphPositionsJSON(const std::vector<GraphVector>& positions) {
    json out = json::array();
    out.get_ref<json::array_t&>().reserve(positions.size() * 2);
    for (const auto& p : positions) {
        out.push_back(std::round(double(p.x) * 10) / 10);
        out.push_back(std::round(double(p.y) * 10) / 10);
    }
    return out;
}

}  // namespace

// One open graph page: its snapshot, its stepper on its own thread, and the latest frame.
class QBAppGraphLayout {
public:
    struct Pin {
        std::int64_t index;
        GraphVector position;
        bool pinned;
    };

    // Reads the index through a connection of its own to the store at `storePath`.
    QBAppGraphLayout(std::string id, std::filesystem::path storePath, QBGraphSnapshotBuilder::Options options)
        : id(std::move(id)), lastPolled_(std::chrono::steady_clock::now()) {
        thread_ = std::thread([this, storePath = std::move(storePath), options = std::move(options)] { run(storePath, options); });
    }
    ~QBAppGraphLayout() {
        stop();
        if (thread_.joinable()) thread_.join();
    }

    void stop() {
        {
            std::lock_guard lock(lock_);
            stopping_ = true;
        }
        wake_.notify_all();
    }
    bool finished() const { return finished_; }

    // The answer of a poll: the snapshot once laid out (with `graph`), the positions when a frame
    // newer than `since` exists, and the state otherwise. A layout that failed answers its error.
    json poll(bool graph, std::int64_t since) {
        std::lock_guard lock(lock_);
        lastPolled_ = std::chrono::steady_clock::now();
        if (error_) throw QBAppError(error_->first, error_->second);
        json out = {{"layout", id}, {"ready", frame_ > 0}};
        if (frame_ == 0) return out;
        out["frame"] = frame_;
        out["iteration"] = iteration_;
        out["isConverged"] = converged_;
        out["pins"] = framePins_;
        if (graph) out.update(*graph_);
        if (graph || frame_ > since) out["positions"] = positions_;
        return out;
    }

    // Returns the pin's number: frames whose "pins" reach it show the dot where it was pinned.
    // Throws 400 for an index outside the graph, 409 before the graph is known.
    std::int64_t pin(const Pin& pin) {
        std::int64_t number = 0;
        {
            std::lock_guard lock(lock_);
            if (frame_ == 0) throw QBAppError(409, "The graph is still being laid out.");
            if (pin.index < 0 || pin.index >= nodeCount_)
                throw QBAppError(400, "“index” must be from 0 to " + std::to_string(nodeCount_ - 1) + ", not " + std::to_string(pin.index) + ".");
            pins_.push_back(pin);
            number = ++pinsReceived_;
        }
        wake_.notify_all();
        return number;
    }

    std::chrono::steady_clock::time_point lastPolled() {
        std::lock_guard lock(lock_);
        return lastPolled_;
    }

    const std::string id;

private:
    void run(const std::filesystem::path& storePath, const QBGraphSnapshotBuilder::Options& options) {
        try {
            // Half a second at 170,000 links: too long for the main queue. One read transaction,
            // so the notes and the links come from the same moment.
            QBGraphSnapshotBuilder::Input input;
            {
                QBIndexContext reader(storePath);
                reader.database().prepared("BEGIN")->run();
                input = QBGraphSnapshotBuilder::read(reader);
                reader.database().prepared("COMMIT")->run();
            }
            layOut(input, options);
        } catch (const QBAppError& e) {
            std::lock_guard lock(lock_);
            error_ = {e.status, e.what()};
        } catch (const std::exception& e) {
            std::lock_guard lock(lock_);
            error_ = {500, e.what()};
        }
        finished_ = true;
    }

    void layOut(const QBGraphSnapshotBuilder::Input& input, const QBGraphSnapshotBuilder::Options& options) {
        const auto snapshot = QBGraphSnapshotBuilder::build(input, options);
        if (options.currentNoteID &&
            std::none_of(snapshot.nodes.begin(), snapshot.nodes.end(), [](const GraphNode& n) { return n.isCurrent; }))
        {
            std::string title;
            for (const auto& note : input.notes)
                if (note.id == *options.currentNoteID) title = note.title;
            throw QBAppError(404, "The note “" + title + "” is not tagged " + options.tag.value_or("") + ", so it is not in this graph.");
        }
        if (snapshot.nodes.empty() && options.tag) throw QBAppError(404, "No note is tagged " + *options.tag + ".");

        json ids = json::array(), titles = json::array(), clusters = json::array(), degrees = json::array(), depths = json::array();
        std::optional<std::size_t> current;
        std::map<QBUUID, std::int32_t> indexOf;
        for (std::size_t i = 0; i < snapshot.nodes.size(); ++i) {
            const auto& node = snapshot.nodes[i];
            ids.push_back(node.id.string());
            titles.push_back(node.title);
            clusters.push_back(node.clusterID);
            degrees.push_back(node.degree);
            depths.push_back(node.depth);
            if (node.isCurrent) current = i;
            indexOf.emplace(node.id, static_cast<std::int32_t>(i));
        }
        json edges = json::array();
        for (const auto& e : snapshot.edges) {
            auto s = indexOf.find(e.sourceID), t = indexOf.find(e.targetID);
            if (s == indexOf.end() || t == indexOf.end()) continue;
            edges.push_back(s->second);
            edges.push_back(t->second);
        }
        json graph = {{"nodes", {{"id", ids}, {"title", titles}, {"clusterID", clusters}, {"degree", degrees}, {"depth", depths}}},
                      {"edges", edges},
                      {"totalNotes", snapshot.totalNotes},
                      {"isCapped", snapshot.isCapped},
                      {"tags", snapshot.tags}};
        if (current) graph["current"] = *current;
        if (auto sentence = QBGraphSnapshotBuilder::cappedSentence(snapshot, options.tag)) graph["cappedSentence"] = *sentence;

        QBForceLayoutStepper stepper;
        stepper.start(snapshot.nodes, snapshot.edges);  // the warm-up: the first frame is no tangle
        {
            std::lock_guard lock(lock_);
            graph_ = std::make_shared<const json>(std::move(graph));
            nodeCount_ = static_cast<std::int64_t>(snapshot.nodes.size());
        }
        publish(stepper);

        auto published = std::chrono::steady_clock::now();
        for (;;) {
            std::vector<Pin> pins;
            {
                std::unique_lock lock(lock_);
                wake_.wait(lock, [&] { return stopping_ || !pins_.empty() || !stepper.isConverged(); });
                if (stopping_) return;
                pins.swap(pins_);
                pinsTaken_ = pinsReceived_;
            }
            if (!pins.empty()) {
                for (const auto& p : pins) stepper.setPosition(p.index, {p.position.x - offset_.x, p.position.y - offset_.y}, p.pinned);
                const float n = static_cast<float>(stepper.n());
                stepper.reheat(kGraphPinTemperature / (100 * std::sqrt(n)), kGraphPinIterations, false);
            }
            // The stepper recentres the graph when it settles, which would make the picture jump
            // under a dot the user just dropped. Pinned dots never move in a step, so how far the
            // first one moved is the recentring: the page's positions carry it back.
            const auto& pinned = stepper.pinned();
            const auto anchor = std::find(pinned.begin(), pinned.end(), true);
            const std::size_t a = static_cast<std::size_t>(anchor - pinned.begin());
            const GraphVector before = anchor == pinned.end() ? GraphVector{} : stepper.positions()[a];
            const bool more = stepper.step();
            if (!more && anchor != pinned.end()) {
                offset_.x += before.x - stepper.positions()[a].x;
                offset_.y += before.y - stepper.positions()[a].y;
            }
            const auto now = std::chrono::steady_clock::now();
            if (!more || !pins.empty() || now - published >= kGraphFrameEvery) {
                publish(stepper);
                published = now;
            }
        }
    }

    void publish(const QBForceLayoutStepper& stepper) {
        std::vector<GraphVector> shown = stepper.positions();
        for (auto& p : shown) p = {p.x + offset_.x, p.y + offset_.y};
        json positions = graphPositionsJSON(shown);
        std::lock_guard lock(lock_);
        positions_ = std::move(positions);
        iteration_ = stepper.iteration();
        converged_ = stepper.isConverged();
        framePins_ = pinsTaken_;
        ++frame_;
    }

    std::mutex lock_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::atomic<bool> finished_{false};
    std::optional<std::pair<int, std::string>> error_;
    std::shared_ptr<const json> graph_;
    std::int64_t nodeCount_ = 0;
    json positions_;
    std::int64_t frame_ = 0;  // 0: not laid out yet
    int iteration_ = 0;
    bool converged_ = false;
    std::vector<Pin> pins_;
    GraphVector offset_;  // from the stepper's positions to the page's (worker thread only)
    std::int64_t pinsReceived_ = 0;
    std::int64_t pinsTaken_ = 0;  // by the worker, applied before its next step
    std::int64_t framePins_ = 0;  // pins the latest frame shows
    std::chrono::steady_clock::time_point lastPolled_;
    std::thread thread_;
};

// The open graph pages' layouts (main queue only). A dropped layout is told to stop and joined
// once its thread has finished, so the main queue never waits for a step.
class QBAppGraphLayouts {
public:
    ~QBAppGraphLayouts() {
        for (auto& [id, layout] : open_) layout->stop();
        for (auto& layout : retired_) layout->stop();
    }

    QBAppGraphLayout& open(const std::filesystem::path& storePath, QBGraphSnapshotBuilder::Options options) {
        reap();
        while (open_.size() >= kGraphPageLayoutsKept) {
            auto oldest = std::min_element(open_.begin(), open_.end(),
                                           [](auto& a, auto& b) { return a.second->lastPolled() < b.second->lastPolled(); });
            drop(oldest->first);
        }
        auto id = QBAppRandomHex(12);
        auto layout = std::make_unique<QBAppGraphLayout>(id, storePath, std::move(options));
        return *open_.emplace(id, std::move(layout)).first->second;
    }

    QBAppGraphLayout& find(const std::string& id) {
        auto it = open_.find(id);
        if (it == open_.end()) throw QBAppError(404, "No graph layout has the id “" + id + "”; reload the graph.");
        return *it->second;
    }

    void drop(const std::string& id) {
        auto it = open_.find(id);
        if (it == open_.end()) throw QBAppError(404, "No graph layout has the id “" + id + "”.");
        it->second->stop();
        retired_.push_back(std::move(it->second));
        open_.erase(it);
        reap();
    }

private:
    void reap() {
        std::erase_if(retired_, [](const std::unique_ptr<QBAppGraphLayout>& l) { return l->finished(); });
    }

    std::map<std::string, std::unique_ptr<QBAppGraphLayout>> open_;
    std::vector<std::unique_ptr<QBAppGraphLayout>> retired_;
};

QBAppResponse QBAppAPI::openGraph(const QBAppRequest& r) {
    QBGraphSnapshotBuilder::Options options;
    if (auto tag = QBAppQueryParam(r, "tag")) {
        if (tag->front() == '#') tag->erase(0, 1);
        if (tag->empty()) throw QBAppError(400, "“tag” needs a tag name.");
        options.tag = *tag;
    }
    if (auto id = QBAppQueryParam(r, "note")) options.currentNoteID = noteNamed(*id).id;
    options.maxNodes = QBAppNumberParam(r, "maxNodes", kGraphPageMaxNodes, 1, kGraphPageMaxNodesLimit);
    if (!graphLayouts_) graphLayouts_ = std::make_shared<QBAppGraphLayouts>();
    auto& layout = graphLayouts_->open(index_.context().database().path(), std::move(options));
    return {202, json{{"layout", layout.id}}};
}

QBAppResponse QBAppAPI::graphLayout(const QBAppRequest& r) {
    if (!graphLayouts_) graphLayouts_ = std::make_shared<QBAppGraphLayouts>();
    return {200, graphLayouts_->find(r.args.at(0)).poll(true, 0)};
}

QBAppResponse QBAppAPI::graphPositions(const QBAppRequest& r) {
    if (!graphLayouts_) graphLayouts_ = std::make_shared<QBAppGraphLayouts>();
    const auto since = QBAppNumberParam(r, "since", 0, 0, std::numeric_limits<std::int64_t>::max());
    return {200, graphLayouts_->find(r.args.at(0)).poll(false, since)};
}

QBAppResponse QBAppAPI::pinGraphNode(const QBAppRequest& r) {
    if (!graphLayouts_) graphLayouts_ = std::make_shared<QBAppGraphLayouts>();
    auto& layout = graphLayouts_->find(r.args.at(0));
    const json body = QBAppParseBody(r.body);
    const auto index = body.find("index");
    const auto position = body.find("position");
    if (index == body.end() || !index->is_number_integer()) throw QBAppError(400, "“index” must be a whole number.");
    if (position == body.end() || !position->is_array() || position->size() != 2 || !(*position)[0].is_number() ||
        !(*position)[1].is_number())
        throw QBAppError(400, "“position” must be two numbers, [x, y].");
    const auto pinned = body.find("pinned");
    if (pinned != body.end() && !pinned->is_boolean()) throw QBAppError(400, "“pinned” must be true or false.");
    const double x = (*position)[0].get<double>(), y = (*position)[1].get<double>();
    // Checked as doubles: a value beyond float's range has no float to become.
    if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > kGraphPositionLimit || std::fabs(y) > kGraphPositionLimit)
        throw QBAppError(400, "“position” must be two finite numbers within ±1e9.");
    const auto number =
        layout.pin({index->get<std::int64_t>(), {static_cast<float>(x), static_cast<float>(y)}, pinned == body.end() ? true : pinned->get<bool>()});
    return {200, json{{"layout", layout.id}, {"pin", number}}};
}

QBAppResponse QBAppAPI::closeGraph(const QBAppRequest& r) {
    if (graphLayouts_) graphLayouts_->drop(r.args.at(0));
    else throw QBAppError(404, "No graph layout has the id “" + r.args.at(0) + "”.");
    return {204, std::nullopt};
}

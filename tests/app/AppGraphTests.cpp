// The graph page's server side over the fixture collection (Ideas links to Plan; Outline stands
// alone): the layout answers in columns, pins move a dot for good, and bad requests are refused
// with a message naming the value.
#include "AppTestSupport.hpp"

#include <chrono>
#include <cmath>
#include <thread>

namespace {

using nlohmann::json;

class AppGraphTest : public AppServerTest {
protected:
    // Opens a layout and polls until it is laid out (or answers an error).
    json openLayout(const std::string& query, int pollStatus = 200) {
        const json opened = getJSON("/api/graph" + query, 202);
        layout = opened.value("layout", "");
        EXPECT_FALSE(layout.empty());
        return pollUntil([](const json& j) { return j.value("ready", false); }, "/api/graph/layouts/" + layout, pollStatus);
    }
    json pollUntil(const std::function<bool(const json&)>& done, const std::string& path, int status = 200) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            auto res = client->Get(path.c_str(), withCookie());
            if (!res) return nullptr;
            if (res->status != 200 || done(json::parse(res->body)) || std::chrono::steady_clock::now() > deadline) {
                EXPECT_EQ(res->status, status) << path << ": " << res->body;
                return json::parse(res->body);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    static std::size_t indexOf(const json& graph, const std::string& id) {
        const auto& ids = graph["nodes"]["id"];
        for (std::size_t i = 0; i < ids.size(); ++i)
            if (ids[i] == id) return i;
        ADD_FAILURE() << id << " is not in the graph";
        return 0;
    }
    static std::pair<double, double> at(const json& answer, std::size_t i) {
        return {answer["positions"][2 * i].get<double>(), answer["positions"][2 * i + 1].get<double>()};
    }

    std::string layout;
};

TEST_F(AppGraphTest, LaysOutTheNotesAndAnswersInColumns) {
    const json graph = openLayout("?note=" + std::string(kIdeasID));
    ASSERT_EQ(graph["nodes"]["id"].size(), 3u);
    EXPECT_EQ(graph["nodes"]["title"].size(), 3u);
    EXPECT_EQ(graph["positions"].size(), 6u);
    EXPECT_EQ(graph["totalNotes"], 3);
    EXPECT_EQ(graph["isCapped"], false);
    EXPECT_FALSE(graph.contains("cappedSentence"));
    const auto plan = indexOf(graph, kPlanID), ideas = indexOf(graph, kIdeasID), outline = indexOf(graph, kOutlineID);
    EXPECT_EQ(graph["current"], ideas);
    // The one link, as a pair of node indices; degree and depth from the current note follow it.
    const auto& edges = graph["edges"];
    ASSERT_EQ(edges.size(), 2u);
    EXPECT_EQ((std::set<std::size_t>{edges[0].get<std::size_t>(), edges[1].get<std::size_t>()}), (std::set<std::size_t>{plan, ideas}));
    EXPECT_EQ(graph["nodes"]["degree"][outline], 0);
    EXPECT_EQ(graph["nodes"]["depth"][plan], 1);
    EXPECT_EQ(graph["nodes"]["depth"][outline], -1);

    // Positions move until the layout settles; a poll with the latest frame then carries none.
    const json settled = pollUntil([](const json& j) { return j.value("isConverged", false); },
                                   "/api/graph/layouts/" + layout + "/positions?since=0");
    ASSERT_EQ(settled["positions"].size(), 6u);
    const json same = getJSON("/api/graph/layouts/" + layout + "/positions?since=" + std::to_string(settled["frame"].get<int>()));
    EXPECT_FALSE(same.contains("positions"));
    EXPECT_EQ(same["frame"], settled["frame"]);
}

TEST_F(AppGraphTest, ACapOrATagNarrowsTheGraphAndSaysSo) {
    const json capped = openLayout("?maxNodes=2");
    EXPECT_EQ(capped["nodes"]["id"].size(), 2u);
    EXPECT_EQ(capped["cappedSentence"], "Showing the 2 most-linked of 3 notes");
    const json tagged = openLayout("?tag=%23work");
    ASSERT_EQ(tagged["nodes"]["id"].size(), 1u);
    EXPECT_EQ(tagged["nodes"]["id"][0], kPlanID);
}

TEST_F(AppGraphTest, APinnedDotStaysWhereItWasDropped) {
    const json graph = openLayout("");
    const auto plan = indexOf(graph, kPlanID), outline = indexOf(graph, kOutlineID);
    pollUntil([](const json& j) { return j.value("isConverged", false); }, "/api/graph/layouts/" + layout + "/positions?since=0");
    const json pinned = postJSON("/api/graph/layouts/" + layout + "/pin", {{"index", plan}, {"position", {5000, 5000}}, {"pinned", true}});
    ASSERT_EQ(pinned["pin"], 1);
    // Frames say which pins they show: a settled frame from before the pin does not count.
    const json after = pollUntil([](const json& j) { return j.value("isConverged", false) && j.value("pins", 0) >= 1; },
                                 "/api/graph/layouts/" + layout + "/positions?since=0");
    ASSERT_EQ(after["pins"], 1) << after.dump();
    // Exactly where it was dropped (the settling recentres, and the page's positions carry that
    // back), however hard its neighbour pulls; the rest moved on around it.
    const auto [px, py] = at(after, plan);
    const auto [ox, oy] = at(after, outline);
    EXPECT_NEAR(px, 5000, 0.1) << after.dump();
    EXPECT_NEAR(py, 5000, 0.1) << after.dump();
    EXPECT_GT(std::hypot(px - ox, py - oy), 3000) << after.dump();
}

TEST_F(AppGraphTest, RefusesBadRequestsNamingTheValue) {
    struct Case {
        std::string method, path;
        json body;
        int status;
        std::string message;  // a part of the error
    };
    const json graph = openLayout("");
    const std::string base = "/api/graph/layouts/" + layout;
    const std::vector<Case> cases{
        {"GET", "/api/graph?maxNodes=0", nullptr, 400, "“maxNodes” must be a whole number from 1"},
        {"GET", "/api/graph?maxNodes=12abc", nullptr, 400, "not “12abc”"},
        {"GET", "/api/graph?tag=%23", nullptr, 400, "“tag” needs a tag name"},
        {"GET", "/api/graph?note=44444444-4444-4444-8444-444444444444", nullptr, 404, "No note has the id"},
        {"GET", "/api/graph/layouts/nosuchlayout", nullptr, 404, "No graph layout has the id “nosuchlayout”"},
        {"POST", base + "/pin", {{"index", 3}, {"position", {1, 2}}}, 400, "“index” must be from 0 to 2, not 3"},
        {"POST", base + "/pin", {{"index", -1}, {"position", {1, 2}}}, 400, "not -1"},
        {"POST", base + "/pin", {{"index", "0"}, {"position", {1, 2}}}, 400, "“index” must be a whole number"},
        {"POST", base + "/pin", {{"index", 0}, {"position", {1}}}, 400, "“position” must be two numbers"},
        {"POST", base + "/pin", {{"index", 0}, {"position", {"a", 2}}}, 400, "“position” must be two numbers"},
        {"POST", base + "/pin", {{"index", 0}, {"position", {1e300, 2}}}, 400, "“position” must be two finite numbers"},
        {"POST", base + "/pin", {{"index", 0}, {"position", {1, 2}}, {"pinned", "yes"}}, 400, "“pinned” must be true or false"},
        {"POST", "/api/graph/layouts/nosuchlayout/pin", {{"index", 0}, {"position", {1, 2}}}, 404, "No graph layout"},
    };
    for (const auto& c : cases) {
        auto res = c.method == "GET" ? client->Get(c.path.c_str(), withCookie())
                                     : client->Post(c.path.c_str(), withCookie(), c.body.dump(), "application/json");
        ASSERT_TRUE(res) << c.path;
        EXPECT_EQ(res->status, c.status) << c.path << " " << c.body.dump() << ": " << res->body;
        EXPECT_NE(json::parse(res->body).value("error", "").find(c.message), std::string::npos) << c.path << ": " << res->body;
    }
    // Refusals found while building answer when the page polls.
    const json untagged = openLayout("?tag=nothing", 404);
    EXPECT_EQ(untagged["error"], "No note is tagged nothing.");
    const json elsewhere = openLayout("?tag=work&note=" + std::string(kIdeasID), 404);
    EXPECT_EQ(elsewhere["error"], "The note “Ideas” is not tagged work, so it is not in this graph.");
}

TEST_F(AppGraphTest, AClosedLayoutIsGone) {
    openLayout("");
    auto res = client->Delete(("/api/graph/layouts/" + layout).c_str(), withCookie());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 204);
    getJSON("/api/graph/layouts/" + layout, 404);
}

}  // namespace

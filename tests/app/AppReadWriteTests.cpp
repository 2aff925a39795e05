// The app's reads and writes over the fixture collection: the shapes the page relies on, the
// filters, and writes that go through the note writers (new files never overwrite, the trash
// keeps the note, a task ticked in its file).
#include "AppTestSupport.hpp"

#include "QBCore/platform/QBClock.hpp"

#include <regex>
#include <set>
#include <thread>

namespace {

using nlohmann::json;

std::vector<std::string> titlesOf(const json& notes) {
    std::vector<std::string> out;
    for (const auto& n : notes) out.push_back(n["title"]);
    return out;
}

TEST_F(AppServerTest, ListsNotesSortedAndPaged) {
    struct Case {
        std::string query;
        std::vector<std::string> titles;
        std::size_t total;
    };
    const std::vector<Case> cases{
        {"sort=title", {"Ideas", "Outline", "Plan"}, 3},
        {"sort=title&limit=1&offset=1", {"Outline"}, 3},
        {"sort=title&offset=5", {}, 3},
        {"tag=work", {"Plan"}, 1},  // the tag and the tags below it
        {"tag=nothing", {}, 0},
    };
    for (const auto& c : cases) {
        const json out = getJSON("/api/notes?" + c.query);
        EXPECT_EQ(titlesOf(out["notes"]), c.titles) << c.query;
        EXPECT_EQ(out["total"], c.total) << c.query;
    }
    const json plan = getJSON("/api/notes?sort=title&limit=1&offset=2")["notes"][0];
    EXPECT_EQ(plan["id"], kPlanID);
    EXPECT_EQ(plan["path"], "Plan.md");
    EXPECT_EQ(plan["activeTaskCount"], 1);
    EXPECT_TRUE(plan.contains("modifiedDate"));
}

TEST_F(AppServerTest, SearchMarksHitsAndEscapesTheRest) {
    const json results = getJSON("/api/search?q=apples")["results"];
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0]["id"], kIdeasID);
    EXPECT_EQ(results[0]["path"], "Ideas.md");
    const std::string snippet = results[0]["snippet"];
    EXPECT_NE(snippet.find("<mark>apples</mark> &amp; &lt;pears&gt;"), std::string::npos) << snippet;
    EXPECT_EQ(snippet.find("<pears>"), std::string::npos) << snippet;
    EXPECT_TRUE(getJSON("/api/search?q=zebra")["results"].empty());
    EXPECT_TRUE(getJSON("/api/search")["results"].empty());
}

// What a person has typed after one or two keys: every word that begins so counts, in the title
// or the text, the title weighing more; the limit keeps the best.
TEST_F(AppServerTest, SearchFindsShortPrefixesBestFirst) {
    struct Case {
        std::string q;
        std::vector<std::string> ids;  // in rank order; empty: nothing found
    };
    for (const auto& c : std::vector<Case>{{"o", {kOutlineID}},                      // the title and "oat", "office"
                                           {"pe", {kIdeasID}},                       // "pears"
                                           {"pl", {kPlanID, kIdeasID}},              // Plan's title beats a link to it
                                           {"p&limit=1", {kPlanID}},                 // three match, the best is kept
                                           {"gr", {kOutlineID}},                     // "Groceries", a heading
                                           {"z", {}}}) {
        const json results = getJSON("/api/search?q=" + c.q)["results"];
        std::vector<std::string> ids;
        for (const auto& hit : results) ids.push_back(hit["id"]);
        EXPECT_EQ(ids, c.ids) << c.q;
    }
    const json all = getJSON("/api/search?q=p")["results"];
    ASSERT_EQ(all.size(), 3u);  // "plan", "pears", "post"
    EXPECT_EQ(all[0]["id"], kPlanID);
}

// The server's own share of an answer, so a benchmark can tell it from the HTTP hop: answers and
// refusals of the API alike.
TEST_F(AppServerTest, ApiAnswersCarryTheServersOwnTime) {
    for (const auto& path : {std::string("/api/notes"), std::string("/api/search?q=pl"), std::string("/api/notes/") + kPlanID,
                             std::string("/api/notes/44444444-4444-4444-8444-444444444444")}) {
        auto res = client->Get(path.c_str(), withCookie());
        ASSERT_TRUE(res) << path;
        const std::string timing = res->get_header_value("Server-Timing");
        EXPECT_TRUE(std::regex_match(timing, std::regex(R"(app;dur=\d+\.\d{3})"))) << path << ": " << timing;
    }
}

TEST_F(AppServerTest, TagsAreATreeWithSubtreeCounts) {
    const json tags = getJSON("/api/tags")["tags"];
    std::map<std::string, json> byName;
    for (const auto& t : tags) byName[t["name"]] = t;
    ASSERT_TRUE(byName.count("work") && byName.count("home"));
    EXPECT_EQ(byName["home"]["count"], 1);
    EXPECT_EQ(byName["work"]["path"], "work");
    EXPECT_EQ(byName["work"]["count"], 1);
    ASSERT_EQ(byName["work"]["children"].size(), 1u);
    EXPECT_EQ(byName["work"]["children"][0]["name"], "projects");
    EXPECT_EQ(byName["work"]["children"][0]["path"], "work/projects");
}

// The tag tree is kept between requests; a tag another program writes still shows once the
// index has it.
TEST_F(AppServerTest, TagsFollowAnOutsideWrite) {
    auto hasFresh = [&] {
        const json tags = getJSON("/api/tags")["tags"];
        for (const auto& t : tags)
            if (t["name"] == "fresh") return true;
        return false;
    };
    ASSERT_FALSE(hasFresh());
    dir.write("Fresh.md", noteFile("5F1B0C2E-7A44-4E0B-9C1D-2B3A4C5D6E7F", "# Fresh\na new tag #fresh\n"));
    bool seen = false;
    for (int i = 0; i < 200 && !(seen = hasFresh()); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(seen) << "the tag tree still lacks #fresh after 10 s";
}

TEST_F(AppServerTest, TasksFilterAndNameTheirNote) {
    struct Case {
        std::string filter;
        std::set<std::string> texts;
    };
    for (const auto& c : std::vector<Case>{{"open", {"call Bob", "post office"}}, {"done", {"finished"}}}) {
        const json tasks = getJSON("/api/tasks?filter=" + c.filter)["tasks"];
        std::set<std::string> texts;
        for (const auto& t : tasks) {
            texts.insert(t["text"]);
            EXPECT_TRUE(t.contains("noteID") && t.contains("noteTitle")) << t;
        }
        EXPECT_EQ(texts, c.texts) << c.filter;
    }
    getJSON("/api/tasks?filter=someday", 400);
}

TEST_F(AppServerTest, OneNoteWithItsTextAndLinks) {
    const json ideas = getJSON(std::string("/api/notes/") + kIdeasID);
    EXPECT_EQ(ideas["note"]["title"], "Ideas");
    EXPECT_EQ(ideas["text"], dir.read("Ideas.md"));
    ASSERT_EQ(ideas["outgoing"].size(), 1u);
    EXPECT_EQ(ideas["outgoing"][0]["id"], kPlanID);
    EXPECT_EQ(ideas["unresolved"], json::array({"Nowhere"}));
    EXPECT_TRUE(ideas["properties"].is_object());
    // The note page's form leaves out only the text, which its editing session carries.
    json expected = ideas;
    expected.erase("text");
    EXPECT_EQ(getJSON(std::string("/api/notes/") + kIdeasID + "?text=0"), expected);

    const json plan = getJSON(std::string("/api/notes/") + kPlanID);
    ASSERT_EQ(plan["backlinks"].size(), 1u);
    EXPECT_EQ(plan["backlinks"][0]["id"], kIdeasID);
    EXPECT_NE(plan["backlinks"][0]["snippet"].get<std::string>().find("[[Plan]]"), std::string::npos);
}

TEST_F(AppServerTest, TitlesCompleteAndLinksResolve) {
    EXPECT_EQ(getJSON("/api/titles?prefix=pl")["titles"], json::array({{{"id", kPlanID}, {"title", "Plan"}}}));
    EXPECT_EQ(getJSON("/api/titles?limit=2")["titles"].size(), 2u);
    EXPECT_EQ(getJSON("/api/resolve?title=plan")["id"], kPlanID);
    getJSON("/api/resolve?title=Nowhere", 404);
}

TEST_F(AppServerTest, OverviewIsTheCommandsSummary) {
    const json overview = getJSON("/api/overview");
    EXPECT_EQ(overview["notes"], 3);
    EXPECT_EQ(overview["tasks"], 3);
    EXPECT_TRUE(overview.contains("collection"));
}

TEST_F(AppServerTest, NewNotesNeverOverwrite) {
    const json first = postJSON("/api/notes", {{"title", "Plan"}}, 201);
    EXPECT_EQ(first["note"]["title"].get<std::string>().rfind("Plan", 0), 0u);
    EXPECT_NE(first["note"]["path"], "Plan.md");
    EXPECT_EQ(bodyOf(dir.read("Plan.md")), "# Plan\nthe project plan #work/projects\n- [ ] call Bob\n");
    // It is in the index at once: listed and readable.
    EXPECT_EQ(getJSON("/api/notes")["total"], 4);
    getJSON("/api/notes/" + first["note"]["id"].get<std::string>());
    postJSON("/api/notes", {{"name", "x"}}, 400);
}

TEST_F(AppServerTest, TrashKeepsTheNoteOutOfTheLists) {
    auto res = client->Delete((std::string("/api/notes/") + kPlanID).c_str(), withCookie());
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << res->body;
    EXPECT_EQ(json::parse(res->body)["trashed"], ".trash/Plan.md");
    EXPECT_FALSE(std::filesystem::exists(dir / "Plan.md"));
    EXPECT_TRUE(std::filesystem::exists(dir / ".trash/Plan.md"));
    getJSON(std::string("/api/notes/") + kPlanID, 404);
    EXPECT_EQ(getJSON("/api/notes")["total"], 2);
}

TEST_F(AppServerTest, TaskStatusIsWrittenIntoItsLine) {
    QBScopedClock clock(QBInstant(std::chrono::sys_days{std::chrono::year{2024} / 5 / 2}), "UTC");
    const json tasks = getJSON("/api/tasks?filter=open")["tasks"];
    std::string id;
    for (const auto& t : tasks)
        if (t["text"] == "call Bob") id = t["id"];
    ASSERT_FALSE(id.empty());
    const json done = postJSON("/api/tasks/" + id + "/status", {{"status", "done"}});
    EXPECT_EQ(done["task"]["isComplete"], true);
    EXPECT_EQ(done["task"]["noteID"], kPlanID);
    EXPECT_EQ(bodyOf(dir.read("Plan.md")), "# Plan\nthe project plan #work/projects\n- [x] call Bob done:2024-05-02\n");

    postJSON("/api/tasks/" + id + "/status", {{"status", "finished"}}, 400);
    postJSON("/api/tasks/55555555-5555-4555-8555-555555555555/status", {{"status", "done"}}, 404);
}

}  // namespace

namespace {

TEST_F(AppServerTest, ConflictCopiesListCompareAndResolve) {
    const std::string copyName = "Plan.sync-conflict-20240102-153045-ABCDEF1.md";
    dir.write(copyName, noteFile(kPlanID, "# Plan\nthe project plan #work/projects\n- [ ] call Alice\n"));
    const nlohmann::json list = getJSON("/api/conflicts")["conflicts"];
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["note"]["id"], kPlanID);
    EXPECT_EQ(list[0]["note"]["path"], "Plan.md");
    EXPECT_EQ(list[0]["copyPath"], copyName);
    EXPECT_EQ(list[0]["device"], "ABCDEF1");
    const std::string id = list[0]["id"];

    const nlohmann::json shown = getJSON("/api/conflicts/" + id);
    EXPECT_EQ(shown["mine"], "# Plan\nthe project plan #work/projects\n- [ ] call Bob\n");
    EXPECT_EQ(shown["theirs"], "# Plan\nthe project plan #work/projects\n- [ ] call Alice\n");
    ASSERT_EQ(shown["diff"].size(), 3u);
    EXPECT_EQ(shown["diff"][2]["kind"], "changed");
    EXPECT_EQ(shown["diff"][2]["mine"], "- [ ] call Bob");
    EXPECT_EQ(shown["diff"][2]["theirs"], "- [ ] call Alice");
    EXPECT_FALSE(shown["diff"][2]["words"].empty());

    postJSON("/api/conflicts/" + id + "/resolve", {{"take", "sideways"}}, 400);
    postJSON("/api/conflicts/" + id + "/resolve", {{"take", "theirs"}});
    EXPECT_EQ(bodyOf(dir.read("Plan.md")), "# Plan\nthe project plan #work/projects\n- [ ] call Alice\n");
    EXPECT_FALSE(std::filesystem::exists(dir / copyName));
    EXPECT_TRUE(getJSON("/api/conflicts")["conflicts"].empty());
    getJSON("/api/conflicts/" + id, 404);
}

}  // namespace

// The app's queries, views, property edits and task edits: what the server refuses (and says why),
// and that what it accepts lands in the files through the core's writers.
#include "AppTestSupport.hpp"

#include "QBCore/platform/QBClock.hpp"

#include <filesystem>

namespace {

using nlohmann::json;

class AppQueriesViewsTest : public AppServerTest {
protected:
    json putJSON(const std::string& path, const json& body, int status = 200) {
        auto res = client->Put(path.c_str(), withCookie(), body.dump(), "application/json");
        EXPECT_TRUE(res) << path;
        if (!res) return nullptr;
        EXPECT_EQ(res->status, status) << path << ": " << res->body;
        return res->body.empty() ? json() : json::parse(res->body);
    }
    int deleteStatus(const std::string& path) {
        auto res = client->Delete(path.c_str(), withCookie());
        return res ? res->status : -1;
    }
    std::string taskID(const std::string& text) {
        const json tasks = getJSON("/api/tasks?filter=open")["tasks"];
        for (const auto& t : tasks)
            if (t["text"] == text) return t["id"];
        ADD_FAILURE() << "no task " << text;
        return "";
    }
};

TEST_F(AppQueriesViewsTest, QueriesAreRefusedWithoutAValueThenSavedRunAndDeleted) {
    // The built-ins are seeded and listed first, with their symbols.
    const json listed = getJSON("/api/queries")["queries"];
    ASSERT_GE(listed.size(), 3u);
    EXPECT_EQ(listed[0]["name"], "Overdue");
    EXPECT_EQ(listed[0]["symbol"], "exclamationmark.circle");
    EXPECT_EQ(listed[0]["builtIn"], true);

    const json refused = postJSON("/api/queries", {{"name", "Work"}, {"combiner", "all"}, {"rules", {{{"field", "tag"}, {"op", "isUnder"}, {"value", ""}}}}}, 422);
    EXPECT_EQ(refused["title"], "Cannot Save Query");
    EXPECT_EQ(refused["error"], "Add at least one rule with a value before saving.");
    EXPECT_FALSE(std::filesystem::exists(dir / ".queries" / "x")) << "nothing written";

    const json saved = postJSON("/api/queries", {{"name", "Work"}, {"combiner", "all"}, {"rules", {{{"field", "tag"}, {"op", "isUnder"}, {"value", "work"}}}}});
    const std::string id = saved["query"]["id"];
    EXPECT_TRUE(std::filesystem::exists(dir / ".queries" / (id + ".json")));
    const json results = getJSON("/api/queries/" + id + "/run");
    ASSERT_EQ(results["notes"].size(), 1u);
    EXPECT_EQ(results["notes"][0]["id"], kPlanID);
    EXPECT_TRUE(results["tasks"].empty()) << "a query without task rules lists notes only";

    // A built-in keeps its rules whatever is sent; only the name changes.
    json overdue = listed[0];
    overdue["name"] = "Late";
    overdue["rules"] = {{{"field", "tag"}, {"op", "is"}, {"value", "home"}}};
    const json renamed = postJSON("/api/queries", overdue)["query"];
    EXPECT_EQ(renamed["name"], "Late");
    EXPECT_EQ(renamed["rules"][0]["field"], "taskDueDate");

    EXPECT_EQ(deleteStatus("/api/queries/" + id), 204);
    EXPECT_EQ(deleteStatus("/api/queries/" + id), 404);
    getJSON("/api/queries/" + id + "/run", 404);
}

TEST_F(AppQueriesViewsTest, TaskRulesListTheMatchingTasksOfEachNote) {
    QBScopedClock clock(QBInstant(std::chrono::sys_days{std::chrono::year{2024} / 5 / 2}), "UTC");
    const json results = postJSON("/api/queries/run", {{"name", ""}, {"combiner", "all"}, {"rules", json::array()},
                                                      {"taskGroup", {{"rules", {{{"field", "taskCompletion"}, {"op", "isFalse"}, {"value", ""}}}}}}});
    std::set<std::string> texts;
    for (const auto& t : results["tasks"]) texts.insert(t["text"].get<std::string>());
    EXPECT_EQ(texts, (std::set<std::string>{"call Bob", "post office"})) << "the done task of Ideas is not listed";
    EXPECT_EQ(results["total"], 2);
}

TEST_F(AppQueriesViewsTest, PropertyCellsAreCheckedAgainstTheSchemaBeforeTheNoteIsWritten) {
    postJSON("/api/properties", {{"name", "points"}, {"type", "number"}, {"options", json::array()}, {"minValue", 0}, {"maxValue", 10}}, 201);
    postJSON("/api/properties", {{"name", "stage"}, {"type", "singleSelect"}, {"options", {"draft", "final"}}, {"isRequired", true}}, 201);
    const std::string path = std::string("/api/notes/") + kPlanID + "/properties";
    struct Case {
        std::string name, value;
        int status;
        std::string saved;  // the front matter line afterwards, or the error's beginning
    };
    const std::vector<Case> cases{
        {"points", "7", 200, "points: 7\n"},
        {"points", "42", 422, "Property 'points' cannot be '42'"},
        {"points", "seven", 422, "Property 'points' cannot be 'seven'"},
        {"stage", "FINAL", 200, "stage: final\n"},  // the option's own spelling
        {"stage", "", 422, "Property 'stage' is required"},
        {"stage", "published", 422, "Property 'stage' cannot be 'published'"},
        {"qb-tasks", "x", 422, ""},
        {"id", "x", 422, ""},
    };
    for (const auto& c : cases) {
        const std::string before = dir.read("Plan.md");
        const json out = putJSON(path, {{"name", c.name}, {"value", c.value}}, c.status);
        if (c.status == 200) {
            EXPECT_NE(dir.read("Plan.md").find(c.saved), std::string::npos) << c.name << "=" << c.value << ":\n" << dir.read("Plan.md");
            EXPECT_EQ(bodyOf(dir.read("Plan.md")), bodyOf(before)) << "the body changed";
        } else {
            EXPECT_EQ(dir.read("Plan.md"), before) << c.name << "=" << c.value << " reached the file";
            EXPECT_EQ(out["error"].get<std::string>().rfind(c.saved, 0), 0u) << out["error"];
        }
    }
    putJSON("/api/notes/55555555-5555-4555-8555-555555555555/properties", {{"name", "points"}, {"value", "1"}}, 404);
}

TEST_F(AppQueriesViewsTest, SchemaRefusalsCarryTheStoresMessage) {
    const json listed = getJSON("/api/properties")["properties"];
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(listed[0]["name"], "manuscript-role");
    EXPECT_EQ(listed[0]["isBuiltIn"], true);
    const json reserved = postJSON("/api/properties", {{"name", "Title"}, {"type", "text"}, {"options", json::array()}}, 422);
    EXPECT_EQ(reserved["error"], "'Title' is a reserved system property and cannot be used.");
    postJSON("/api/properties", {{"name", "Status"}, {"type", "text"}, {"options", json::array()}}, 201);
    const json taken = postJSON("/api/properties", {{"name", "status"}, {"type", "text"}, {"options", json::array()}}, 422);
    EXPECT_EQ(taken["error"], "A property named 'status' already exists.");
    auto res = client->Delete((std::string("/api/properties/") + listed[0]["id"].get<std::string>()).c_str(), withCookie());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 422);
    EXPECT_EQ(json::parse(res->body)["error"], "Built-in property 'manuscript-role' cannot be modified or deleted.");
}

TEST_F(AppQueriesViewsTest, TaskDuePriorityAndCommentsEditTheLine) {
    const std::string id = taskID("call Bob");
    struct Case {
        std::string route;
        json body;
        int status;
        std::string line;  // Plan's task line (and what follows) afterwards
    };
    const std::vector<Case> cases{
        {"due", {{"due", "2024-05-07"}}, 200, "- [ ] call Bob due:2024-05-07\n"},
        {"due", {{"due", "2024-13-40"}}, 400, "- [ ] call Bob due:2024-05-07\n"},
        {"priority", {{"priority", 3}}, 200, "- [ ] call Bob due:2024-05-07 priority:high\n"},
        {"priority", {{"priority", 5}}, 400, "- [ ] call Bob due:2024-05-07 priority:high\n"},
        {"comment", {{"text", "ring twice"}}, 200, "priority:high\n> ring twice\n"},
        {"comment", {{"text", "two\nlines"}}, 400, "> ring twice\n"},
        {"due", {{"due", nullptr}}, 200, "- [ ] call Bob priority:high\n> ring twice\n"},
        {"priority", {{"priority", 0}}, 200, "- [ ] call Bob\n> ring twice\n"},
    };
    for (const auto& c : cases) {
        postJSON("/api/tasks/" + id + "/" + c.route, c.body, c.status);
        EXPECT_NE(dir.read("Plan.md").find(c.line), std::string::npos) << c.route << " " << c.body.dump() << ":\n" << dir.read("Plan.md");
    }
    postJSON("/api/tasks/55555555-5555-4555-8555-555555555555/due", {{"due", "2024-05-07"}}, 404);
}

TEST_F(AppQueriesViewsTest, ViewsRunGroupedWithTotalsAndRefuseANameless) {
    postJSON("/api/views", {{"name", " "}, {"filterCombiner", "all"}, {"filterRules", json::array()}, {"propertyFilterRules", json::array()},
                            {"columns", json::array()}, {"sortAscending", true}}, 422);
    const json view = postJSON("/api/views", {{"name", "Tasks"}, {"filterCombiner", "all"}, {"filterRules", json::array()},
                                              {"propertyFilterRules", json::array()},
                                              {"columns", {{{"id", "7A000000-0000-4000-8000-0000000000C1"}, {"kind", {{"builtIn", {{"_0", "title"}}}}}},
                                                           {{"id", "7A000000-0000-4000-8000-0000000000C2"}, {"kind", {{"builtIn", {{"_0", "activeTaskCount"}}}}}}}},
                                              {"sortAscending", true}, {"groupByColumn", "built:activeTaskCount"}})["view"];
    const json table = getJSON("/api/views/" + view["id"].get<std::string>() + "/run");
    ASSERT_EQ(table["rows"].size(), 3u);
    ASSERT_EQ(table["groups"].size(), 2u);
    std::map<std::string, std::string> totals;
    for (const auto& g : table["groups"]) totals[g["value"]] = g["total"];
    EXPECT_EQ(totals, (std::map<std::string, std::string>{{"0", "Total (1 note)"}, {"1", "Total (2 notes)"}}));
    EXPECT_EQ(deleteStatus("/api/views/" + view["id"].get<std::string>()), 204);
    getJSON("/api/views/" + view["id"].get<std::string>() + "/run", 404);
}

}  // namespace

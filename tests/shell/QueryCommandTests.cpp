// `quillbook query` as a user runs it: the built-ins seeded once, saved and ad-hoc queries run
// over the index of a small collection, queries saved from files, shown and deleted, and the
// refusals on stderr.
//
// The command runs in a child process whose clock cannot be pinned, so due dates lie far in the
// past (overdue whenever the test runs) or far in the future (never due this week); the one task
// due today is dated from the test's own clock in the zone the child is given ($TZ).
#include "QBCore/platform/QBDateFormat.hpp"
#include "support/QBTestSupport.hpp"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

namespace fs = std::filesystem;
using namespace std::chrono;
using testing::HasSubstr;

namespace {


// The child reads its zone from $TZ; UTC makes the printed modification times and "today" fixed.
class UTCZone {
public:
    UTCZone() {
        if (const char* tz = std::getenv("TZ")) saved_ = tz;
        setenv("TZ", "UTC", 1);
    }
    ~UTCZone() {
        if (saved_) setenv("TZ", saved_->c_str(), 1);
        else unsetenv("TZ");
    }

private:
    std::optional<std::string> saved_;
};

// A collection of four notes with modification times a day apart (Taxes newest, Plain oldest).
struct QueryCollection {
    QBTempDir dir;
    std::string at;

    QueryCollection() {
        at = " --path '" + dir.path().string() + "'";
        note("work/Taxes.md", "# Taxes\n- [ ] pay the tax due:2001-01-05 #work/admin\n", 4);
        note("Garden.md", "# Garden #home\n- [ ] plant tulips due:2999-04-01 project:garden\n- [ ] fix the fence due:2001-03-01\n", 3);
        note("Done.md", "# Done #work\n- [x] file the forms due:2001-02-01\n", 2);
        note("Plain.md", "# Plain\njust words #workshop\n", 1);
    }
    void note(const std::string& name, const std::string& text, int day) const {
        dir.write(name, text);
        fs::last_write_time(dir / name, file_clock::from_sys(sys_seconds{sys_days{2024y / May / day} + hours{10}}));
    }
};

// The titles `query run … --json` lists, in its order.
std::vector<std::string> titles(const std::string& arguments) {
    const std::string out = QBQuillbookStdout("query run " + arguments + " --json");
    std::vector<std::string> found;
    for (const auto& note : nlohmann::json::parse(out)) found.push_back(note["title"]);
    return found;
}

using Titles = std::vector<std::string>;

TEST(QueryCommand, BuiltInsAreSeededOnceAndRunOverTheIndex) {
    QBTempHome home;
    UTCZone utc;
    QueryCollection c;
    ASSERT_EQ(QBRunQuillbook("collections add '" + c.dir.path().string() + "' --mode compatible").status, 0);

    for (const char* help : {"query --help", "query list --help", "query show --help", "query run --help", "query save --help",
                             "query delete --help"})
        EXPECT_EQ(QBRunQuillbook(help).status, 0) << help;

    const std::string listed = QBQuillbookStdout("query list" + c.at);
    EXPECT_EQ(listed,
              "Overdue  00000000-0000-0000-0000-000000000001  Task Due Date is overdue\n"
              "Due Today  00000000-0000-0000-0000-000000000002  Task Due Date is today\n"
              "Due This Week  00000000-0000-0000-0000-000000000003  all of: Task Completion is false, Task Due Date before 7 days from today\n");
    EXPECT_TRUE(fs::exists(c.dir / ".queries/00000000-0000-0000-0000-000000000003.json"));
    const auto stored = nlohmann::json::parse(QBQuillbookStdout("query list --json" + c.at));
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[2]["rules"][1], (nlohmann::json{{"field", "taskDueDate"}, {"op", "beforeDaysFromToday"}, {"value", "7"}}));
    EXPECT_EQ(stored[0]["tintColorName"], "red");

    // Newest modified first, with the time in the zone and the path inside the collection.
    EXPECT_EQ(QBQuillbookStdout("query run overdue" + c.at),
              "Taxes  2024-05-04 10:00  work/Taxes.md\n"
              "Garden  2024-05-03 10:00  Garden.md\n"
              "2 notes\n");
    EXPECT_EQ(titles("00000000-0000-0000-0000-000000000003" + c.at), (Titles{"Taxes", "Garden"}));
    EXPECT_EQ(titles("'Due Today'" + c.at), Titles{});
    const auto rows = nlohmann::json::parse(QBQuillbookStdout("query run Overdue --json --limit 1" + c.at));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["title"], "Taxes");
    EXPECT_EQ(rows[0]["overdueTaskCount"], 1);
    EXPECT_FALSE(rows[0].contains("text")) << "a note's text can be megabytes; the listing leaves it out";
    EXPECT_EQ(QBQuillbookStdout("query run Overdue --limit 1" + c.at), "Taxes  2024-05-04 10:00  work/Taxes.md\n1 of 2 notes\n");

    // A note written since the last run is found at once: the index is brought up to date first.
    const std::string today = QBDateFormat::format(QBNow(), "yyyy-MM-dd", "UTC");
    c.note("Chores.md", "# Chores\n- [ ] water the plants due:" + today + "\n- [x] dust due:" + today + "\n", 5);
    EXPECT_EQ(titles("'due today'" + c.at), Titles{"Chores"});

    // A deleted built-in stays deleted: seeding ran once for this collection.
    EXPECT_EQ(QBQuillbookStdout("query delete 'Due Today'" + c.at), "Deleted 'Due Today' (00000000-0000-0000-0000-000000000002).\n");
    EXPECT_FALSE(fs::exists(c.dir / ".queries/00000000-0000-0000-0000-000000000002.json"));
    EXPECT_EQ(nlohmann::json::parse(QBQuillbookStdout("query list --json" + c.at)).size(), 2u);
    EXPECT_EQ(nlohmann::json::parse(QBQuillbookStdout("query list --json" + c.at)).size(), 2u);
}

TEST(QueryCommand, RulesFromTheCommandLine) {
    QBTempHome home;
    UTCZone utc;
    QueryCollection c;
    ASSERT_EQ(QBRunQuillbook("collections add '" + c.dir.path().string() + "' --mode compatible").status, 0);

    struct Case {
        std::string rules;
        Titles found;
    };
    const std::vector<Case> cases = {
        // A tag under "work", not one that merely begins with it; case names in any letter case.
        {"--rule 'tag isUnder work'", {"Taxes", "Done"}},
        {"--rule 'TAG isunder Work'", {"Taxes", "Done"}},
        {"--rule 'tag isUnder work' --rule 'taskDueDate isOverdue'", {"Taxes"}},
        {"--any --rule 'tag is home' --rule 'taskCompletion isTrue'", {"Garden", "Done"}},
        {"--any --rule 'tag is nothing' --rule 'title contains nothing'", {}},
        // The value is the rest of the rule, spaces and all.
        {"--rule 'content contains  pay the TAX '", {"Taxes"}},
        {"--rule 'content contains pay the fence'", {}},
        // Note rules may be satisfied by different tasks; a task group's rules by one task.
        {"--rule 'taskProject is garden' --rule 'taskDueDate isOverdue'", {"Garden"}},
        {"--task-rule 'taskProject is garden' --task-rule 'taskDueDate isOverdue'", {}},
        {"--task-rule 'taskProject is GARDEN' --task-rule 'taskCompletion isFalse'", {"Garden"}},
        {"--rule 'tag isUnder work' --task-rule 'taskCompletion isTrue'", {"Done"}},
        {"--rule 'hasTasks isFalse'", {"Plain"}},
    };
    for (const auto& k : cases) EXPECT_EQ(titles(k.rules + c.at), k.found) << k.rules;
    EXPECT_EQ(QBQuillbookStdout("query run --rule 'hasTasks isTrue' --limit 2" + c.at),
              "Taxes  2024-05-04 10:00  work/Taxes.md\nGarden  2024-05-03 10:00  Garden.md\n2 of 3 notes\n");
    EXPECT_EQ(QBQuillbookStdout("query run --rule 'title contains plain'" + c.at), "Plain  2024-05-01 10:00  Plain.md\n1 note\n");
}

TEST(QueryCommand, SaveShowRunAndDeleteAQueryFile) {
    QBTempHome home;
    UTCZone utc;
    QueryCollection c;
    ASSERT_EQ(QBRunQuillbook("collections add '" + c.dir.path().string() + "' --mode compatible").status, 0);

    const std::string id = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
    const nlohmann::json query = {
        {"id", id},
        {"name", "Work Overdue"},
        {"combiner", "any"},
        {"createdDate", "2024-01-01T00:00:00Z"},
        {"rules", {{{"field", "tag"}, {"op", "isUnder"}, {"value", "work"}}, {{"field", "tag"}, {"op", "is"}, {"value", "home"}}}},
        {"taskGroup", {{"rules", {{{"field", "taskDueDate"}, {"op", "isOverdue"}, {"value", ""}}}}}},
    };
    c.dir.write("q/work.json", query.dump(2));
    EXPECT_EQ(QBQuillbookStdout("query save '" + (c.dir / "q/work.json").string() + "'" + c.at), id + "\n");
    const auto saved = nlohmann::json::parse(c.dir.read(".queries/" + id + ".json"));
    EXPECT_EQ(saved, query);

    const auto listed = nlohmann::json::parse(QBQuillbookStdout("query list --json" + c.at));
    ASSERT_EQ(listed.size(), 4u) << "the built-ins are seeded beside the saved query";
    EXPECT_EQ(listed[3], query);
    EXPECT_THAT(QBQuillbookStdout("query list" + c.at),
                HasSubstr("Work Overdue  " + id + "  any of: Tag is under \"work\", Tag is \"home\"; and has a task where ALL of: Task Due Date is overdue\n"));
    EXPECT_EQ(QBQuillbookStdout("query show 'work overdue'" + c.at),
              "Work Overdue\nid " + id + "\nany of:\n  Tag is under \"work\"\n  Tag is \"home\"\nhas a task where ALL of:\n  Task Due Date is overdue\n");
    EXPECT_EQ(nlohmann::json::parse(QBQuillbookStdout("query show " + id + " --json" + c.at)), query);
    EXPECT_EQ(titles("'WORK OVERDUE'" + c.at), (Titles{"Taxes", "Garden"}));

    // Saving the same id again replaces the query.
    nlohmann::json narrower = query;
    narrower["combiner"] = "all";
    c.dir.write("q/work.json", narrower.dump());
    EXPECT_EQ(QBQuillbookStdout("query save '" + (c.dir / "q/work.json").string() + "'" + c.at), id + "\n");
    EXPECT_EQ(titles("'Work Overdue'" + c.at), Titles{});

    EXPECT_EQ(QBQuillbookStdout("query delete " + id + c.at), "Deleted 'Work Overdue' (" + id + ").\n");
    EXPECT_FALSE(fs::exists(c.dir / (".queries/" + id + ".json")));
    EXPECT_EQ(nlohmann::json::parse(QBQuillbookStdout("query list --json" + c.at)).size(), 3u);
}

TEST(QueryCommand, RefusalsGoToStderrWithANonZeroExit) {
    QBTempHome home;
    QueryCollection c;
    ASSERT_EQ(QBRunQuillbook("collections add '" + c.dir.path().string() + "' --mode compatible").status, 0);

    nlohmann::json query = {{"id", "11111111-2222-4333-8444-555555555555"},
                            {"name", "Dup"},
                            {"combiner", "all"},
                            {"createdDate", "2024-01-01T00:00:00Z"},
                            {"rules", {{{"field", "tag"}, {"op", "is"}, {"value", "a"}}}}};
    c.dir.write("q/dup1.json", query.dump());
    query["id"] = "22222222-2222-4333-8444-555555555555";
    query["name"] = "DUP";
    c.dir.write("q/dup2.json", query.dump());
    for (const char* file : {"q/dup1.json", "q/dup2.json"})
        ASSERT_EQ(QBRunQuillbook("query save '" + (c.dir / file).string() + "'" + c.at).status, 0);

    query.erase("id");
    c.dir.write("q/noid.json", query.dump());
    query["id"] = "33333333-2222-4333-8444-555555555555";
    query["rules"][0]["value"] = " ";
    c.dir.write("q/novalue.json", query.dump());
    query["rules"] = nlohmann::json::array();
    c.dir.write("q/norules.json", query.dump());
    query["rules"] = {{{"field", "colour"}, {"op", "is"}, {"value", "red"}}};
    c.dir.write("q/badfield.json", query.dump());
    c.dir.write("q/notjson.json", "{\"id\": ");
    const auto file = [&](const std::string& name) { return "'" + (c.dir / name).string() + "'"; };

    struct Refusal {
        std::string arguments;
        std::string says;
    };
    const std::vector<Refusal> refusals = {
        {"query run --rule 'colour is red'",
         "'colour' is not a rule field in --rule 'colour is red'; use one of: tag, content, title, dateModified, dateCreated, "
         "isFavourite, hasTasks, isDailyNote, isTrashed, isArchived, size, taskDueDate, taskPriority, taskCompletion, "
         "taskProject, taskContext."},
        {"query run --rule 'tag isUnder work' --task-rule 'taskDueDate resembles today'",
         "'resembles' is not a rule operator in --task-rule 'taskDueDate resembles today'; use one of: is, isNot, contains,"},
        // A label is not a case name: "Task Due Date" would leave "Due" as the operator.
        {"query run --rule 'Task Due Date is overdue'", "'Task' is not a rule field"},
        {"query run --rule tag", "--rule takes \"FIELD OPERATOR [VALUE]\", such as 'tag isUnder work', not 'tag'."},
        {"query run Overdue --rule 'tag is a'", "Run either a saved query by NAME or rules given with --rule/--task-rule, not both."},
        {"query run", "Name a saved query, or give rules with --rule or --task-rule."},
        {"query run Overdue --any", "--any combines rules given with --rule"},
        {"query run Nope", "No saved query is named 'Nope' (see: quillbook query list)."},
        {"query show dup",
         "Several saved queries are named 'dup'; name one by id: 11111111-2222-4333-8444-555555555555 22222222-2222-4333-8444-555555555555"},
        {"query delete 44444444-2222-4333-8444-555555555555", "No saved query has the id 44444444-2222-4333-8444-555555555555."},
        {"query save " + file("q/missing.json"), (c.dir / "q/missing.json").string()},
        {"query save " + file("q/noid.json"), "“" + (c.dir / "q/noid.json").string() + "”: saved query: missing key “id”"},
        {"query save " + file("q/badfield.json"), "“rules[0].field” is \"colour\""},
        {"query save " + file("q/notjson.json"), "“" + (c.dir / "q/notjson.json").string() + "”: saved query: not JSON"},
        {"query save " + file("q/norules.json"), "Cannot Save Query: Add at least one rule with a value before saving."},
        {"query save " + file("q/novalue.json"), "Cannot Save Query: Add at least one rule with a value before saving."},
        {"query list --path '" + (c.dir / "nowhere").string() + "'", "does not exist"},
    };
    for (const auto& r : refusals) {
        const std::string arguments = r.arguments.find("--path") == std::string::npos ? r.arguments + c.at : r.arguments;
        const auto run = QBRunQuillbook(arguments);
        EXPECT_EQ(run.status, 1) << arguments;
        EXPECT_THAT(run.out, HasSubstr(r.says)) << arguments;
        EXPECT_EQ(QBQuillbookStdout(arguments), "") << arguments << ": a refusal goes to stderr only";
    }
    EXPECT_FALSE(fs::exists(c.dir / ".queries/33333333-2222-4333-8444-555555555555.json"));
    EXPECT_EQ(nlohmann::json::parse(QBQuillbookStdout("query list --json" + c.at)).size(), 5u) << "the refusals changed nothing";
}

}  // namespace

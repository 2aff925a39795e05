// `quillbook props` as a user runs it: defining properties, listing them, setting values in
// notes (checked against the definition, by file or by title) and deleting with clean-up.
#include "support/QBTestSupport.hpp"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

namespace {


std::string noteWithFrontMatter(const std::string& id, const std::string& properties) {
    return "---\nid: " + id + "\ncreated: 2024-05-01T09:30:00Z\nqb-cursor: 0\nqb-hash: 0000000000000000\n" + properties +
           "---\n# Body\n- [ ] a task\n";
}

TEST(PropsCommand, AddListSetAndDeleteWithCleanUpEndToEnd) {
    QBTempHome home;
    QBTempDir collection;
    const std::string at = " --path '" + collection.path().string() + "'";
    collection.write("Plan.md", noteWithFrontMatter("6F9619FF-8B86-D011-B42D-00C04FC964FF", "tags: [old]\n"));
    collection.write("sub/Trip.md", noteWithFrontMatter("11111111-2222-4333-8444-555555555555", "Tags: x\n"));
    const std::string broken = "---\nid: not-an-id\ntags: kept\n---\nbody\n";
    collection.write("Broken.md", broken);

    for (const char* help : {"props --help", "props list --help", "props add --help", "props delete --help", "props set --help"})
        EXPECT_EQ(QBRunQuillbook(help).status, 0) << help;

    EXPECT_EQ(QBRunQuillbook("props add Status 'single select' --options 'To Do,Done'" + at).status, 0);
    EXPECT_EQ(QBRunQuillbook("props add Tags multiSelect --options '[red, \"b, c\", green]'" + at).status, 0);
    EXPECT_EQ(QBRunQuillbook("props add Score rating --min 1 --max 5" + at).status, 0);

    struct Refusal {
        std::string arguments;
        std::string says;
    };
    const std::vector<Refusal> refusals = {
        {"props add title text", "'title' is a reserved system property and cannot be used."},
        {"props add status text", "A property named 'status' already exists."},
        {"props add Mood colour", "'colour' is not a property type; use one of: text, number,"},
        {"props add 'a:b' text", "'a:b' cannot be a property name: it contains ':'."},
        {"props add Size number --options a", "--options is for singleSelect and multiSelect properties"},
        {"props delete manuscript-role", "Built-in property 'manuscript-role' cannot be modified or deleted."},
        {"props set '" + (collection / "Plan.md").string() + "' status Later",
         "Property 'Status' cannot be 'Later': it takes one of its options: To Do, Done."},
        {"props set '" + (collection / "Plan.md").string() + "' score 9", "the largest value it takes is 5"},
        {"props set '" + (collection / "Plan.md").string() + "' qb-favourite true", "reserved system property"},
        {"props set '" + (collection / "Broken.md").string() + "' status done", "has front matter that does not read in full"},
    };
    const std::string planBefore = collection.read("Plan.md");
    for (const auto& r : refusals) {
        const auto run = QBRunQuillbook(r.arguments + at);
        EXPECT_EQ(run.status, 1) << r.arguments;
        EXPECT_THAT(run.out, testing::HasSubstr(r.says)) << r.arguments;
        EXPECT_EQ(QBQuillbookStdout(r.arguments + at), "") << r.arguments << ": a refusal goes to stderr only";
    }
    EXPECT_EQ(collection.read("Plan.md"), planBefore);
    EXPECT_EQ(collection.read("Broken.md"), broken);

    const auto listed = nlohmann::json::parse(QBQuillbookStdout("props list --json" + at));
    ASSERT_EQ(listed.size(), 4u) << listed.dump(2);
    EXPECT_EQ(listed[0]["name"], "manuscript-role");
    EXPECT_EQ(listed[1]["name"], "Status");
    EXPECT_EQ(listed[1]["type"], "singleSelect");
    EXPECT_EQ(listed[2]["options"], (nlohmann::json{"red", "b, c", "green"}));
    EXPECT_EQ(listed[3]["minValue"], 1.0);
    EXPECT_THAT(QBQuillbookStdout("props list" + at), testing::HasSubstr("Tags  Multi Select  [red, \"b, c\", green]\n"));

    // By file: the option's spelling is kept; the note's flow list stays a flow list.
    const std::string plan = "'" + (collection / "Plan.md").string() + "'";
    EXPECT_EQ(QBQuillbookStdout("props set " + plan + " status 'to do'" + at), "Plan.md: Status: To Do\n");
    EXPECT_EQ(QBQuillbookStdout("props set " + plan + " tags 'GREEN, b, c'" + at), "");  // "b" alone is no option
    EXPECT_EQ(QBQuillbookStdout("props set " + plan + " tags '[GREEN, \"B, C\"]'" + at), "Plan.md: tags: [green, \"b, c\"]\n");
    EXPECT_THAT(collection.read("Plan.md"), testing::HasSubstr("\nStatus: To Do\ntags: [green, \"b, c\"]\n---\n# Body\n- [ ] a task\n"));
    // A property without a definition is free text; an empty value removes it.
    EXPECT_EQ(QBQuillbookStdout("props set " + plan + " mood ' calm '" + at), "Plan.md: mood: calm\n");
    EXPECT_EQ(QBQuillbookStdout("props set " + plan + " MOOD ''" + at), "Plan.md: mood removed\n");

    // By title, in a registered collection.
    ASSERT_EQ(QBRunQuillbook("collections add '" + collection.path().string() + "'").status, 0);
    const auto byTitle = QBRunQuillbook("props set trip score 4" + at);
    EXPECT_EQ(byTitle.status, 0) << byTitle.out;
    EXPECT_THAT(collection.read("sub/Trip.md"), testing::HasSubstr("\nScore: 4\nTags: x\n---\n"));

    // Clean-up: every note that has the key loses it; the one that does not read is reported.
    const auto deleted = QBRunQuillbook("props delete TAGS --clean-up" + at);
    EXPECT_EQ(deleted.status, 1) << deleted.out;
    EXPECT_THAT(deleted.out, testing::HasSubstr("Deleted the definition of 'Tags'."));
    EXPECT_THAT(deleted.out, testing::HasSubstr("Removed 'Tags' from 2 notes."));
    EXPECT_THAT(deleted.out, testing::HasSubstr("skipped " + (collection / "Broken.md").string()));
    EXPECT_EQ(collection.read("Plan.md").find("tags:"), std::string::npos);
    EXPECT_EQ(collection.read("sub/Trip.md").find("Tags:"), std::string::npos);
    EXPECT_EQ(collection.read("Broken.md"), broken);
    EXPECT_EQ(nlohmann::json::parse(QBQuillbookStdout("props list --json" + at)).size(), 3u);

    // Without --clean-up the notes keep their values.
    const std::string tripBefore = collection.read("sub/Trip.md");
    EXPECT_EQ(QBRunQuillbook("props delete score" + at).status, 0);
    EXPECT_EQ(collection.read("sub/Trip.md"), tripBefore);
}

}  // namespace

// `quillbook conflicts` as a user runs it against a registered collection.
#include "support/QBTestCollections.hpp"
#include "index/conflicts/ConflictCopiesFixture.hpp"
#include "support/QBTestSupport.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
namespace {

constexpr auto& quillbook = QBRunQuillbook;

}  // namespace

TEST_F(ConflictCopies, CommandListsShowsAndResolvesInARegisteredCollection) {
    QBTempHome home;
    QBRegisterTestCollection(dir.path(), "Synced");
    const std::string path = " --path '" + dir.path().string() + "'";

    auto list = quillbook("conflicts list --json" + path);
    ASSERT_EQ(list.status, 0) << list.out;
    const auto listed = nlohmann::json::parse(list.out);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0]["fileURL"], "Plan.md");
    EXPECT_EQ(listed[0]["noteTitle"], "Plan");
    EXPECT_EQ(listed[0]["theirURL"], kSyncthing);
    EXPECT_EQ(listed[0]["theirDevice"], "ABCDEF1");
    EXPECT_TRUE(listed[0].contains("theirModDate"));
    const std::string id = listed[0]["id"];

    auto show = quillbook("conflicts show " + id + path);
    ASSERT_EQ(show.status, 0) << show.out;
    EXPECT_EQ(show.out, "--- Plan.md\n+++ " + kSyncthing +
                            "\n@@ -1,3 +1,4 @@\n # Plan\n-the [-quick-] fox\n+the {+slow+} fox\n keep\n+more\n"
                            "Properties:\n+ owner: Ann\n~ status: draft → final\nA merge has 1 conflicting region.\n");
    const auto shown = nlohmann::json::parse(quillbook("conflicts show " + id + " --json" + path).out);
    EXPECT_EQ(shown["diffSummary"],
              (nlohmann::json{{"linesAdded", 1}, {"linesDeleted", 0}, {"linesModified", 1}, {"identical", false}}));
    EXPECT_EQ(shown["diffLines"].size(), 5u);
    EXPECT_EQ(shown["propertyChanges"][0], (nlohmann::json{{"added", {{"key", "owner"}, {"value", "Ann"}}}}));
    EXPECT_EQ(shown["propertySummary"]["modified"], 1);
    EXPECT_EQ(shown["conflictCount"], 1);

    auto refused = quillbook("conflicts resolve " + id + " --take merge" + path);
    EXPECT_NE(refused.status, 0);
    EXPECT_NE(refused.out.find("1 conflicting region"), std::string::npos) << refused.out;
    EXPECT_EQ(dir.read("Plan.md"), mine);

    auto taken = quillbook("conflicts resolve " + id + " --take theirs" + path);
    ASSERT_EQ(taken.status, 0) << taken.out;
    EXPECT_EQ(dir.read("Plan.md"), theirs);
    EXPECT_EQ(dir.read(".trash/" + kSyncthing), theirs);
    EXPECT_EQ(nlohmann::json::parse(quillbook("conflicts --json" + path).out).size(), 1u);

    EXPECT_NE(quillbook("conflicts show " + id + path).status, 0);  // resolved: no longer there
}

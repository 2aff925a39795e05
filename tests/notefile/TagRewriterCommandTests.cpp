// The extract and tag commands, run as a user runs them.
#include "QBCore/notefile/QBFrontMatter.hpp"
#include "QBCore/notefile/QBTaskHash.hpp"
#include "support/QBTestSupport.hpp"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

constexpr auto& run = QBRunQuillbook;

const std::string kFrontMatter = "---\nid: 3F2504E0-4F89-41D3-9A0C-0305E82C3301\ncreated: 2024-05-01T09:30:00Z\n---\n";

TEST(TagRewriterCommand, TagCheckAnswersOkOrTheMessage) {
    EXPECT_EQ(run("tag check apple/core-data").out, "ok\n");
    const QBCommandRun bad = run("tag check a_b");
    EXPECT_EQ(bad.out, "Tags can only contain letters, numbers, hyphens and slashes.\n");
    EXPECT_EQ(bad.status, 1);
}

TEST(TagRewriterCommand, RenameReportsPerFileAndGoesOnAfterAFailure) {
    QBTempDir dir;
    dir.write("Plan.md", kFrontMatter + "#proj and #proj/sub\n- [ ] call #proj\n");
    dir.write("Bad.md", "#proj caf\xE9\n");
    dir.write("Other.md", "#project only\n");
    dir.write("Plain.md", "#proj/x\n");
    const QBCommandRun r = run("tag rename proj client --descendants " + (dir / "Plan.md").string() + " " + (dir / "Bad.md").string() + " " +
                      (dir / "Other.md").string() + " " + (dir / "Plain.md").string());
    EXPECT_NE(r.status, 0);
    EXPECT_THAT(r.out, ::testing::HasSubstr("Plan.md: 3 tags renamed\n"));
    EXPECT_THAT(r.out, ::testing::HasSubstr("Plain.md: 1 tag renamed\n"));
    EXPECT_THAT(r.out, ::testing::HasSubstr("Bad.md"));
    EXPECT_THAT(r.out, ::testing::Not(::testing::HasSubstr("Other.md")));
    EXPECT_THAT(dir.read("Plan.md"), ::testing::HasSubstr("#client and #client/sub\n- [ ] call #client\n"));
    EXPECT_EQ(dir.read("Plain.md"), "#client/x\n");
    EXPECT_EQ(dir.read("Bad.md"), "#proj caf\xE9\n");
    EXPECT_EQ(run("tag rename proj 'a b' " + (dir / "Other.md").string()).out, "quillbook: Tags can\u2019t contain spaces.\n");
}

TEST(TagRewriterCommand, ExtractReadsTheBodyAndChecksAttachmentsInTheCollection) {
    QBTempDir dir;
    dir.write(".attachments/pic.png", "x");
    dir.write("Note.md", kFrontMatter + "#idea [[Plan]] ![p](pic.png) ![q](gone.png)\n- [x] done #later\n");
    auto j = nlohmann::json::parse(run("extract --json --collection " + dir.path().string() + " " + (dir / "Note.md").string()).out);
    EXPECT_EQ(j["tags"], nlohmann::json({"idea", "later"}));
    EXPECT_EQ(j["backlinks"], nlohmann::json({"Plan"}));
    EXPECT_EQ(j["imageAttachments"], nlohmann::json({"pic.png"}));
    EXPECT_EQ(j["doneTaskCount"], 1);
    EXPECT_EQ(j["tasks"][0]["paragraphIndex"], 1);  // body lines, front matter not counted
    EXPECT_EQ(j["tasks"][0]["statusRaw"], 2);
    EXPECT_THAT(run("extract " + (dir / "Note.md").string()).out, ::testing::HasSubstr("attachments: pic.png, gone.png\n"));
}

// The note's collection has its own words: the task lines the rename changes are hashed with
// them, so the line keeps its id when the index reads it back.
TEST(TagRewriterCommand, RenameHashesTaskLinesWithTheWordsOfTheNotesCollection) {
    QBTempDir dir;
    dir.write(".config/terminology.json", R"({"singular": "client", "plural": "clients"})");
    dir.write("Notes/Plan.md", kFrontMatter + "- [ ] call Bo #proj client:Acme\n");
    const QBCommandRun r = run("tag rename proj work " + (dir / "Notes/Plan.md").string());
    ASSERT_EQ(r.status, 0) << r.out;
    const auto parsed = QBFrontMatter::parse(dir.read("Notes/Plan.md"));
    EXPECT_EQ(parsed.body, "- [ ] call Bo #work client:Acme\n");
    ASSERT_EQ(parsed.frontMatter.taskEntries.size(), 1u);
    const std::string line = "- [ ] call Bo #work client:Acme";
    EXPECT_EQ(parsed.frontMatter.taskEntries[0].hash, QBTaskHash::taskHash(line, {"client", "project"}));
    EXPECT_NE(parsed.frontMatter.taskEntries[0].hash, QBTaskHash::taskHash(line, {"project"}));
}

}  // namespace

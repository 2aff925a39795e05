// `quillbook collections add --mode` and `collections mode` as a user runs them.
#include "support/QBTestSupport.hpp"

#include <nlohmann/json.hpp>

namespace fs = std::filesystem;

namespace {
std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }
nlohmann::json record(const std::string& id) {
    for (const auto& r : nlohmann::json::parse(QBRunQuillbook("collections list --json").out))
        if (r["id"] == id) return r;
    return {};
}
}  // namespace

TEST(CollectionsCommand, AddChoosesCompatibleForOtherToolsNotesAndSwitchingNeedsYes) {
    QBTempHome home;
    QBTempDir theirs, empty;
    const std::string plain = "# Plain\nnot ours\n", obsidian = "---\naliases: [x]\n---\nbody\n";
    theirs.write("Plain.md", plain);
    theirs.write("sub/Obsidian.md", obsidian);

    // The id alone on stdout; the notice names the exact command that switches.
    const std::string id = firstLine(QBQuillbookStdout("collections add '" + theirs.path().string() + "'"));
    ASSERT_EQ(id.size(), 36u) << id;
    EXPECT_EQ(record(id)["mode"], "compatible");
    EXPECT_EQ(theirs.read("Plain.md"), plain);
    EXPECT_EQ(theirs.read("sub/Obsidian.md"), obsidian);
    fs::remove_all(home.path() / ".config");  // start over to see the notice itself
    const auto added = QBRunQuillbook("collections add '" + theirs.path().string() + "'");
    EXPECT_EQ(added.status, 0);
    const std::string newID = firstLine(added.out);
    EXPECT_NE(added.out.find("as a compatible collection: 2 of its 2 notes carry no Quillbook identity"), std::string::npos)
        << added.out;
    EXPECT_NE(added.out.find("quillbook collections mode " + newID + " quillbook"), std::string::npos) << added.out;

    const std::string emptyID = firstLine(QBQuillbookStdout("collections add '" + empty.path().string() + "'"));
    EXPECT_EQ(record(emptyID)["mode"], "quillbook");

    struct Case {
        std::string arguments;
        int status;
        std::string says;
    };
    const std::vector<Case> refusals = {
        {"collections mode " + newID + " quillbook", 1, "gives 2 files front matter (an identity of its own); pass --yes"},
        {"collections mode " + newID + " writable", 1, "“writable” is not a collection mode; use quillbook, compatible or readOnly"},
        {"collections add '" + empty.path().string() + "/x' --mode nope", 1, "not a collection mode"},
    };
    for (const auto& c : refusals) {
        const auto run = QBRunQuillbook(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments;
        EXPECT_NE(run.out.find(c.says), std::string::npos) << c.arguments << "\n" << run.out;
        EXPECT_EQ(QBQuillbookStdout(c.arguments), "") << c.arguments << ": a refusal goes to stderr only";
    }
    EXPECT_EQ(record(newID)["mode"], "compatible");
    EXPECT_EQ(theirs.read("Plain.md"), plain);

    const auto readOnly = QBRunQuillbook("collections mode " + newID + " readOnly");
    EXPECT_EQ(readOnly.status, 0) << readOnly.out;
    EXPECT_EQ(record(newID)["mode"], "readOnly");
    EXPECT_EQ(theirs.read("Plain.md"), plain);

    const auto yes = QBRunQuillbook("collections mode " + newID + " quillbook --yes");
    EXPECT_EQ(yes.status, 0) << yes.out;
    EXPECT_NE(yes.out.find("2 files got front matter"), std::string::npos) << yes.out;
    EXPECT_EQ(record(newID)["mode"], "quillbook");
    EXPECT_TRUE(theirs.read("Plain.md").starts_with("---\nid: ")) << theirs.read("Plain.md");
    EXPECT_NE(theirs.read("Plain.md").find(plain), std::string::npos);
    EXPECT_NE(theirs.read("sub/Obsidian.md").find("aliases: [x]"), std::string::npos);

    // A mode given is taken as it is, without a word about it.
    QBTempDir other;
    other.write("Plain.md", plain);
    const auto explicitMode = QBRunQuillbook("collections add '" + other.path().string() + "' --mode readOnly");
    EXPECT_EQ(explicitMode.status, 0) << explicitMode.out;
    EXPECT_EQ(explicitMode.out, firstLine(explicitMode.out) + "\n");
    EXPECT_EQ(record(firstLine(explicitMode.out))["mode"], "readOnly");
}

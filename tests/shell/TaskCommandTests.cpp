// `quillbook task` as a user runs it: tasks named by id or prefix, each change made in the file
// in place (the rest of it byte for byte as it was) and shown at once by the index, and the
// refusals on stderr with a non-zero exit.
//
// The child's clock cannot be pinned: "today" is read from the test's clock in the zone the child
// is given ($TZ=UTC).
#include "QBCore/notefile/QBTaskHash.hpp"
#include "QBCore/platform/QBDateFormat.hpp"
#include "support/QBTestSupport.hpp"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

const std::string kSweep = "A1B2C3D4-0000-4000-8000-000000000001";
const std::string kMop = "A1F00000-0000-4000-8000-000000000002";

std::string h(const std::string& line) { return QBTaskHash::taskHash(line, QBDefaultProjectKeywords()); }

struct Chores {
    QBTempDir dir;
    std::string at;
    std::string frontMatter = "---\nid: 0f8fad5b-d9cb-469f-a165-70867728950e\ncreated: 2024-01-02T03:04:05Z\nqb-folded: 3\n";

    Chores() {
        at = " --path '" + dir.path().string() + "'";
        dir.write("Chores.md", text(1, 3, "- [ ] sweep the hall due:2001-01-05", "- [/] mop #home", ""));
    }
    std::string text(int sweepRow, int mopRow, const std::string& sweep, const std::string& mop, const std::string& comments) const {
        return frontMatter + "qb-tasks: " + std::to_string(sweepRow) + ":" + kSweep + ":" + h("- [ ] sweep the hall") + "," +
               std::to_string(mopRow) + ":" + kMop + ":" + h("- [ ] mop #home") + "\n---\n# Chores\n" + sweep + "\n" + comments +
               "words\n" + mop + "\n";
    }
};

class PinnedUTCZone {
public:
    PinnedUTCZone() {
        if (const char* tz = std::getenv("TZ")) saved_ = tz;
        setenv("TZ", "UTC", 1);
    }
    ~PinnedUTCZone() {
        if (saved_) setenv("TZ", saved_->c_str(), 1);
        else unsetenv("TZ");
    }

private:
    std::optional<std::string> saved_;
};


TEST(TaskCommand, ChangesTheLineInPlaceAndTheIndexFollows) {
    QBTempHome home;
    PinnedUTCZone utc;
    Chores c;
    const auto added = QBRunQuillbook("collections add '" + c.dir.path().string() + "' --mode compatible");
    ASSERT_EQ(added.status, 0);
    ASSERT_EQ(QBRunQuillbook("collections use " + added.out.substr(0, 36)).status, 0) << "`tasks` lists the active collection";
    for (const char* help : {"task --help", "task done --help", "task start --help", "task cancel --help", "task reopen --help",
                             "task due --help", "task priority --help", "task text --help", "task comment --help"})
        EXPECT_EQ(QBRunQuillbook(help).status, 0) << help;

    const std::string today = QBDateFormat::format(QBNow(), "yyyy-MM-dd", "UTC");
    EXPECT_EQ(QBQuillbookStdout("task done " + kSweep + c.at), "Chores.md:8: - [x] sweep the hall due:2001-01-05 done:" + today + "\n");
    EXPECT_EQ(c.dir.read("Chores.md"), c.text(1, 3, "- [x] sweep the hall due:2001-01-05 done:" + today, "- [/] mop #home", ""));
    EXPECT_EQ(QBQuillbookStdout("task done " + kSweep + c.at), "Unchanged: Chores.md:8: - [x] sweep the hall due:2001-01-05 done:" + today + "\n");

    // A unique prefix will do; the index row comes back as JSON.
    EXPECT_EQ(QBQuillbookStdout("task reopen A1 --json" + c.at), "") << "two tasks start with that";
    auto row = nlohmann::json::parse(QBQuillbookStdout("task reopen A1B --json" + c.at));
    EXPECT_EQ(row["id"], kSweep);
    EXPECT_EQ(row["statusRaw"], 0);
    EXPECT_EQ(row["noteTitle"], "Chores");
    EXPECT_FALSE(row.contains("dateCompleted"));

    struct Step {
        std::string arguments;
        std::string printed;
    };
    const std::vector<Step> steps = {
        {"task due " + kSweep + " 2030-01-02", "Chores.md:8: - [ ] sweep the hall due:2030-01-02\n"},
        {"task due " + kSweep + " 13.4.2031", "Chores.md:8: - [ ] sweep the hall due:2031-04-13\n"},
        {"task due " + kSweep + " none", "Chores.md:8: - [ ] sweep the hall\n"},
        {"task priority " + kMop + " HIGH", "Chores.md:10: - [/] mop #home priority:high\n"},
        {"task cancel " + kMop, "Chores.md:10: - [-] mop #home priority:high\n"},
        {"task start " + kMop, "Chores.md:10: - [/] mop #home priority:high\n"},
        {"task priority " + kMop + " none", "Chores.md:10: - [/] mop #home\n"},
        {"task comment " + kSweep + " 'mind the\nrug'", "Chores.md:8: - [ ] sweep the hall\n  1> mind the rug\n"},
        {"task comment " + kSweep + " 'and the stairs'", "Chores.md:8: - [ ] sweep the hall\n  1> mind the rug\n  2> and the stairs\n"},
        {"task comment " + kSweep + " --edit 1 'mind the cat'", "Chores.md:8: - [ ] sweep the hall\n  1> mind the cat\n  2> and the stairs\n"},
        {"task comment " + kSweep + " --remove 2", "Chores.md:8: - [ ] sweep the hall\n  1> mind the cat\n"},
    };
    for (const auto& s : steps) EXPECT_EQ(QBQuillbookStdout(s.arguments + c.at), s.printed) << s.arguments;
    // The comment moved the rows below it, in the front matter too.
    const std::string expected = c.text(1, 4, "- [ ] sweep the hall", "- [/] mop #home", "> mind the cat\n");
    EXPECT_EQ(c.dir.read("Chores.md"), expected.substr(0, expected.find("qb-folded: 3")) + "qb-folded: 4" +
                                           expected.substr(expected.find("qb-folded: 3") + 12));

    // New words keep the id: the task is still there by it, and the listing shows the new state.
    EXPECT_EQ(QBQuillbookStdout("task text " + kMop + " 'mop the floor #home'" + c.at), "Chores.md:11: - [/] mop the floor #home\n");
    EXPECT_EQ(QBQuillbookStdout("task done a1f" + c.at), "Chores.md:11: - [x] mop the floor #home done:" + today + "\n");
    const auto listed = nlohmann::json::parse(QBQuillbookStdout("tasks --json"));
    ASSERT_EQ(listed.size(), 2u);
    for (const auto& t : listed) {
        if (t["id"] != kMop) continue;
        EXPECT_EQ(t["text"], "mop the floor") << "the index keeps the words without tags";
        EXPECT_EQ(t["statusRaw"], 2);
        EXPECT_EQ(t["paragraphIndex"], 4);
    }
}

TEST(TaskCommand, RefusalsGoToStderrWithANonZeroExit) {
    QBTempHome home;
    PinnedUTCZone utc;
    Chores c;
    ASSERT_EQ(QBRunQuillbook("collections add '" + c.dir.path().string() + "' --mode compatible").status, 0);
    const std::string before = c.dir.read("Chores.md");

    struct Refusal {
        std::string arguments;
        std::string message;
    };
    const std::vector<Refusal> refusals = {
        {"task done a1", "“a1” is the start of 2 task ids"},
        {"task done ffff", "No task has an id starting with “ffff”"},
        {"task due " + kSweep + " soon", "“soon” is not a date"},
        {"task priority " + kSweep + " urgent", "“urgent” is not a priority"},
        {"task text " + kSweep + " ' \n '", "The new text is empty"},
        {"task comment " + kSweep + " ''", "The comment is empty"},
        {"task comment " + kSweep + " --edit 3 'x'", "there is no comment 3"},
        {"task comment " + kSweep + " --remove 1 'x'", "--remove takes no TEXT"},
        {"task done", "TASK is required"},
        {"task", "A subcommand is required"},
    };
    for (const auto& r : refusals) {
        const auto run = QBRunQuillbook(r.arguments + c.at);
        EXPECT_NE(run.status, 0) << r.arguments;
        EXPECT_THAT(run.out, HasSubstr(r.message)) << r.arguments;
        EXPECT_EQ(QBQuillbookStdout(r.arguments + c.at), "") << "nothing on stdout: " << r.arguments;
    }
    // The ambiguous prefix lists the candidates.
    EXPECT_THAT(QBRunQuillbook("task done a1" + c.at).out, HasSubstr(kMop + "  mop  — Chores"));
    EXPECT_EQ(c.dir.read("Chores.md"), before);

    // A file that is not UTF-8 is named and left alone.
    const std::string broken = before.substr(0, before.size() - 1) + "\xFF\n";
    c.dir.write("Chores.md", broken);
    auto run = QBRunQuillbook("task done " + kSweep + c.at);
    EXPECT_NE(run.status, 0);
    EXPECT_THAT(run.out, HasSubstr("Chores.md"));
    EXPECT_EQ(c.dir.read("Chores.md"), broken);

    // A read-only collection is never written.
    QBTempDir other;
    other.write("Chores.md", before);
    ASSERT_EQ(QBRunQuillbook("collections add '" + other.path().string() + "' --mode readOnly").status, 0);
    run = QBRunQuillbook("task done " + kSweep + " --path '" + other.path().string() + "'");
    EXPECT_NE(run.status, 0);
    EXPECT_THAT(run.out, HasSubstr("read-only"));
    EXPECT_EQ(other.read("Chores.md"), before);
}

}  // namespace

// The task file surgeon on real files: after each operation the file equals the expected text
// byte for byte (only the task's lines and the front matter's index lines differ), the task is
// found where the reader would find it, and refusals leave the file as it was.
#include "QBCore/notefile/QBSyncError.hpp"
#include "QBCore/notefile/QBTaskHash.hpp"
#include "QBCore/platform/QBClock.hpp"
#include "QBCore/platform/QBDigest.hpp"
#include "QBCore/tasks/QBTaskFileSurgeon.hpp"
#include "QBCore/tasks/QBTaskLineEdit.hpp"
#include "support/QBTestSupport.hpp"

#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <functional>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using Surgeon = QBTaskFileSurgeon;
using Outcome = Surgeon::Outcome;

const QBUUID kNote = *QBUUID::parse("0f8fad5b-d9cb-469f-a165-70867728950e");
const QBUUID kMilk = *QBUUID::parse("aaaaaaaa-0000-4000-8000-000000000001");
const QBUUID kBaker = *QBUUID::parse("aaaaaaaa-0000-4000-8000-000000000002");
const QBUUID kRent = *QBUUID::parse("aaaaaaaa-0000-4000-8000-000000000003");

std::string h(const std::string& line) { return QBTaskHash::taskHash(line, QBDefaultProjectKeywords()); }

const std::string kMilkLine = "- [ ] buy milk due:2026-03-01 priority:high";
const std::string kBakerLine = "\t- [/] call the baker";
const std::string kRentLine = "- [x] pay rent done:2026-02-01";

std::string entry(int row, const QBUUID& id, const std::string& line) { return std::to_string(row) + ":" + id.string() + ":" + h(line); }

// The note: a heading, milk with one comment, the baker (indented) and the rent, each with its
// entry; rows 0 and 3 folded.
std::string groceries(const std::string& eol = "\n", int milk = 1, int baker = 3, int rent = 4, const std::string& folds = "0,3",
                      const std::string& milkLine = kMilkLine, const std::string& extraBody = "") {
    return "---" + eol + "id: " + kNote.string() + eol + "created: 2024-01-02T03:04:05Z" + eol + "qb-folded: " + folds + eol +
           "qb-tasks: " + entry(milk, kMilk, kMilkLine) + "," + entry(baker, kBaker, kBakerLine) + "," + entry(rent, kRent, kRentLine) +
           eol + "qb-hash: 0123456789abcdef" + eol + "---" + eol + "# Groceries" + eol + milkLine + eol + "\t> from the farm" + eol +
           extraBody + kBakerLine + eol + kRentLine + eol;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

struct Fixture : ::testing::Test {
    QBTempDir dir;
    QBScopedClock clock{sys_days{2026y / March / 4} + hours{23} + minutes{30}, "Europe/Berlin"};
    Surgeon::Collection collection{dir.path(), QBCollectionMode::quillbook, nullptr, nullptr, {}};
    fs::path file = dir / "Groceries.md";
};

using Operation = std::function<Surgeon::Result(const Surgeon::Collection&, const fs::path&)>;
QBTaskReference ref(const QBUUID& id) { return {id, std::nullopt, std::nullopt}; }

struct EditCase {
    const char* name;
    std::string before;
    Operation operation;
    Outcome outcome;
    std::string after;  // the whole file afterwards
};

using SurgeonFiles = Fixture;

TEST_F(SurgeonFiles, EveryOperationChangesOnlyItsLines) {
    const std::string g = groceries();
    // Today in Berlin is already the 5th (23:30 UTC on the 4th).
    const std::vector<EditCase> cases = {
        {"done appends today in the clock's zone", g, [](auto& c, auto& f) { return Surgeon::setStatus(c, f, ref(kMilk), 2); },
         Outcome::changed, replaced(g, kMilkLine, "- [x] buy milk due:2026-03-01 priority:high done:2026-03-05")},
        {"done again changes nothing", g, [](auto& c, auto& f) { return Surgeon::setStatus(c, f, ref(kRent), 2); }, Outcome::unchanged, g},
        {"reopening removes the done marker", g, [](auto& c, auto& f) { return Surgeon::setStatus(c, f, ref(kRent), 0); },
         Outcome::changed, replaced(g, kRentLine, "- [ ] pay rent")},
        {"cancelling a done task removes it too", g, [](auto& c, auto& f) { return Surgeon::setStatus(c, f, ref(kRent), 3); },
         Outcome::changed, replaced(g, kRentLine, "- [-] pay rent")},
        {"an indented task keeps its indentation", g, [](auto& c, auto& f) { return Surgeon::setStatus(c, f, ref(kBaker), 3); },
         Outcome::changed, replaced(g, kBakerLine, "\t- [-] call the baker")},
        {"due removed", g, [](auto& c, auto& f) { return Surgeon::setDue(c, f, ref(kMilk), std::nullopt); }, Outcome::changed,
         replaced(g, kMilkLine, "- [ ] buy milk priority:high")},
        {"due moved", g, [](auto& c, auto& f) { return Surgeon::setDue(c, f, ref(kMilk), local_days{2026y / April / 30}); },
         Outcome::changed, replaced(g, kMilkLine, "- [ ] buy milk priority:high due:2026-04-30")},
        {"priority 0 removes the marker and its space", g, [](auto& c, auto& f) { return Surgeon::setPriority(c, f, ref(kMilk), 0); },
         Outcome::changed, replaced(g, kMilkLine, "- [ ] buy milk due:2026-03-01")},
        {"the same priority again changes nothing", g, [](auto& c, auto& f) { return Surgeon::setPriority(c, f, ref(kMilk), 3); },
         Outcome::unchanged, g},
        {"another marker by its pattern", g,
         [](auto& c, auto& f) { return Surgeon::setMarker(c, f, ref(kBaker), "\\s*\\bcontext:\\S+", std::string("context:phone")); },
         Outcome::changed, replaced(g, kBakerLine, kBakerLine + " context:phone")},
        {"new text: the entry takes the new line's hash", g,
         [](auto& c, auto& f) { return Surgeon::setText(c, f, ref(kMilk), "buy oat\nmilk"); }, Outcome::changed,
         replaced(replaced(g, kMilkLine, "- [ ] buy oat milk"), entry(1, kMilk, kMilkLine),
                  "1:" + kMilk.string() + ":" + h("- [ ] buy oat milk"))},
        {"a comment after the last one moves the rows below", g,
         [](auto& c, auto& f) { return Surgeon::addComment(c, f, ref(kMilk), "organic"); }, Outcome::changed,
         groceries("\n", 1, 4, 5, "0,4", kMilkLine, "> organic\n")},
        {"a first comment goes right under the task, indented like it", g,
         [](auto& c, auto& f) { return Surgeon::addComment(c, f, ref(kBaker), "ask about rye"); }, Outcome::changed,
         replaced(replaced(g, kBakerLine + "\n", kBakerLine + "\n\t> ask about rye\n"), entry(4, kRent, kRentLine),
                  entry(5, kRent, kRentLine))},
        {"editing a comment keeps its indentation", g,
         [](auto& c, auto& f) { return Surgeon::editComment(c, f, ref(kMilk), 0, "from the market"); }, Outcome::changed,
         replaced(g, "\t> from the farm", "\t> from the market")},
        {"an empty comment text removes the line and moves the rows below up", g,
         [](auto& c, auto& f) { return Surgeon::editComment(c, f, ref(kMilk), 0, ""); }, Outcome::changed,
         replaced(replaced(replaced(replaced(g, "\t> from the farm\n", ""), entry(3, kBaker, kBakerLine), entry(2, kBaker, kBakerLine)),
                           entry(4, kRent, kRentLine), entry(3, kRent, kRentLine)),
                  "qb-folded: 0,3", "qb-folded: 0,2")},
        {"a comment number outside the list changes nothing", g,
         [](auto& c, auto& f) { return Surgeon::editComment(c, f, ref(kMilk), 1, "x"); }, Outcome::unchanged, g},
        {"an unknown id is not found", g,
         [](auto& c, auto& f) { return Surgeon::setStatus(c, f, ref(QBUUID::random()), 2); }, Outcome::notFound, g},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write("Groceries.md", c.before);
        const Surgeon::Result result = c.operation(collection, file);
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(dir.read("Groceries.md"), c.after);
    }
}

TEST_F(SurgeonFiles, LinesKeepTheirOwnBreaks) {
    const std::string crlf = groceries("\r\n");
    struct BreakCase {
        const char* name;
        std::string before;
        Operation operation;
        std::string after;
    };
    const std::vector<BreakCase> cases = {
        {"CR LF stays CR LF", crlf, [](auto& c, auto& f) { return Surgeon::setStatus(c, f, ref(kMilk), 2); },
         replaced(crlf, kMilkLine, "- [x] buy milk due:2026-03-01 priority:high done:2026-03-05")},
        {"a new line takes the break of the line before it", crlf,
         [](auto& c, auto& f) { return Surgeon::addComment(c, f, ref(kMilk), "organic\r\nand local"); },
         groceries("\r\n", 1, 4, 5, "0,4", kMilkLine, "> organic and local\r\n")},
        {"a task that ends the file gets a break, its comment none", "- [ ] last\r\n- [ ] end",
         [](auto& c, auto& f) { return Surgeon::addComment(c, f, {kMilk, 1, h("- [ ] end")}, "note"); },
         "- [ ] last\r\n- [ ] end\r\n> note"},
        {"removing the last line leaves the file without a final break", "- [ ] end\n> note",
         [](auto& c, auto& f) { return Surgeon::editComment(c, f, {kMilk, 0, h("- [ ] end")}, 0, ""); }, "- [ ] end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write("Groceries.md", c.before);
        EXPECT_EQ(c.operation(collection, file).outcome, Outcome::changed);
        EXPECT_EQ(dir.read("Groceries.md"), c.after);
    }
}

TEST_F(SurgeonFiles, FindsTheTaskWhereTheReaderWould) {
    // Another program put a line above the tasks: the entries' rows are off by one.
    const std::string shifted = replaced(groceries(), "# Groceries\n", "# Groceries\nadded elsewhere\n");
    dir.write("Groceries.md", shifted);
    auto result = Surgeon::setStatus(collection, file, ref(kRent), 0);
    EXPECT_EQ(result.outcome, Outcome::changed);
    EXPECT_EQ(result.row, 5);
    EXPECT_EQ(dir.read("Groceries.md"), replaced(shifted, kRentLine, "- [ ] pay rent"));

    // The same words twice: each entry keeps the line the reader gives it, not the first match.
    const QBUUID first = QBUUID::random(), second = QBUUID::random();
    const std::string twice = "---\nid: " + kNote.string() + "\ncreated: 2024-01-02T03:04:05Z\nqb-tasks: " +
                              entry(0, first, "- [ ] call mom") + "," + entry(1, second, "- [ ] call mom") +
                              "\n---\nnew first line\n- [ ] call mom\n- [ ] call mom\n";
    dir.write("Groceries.md", twice);
    result = Surgeon::setStatus(collection, file, ref(first), 1);
    EXPECT_EQ(result.row, 2);
    EXPECT_EQ(dir.read("Groceries.md"), replaced(twice, "- [ ] call mom\n- [ ] call mom", "- [ ] call mom\n- [/] call mom"));

    // An entry whose words are nowhere any more: not found, nothing written.
    const std::string reworded = replaced(groceries(), kRentLine, "- [x] pay the landlord");
    dir.write("Groceries.md", reworded);
    EXPECT_EQ(Surgeon::setStatus(collection, file, ref(kRent), 0).outcome, Outcome::notFound);
    EXPECT_EQ(dir.read("Groceries.md"), reworded);
}

TEST_F(SurgeonFiles, WithoutAnEntryTheIndexRowMustStillHoldTheSameWords) {
    // Front matter without task entries (a note written elsewhere): found by the index's row and
    // hash, and the front matter stays exactly as it was.
    const std::string noEntries = "---\nid: " + kNote.string() + "\ncreated: 2024-01-02T03:04:05Z\nqb-folded: 2\n---\n# Chores\n- [ ] sweep\n## Later\n";
    struct FallbackCase {
        const char* name;
        QBTaskReference reference;
        Outcome outcome;
    };
    const std::vector<FallbackCase> cases = {
        {"row and hash agree", {kMilk, 1, h("- [ ] sweep")}, Outcome::changed},
        {"the row holds other words", {kMilk, 1, h("- [ ] mop")}, Outcome::notFound},
        {"no hash to check the row by", {kMilk, 1, std::nullopt}, Outcome::notFound},
        {"the row is no task", {kMilk, 0, h("- [ ] sweep")}, Outcome::notFound},
        {"no such row", {kMilk, 9, h("- [ ] sweep")}, Outcome::notFound},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write("Groceries.md", noEntries);
        EXPECT_EQ(Surgeon::setStatus(collection, file, c.reference, 2).outcome, c.outcome);
        EXPECT_EQ(dir.read("Groceries.md"),
                  c.outcome == Outcome::changed ? replaced(noEntries, "- [ ] sweep", "- [x] sweep done:2026-03-05") : noEntries);
    }
    // A comment moves the fold below it; the missing task line is not added.
    dir.write("Groceries.md", noEntries);
    Surgeon::addComment(collection, file, {kMilk, 1, h("- [ ] sweep")}, "corners too");
    EXPECT_EQ(dir.read("Groceries.md"), replaced(replaced(noEntries, "qb-folded: 2", "qb-folded: 3"), "- [ ] sweep\n", "- [ ] sweep\n> corners too\n"));
}

TEST_F(SurgeonFiles, RefusalsLeaveTheFileAsItWas) {
    const std::string g = groceries();
    struct Refusal {
        const char* name;
        std::string bytes;
        std::function<void(Surgeon::Collection&)> setUp;
        std::function<void(const QBSyncError&)> check;
    };
    const std::vector<Refusal> cases = {
        {"a read-only collection", g, [](auto& c) { c.mode = QBCollectionMode::readOnly; },
         [](const QBSyncError& e) {
             EXPECT_EQ(e.kind(), QBSyncError::Case::writeFailed);
             EXPECT_NE(std::string(e.what()).find("read-only"), std::string::npos) << e.what();
         }},
        {"bytes that are not UTF-8", replaced(g, "pay rent", "pay r\xFF" "ent"), [](auto&) {},
         [](const QBSyncError& e) {
             EXPECT_EQ(e.kind(), QBSyncError::Case::readFailed);
             EXPECT_NE(std::string(e.what()).find("Groceries.md"), std::string::npos) << e.what();
             EXPECT_NE(std::string(e.what()).find("UTF-8"), std::string::npos) << e.what();
         }},
        {"an edit made elsewhere between the read and the write", g,
         [this](auto& c) { c.afterRead = [this] { dir.write("Groceries.md", "edited elsewhere\n"); }; },
         [](const QBSyncError& e) { EXPECT_TRUE(e.isChangedSinceRead()) << e.what(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write("Groceries.md", c.bytes);
        Surgeon::Collection refusing = collection;
        c.setUp(refusing);
        const std::string before = dir.read("Groceries.md");
        try {
            Surgeon::setStatus(refusing, file, ref(kMilk), 2);
            ADD_FAILURE() << "no error";
        } catch (const QBSyncError& e) {
            c.check(e);
        }
        const std::string expected = refusing.afterRead ? "edited elsewhere\n" : before;
        EXPECT_EQ(dir.read("Groceries.md"), expected);
    }
    EXPECT_THROW(Surgeon::setStatus(collection, dir / "Missing.md", ref(kMilk), 2), QBSyncError);
    EXPECT_EQ(QBFilesUnder(dir.path()).size(), 1u) << "no temporary file left behind";
}

TEST_F(SurgeonFiles, TheNewFileKeepsTheOldOnesAttributesAndMode) {
    dir.write("Groceries.md", groceries());
    const std::string value = "kept";
    if (::setxattr(file.c_str(), "user.quillbook.test", value.data(), value.size(), 0) != 0)
        GTEST_SKIP() << "this file system keeps no user attributes";
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const auto inode = fs::status(file);
    ASSERT_TRUE(Surgeon::setStatus(collection, file, ref(kMilk), 2).changed());
    char buffer[16] = {};
    const auto n = ::getxattr(file.c_str(), "user.quillbook.test", buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0), value);
    EXPECT_EQ(fs::status(file).permissions(), inode.permissions());
}

TEST_F(SurgeonFiles, ResultDescribesTheLineAndItsComments) {
    dir.write("Groceries.md", groceries());
    const auto result = Surgeon::addComment(collection, file, ref(kMilk), "organic");
    EXPECT_EQ(result.row, 1);
    EXPECT_EQ(result.fileLine, 8) << "seven lines of front matter and the heading above it";
    EXPECT_EQ(result.line, kMilkLine);
    EXPECT_EQ(result.comments, (std::vector<std::string>{"from the farm", "organic"}));
}

}  // namespace

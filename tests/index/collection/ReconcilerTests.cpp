#include "QBCore/index/collection/QBExternalPositionDigest.hpp"
#include "QBCore/index/collection/QBFileAvailability.hpp"
#include "QBCore/index/collection/QBHiddenDirReconciler.hpp"
#include "QBCore/index/collection/QBModificationDate.hpp"
#include "QBCore/platform/QBLog.hpp"
#include "support/QBTestSupport.hpp"

#include <sys/wait.h>

#include <map>
#include <mutex>

namespace fs = std::filesystem;
using Kind = QBHiddenDirReconciler::Move::Kind;
using Move = QBHiddenDirReconciler::Move;

namespace {
std::mutex gLinesLock;
std::vector<std::string> gLines;
void captureLine(QBLogLevel, const std::string& category, const std::string& line) {
    if (category != "HiddenDirReconciler") return;
    std::lock_guard g(gLinesLock);
    gLines.push_back(line);
}

// Every file under a folder with its bytes, so "nothing changed" can be checked exactly.
std::map<std::string, std::string> snapshot(const QBTempDir& dir) {
    std::map<std::string, std::string> out;
    for (auto& e : fs::recursive_directory_iterator(dir.path())) {
        const std::string rel = e.path().lexically_relative(dir.path()).string();
        out[rel] = e.is_directory() ? "<folder>" : dir.read(rel);
    }
    return out;
}
}  // namespace

void PrintTo(const Move& m, std::ostream* os) {
    *os << Move::rawValue(m.kind) << "(" << m.from.string() << " → " << m.to.string() << ")";
}

class ReconcilerTest : public ::testing::Test {
protected:
    void SetUp() override {
        QBLog::setFileLogging(false);
        gLines.clear();
        QBLog::setSink(captureLine);
    }
    void TearDown() override { QBLog::setSink(nullptr); }

    // One fork of each kind of trouble.
    void buildForkedCollection() {
        dir.write(".daily/20260105.md", "same day");
        dir.write(".daily 2/20260105.md", "same day");           // duplicate
        dir.write(".daily 2/20260106.md", "new day");            // moved
        dir.write(".daily 2/.DS_Store", "metadata");              // ignored
        dir.write(".daily 3/20260105.md", "the other device's"); // daily collision: left
        dir.write(".trash/Old.md", "ours");
        dir.write(".trash/Old (recovered).md", "an earlier recovery");
        dir.write(".trash 2/Old.md", "theirs");                  // recovered, first name taken
        dir.write(".trash 2/sub/Deep.md", "deep");                // moved into a new subfolder
        dir.write(".templates 2/Meeting.md", "template");        // canonical folder missing
        dir.write(".daily copy/x.md", "not a fork");
        dir.write(".queries 2/q.json", "not reconciled here");
        QBModificationDate::set(dir / ".daily 2/20260106.md", kOldDate);
    }

    std::vector<Move> expectedMoves() const {
        return {
            {dir / ".daily 2/20260105.md", dir / ".daily/20260105.md", Kind::deletedDuplicate},
            {dir / ".daily 2/20260106.md", dir / ".daily/20260106.md", Kind::moved},
            {dir / ".templates 2/Meeting.md", dir / ".templates/Meeting.md", Kind::moved},
            {dir / ".trash 2/Old.md", dir / ".trash/Old (recovered 2).md", Kind::recoveredCollision},
            {dir / ".trash 2/sub/Deep.md", dir / ".trash/sub/Deep.md", Kind::moved},
        };
    }

    const QBFileTime kOldDate{std::chrono::seconds(1'600'000'000) + std::chrono::nanoseconds(123456789)};
    QBTempDir dir;
};

TEST_F(ReconcilerTest, ForkNames) {
    struct Case {
        const char* name;
        std::optional<std::string> canonical;
    } cases[] = {
        {".daily 2", ".daily"},     {".trash 10", ".trash"},  {".templates 3", ".templates"},
        {".daily copy", std::nullopt}, {".daily 2a", std::nullopt}, {".daily", std::nullopt},
        {".daily ", std::nullopt},  {".daily  2", std::nullopt}, {".queries 2", std::nullopt},
        {"daily 2", std::nullopt},  {".daily -2", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(QBHiddenDirReconciler::canonicalFolderName(c.name), c.canonical) << c.name;
}

TEST_F(ReconcilerTest, MergesEachKindOfItemAndNeverOverwrites) {
    buildForkedCollection();
    const auto report = QBHiddenDirReconciler::reconcile(dir.path(), false);

    EXPECT_EQ(report.moves, expectedMoves());
    EXPECT_EQ(report.forksProcessed, (std::vector<std::string>{".daily 2", ".daily 3", ".templates 2", ".trash 2"}));
    EXPECT_EQ(report.forksRemoved, (std::vector<std::string>{".daily 2", ".templates 2", ".trash 2"}));
    EXPECT_TRUE(report.errors.empty());

    EXPECT_EQ(dir.read(".daily/20260105.md"), "same day");
    EXPECT_EQ(dir.read(".daily/20260106.md"), "new day");
    EXPECT_EQ(QBModificationDate::read(dir / ".daily/20260106.md"), kOldDate);  // a move is not an edit
    EXPECT_EQ(dir.read(".daily 3/20260105.md"), "the other device's");
    EXPECT_EQ(dir.read(".trash/Old.md"), "ours");
    EXPECT_EQ(dir.read(".trash/Old (recovered).md"), "an earlier recovery");
    EXPECT_EQ(dir.read(".trash/Old (recovered 2).md"), "theirs");
    EXPECT_EQ(dir.read(".trash/sub/Deep.md"), "deep");
    EXPECT_EQ(dir.read(".templates/Meeting.md"), "template");
    EXPECT_FALSE(fs::exists(dir / ".daily 2"));
    EXPECT_TRUE(fs::exists(dir / ".daily copy/x.md"));
    EXPECT_TRUE(fs::exists(dir / ".queries 2/q.json"));

    EXPECT_EQ(gLines, (std::vector<std::string>{
                          "Reconciling 4 forked hidden dir(s)",
                          (dir / ".daily 3/20260105.md").string() +
                              ": differs from the existing daily note — left in the conflict copy for manual review ",
                          (dir / ".daily 3").string() + ": left in place — 1 unmerged item(s)",
                          "Reconcile done: moved=3 dupes=1 recovered=1 forksRemoved=3 errors=0",
                      }));

    // A second run finds only the daily conflict, still left alone.
    gLines.clear();
    const auto again = QBHiddenDirReconciler::reconcile(dir.path(), false);
    EXPECT_TRUE(again.moves.empty());
    EXPECT_EQ(again.forksProcessed, std::vector<std::string>{".daily 3"});
}

TEST_F(ReconcilerTest, DryRunChangesNothingAndReportsWhatARunWouldDo) {
    buildForkedCollection();
    // Two forks bringing the same new name: the second must see the first's planned move.
    dir.write(".templates 3/Meeting.md", "another template");
    const auto before = snapshot(dir);
    const auto dry = QBHiddenDirReconciler::reconcile(dir.path(), true);
    EXPECT_EQ(snapshot(dir), before);
    EXPECT_EQ(gLines.front(), "Reconciling 5 forked hidden dir(s) (DRY RUN)");

    const auto real = QBHiddenDirReconciler::reconcile(dir.path(), false);
    EXPECT_EQ(dry.moves, real.moves);
    EXPECT_EQ(dry.forksRemoved, real.forksRemoved);
    EXPECT_TRUE(std::find(real.moves.begin(), real.moves.end(),
                          Move{dir / ".templates 3/Meeting.md", dir / ".templates/Meeting (recovered).md",
                               Kind::recoveredCollision}) != real.moves.end());
    EXPECT_EQ(dir.read(".templates/Meeting (recovered).md"), "another template");
}

TEST_F(ReconcilerTest, FailedItemsAreCollectedAndTheRestStillMerged) {
    dir.write(".trash/blocker", "a file where the fork has a folder");
    dir.write(".trash 2/blocker/Inside.md", "cannot go there");
    dir.write(".trash 2/Fine.md", "fine");
    const auto report = QBHiddenDirReconciler::reconcile(dir.path(), false);
    ASSERT_EQ(report.errors.size(), 1u);
    EXPECT_NE(report.errors[0].find("Inside.md"), std::string::npos) << report.errors[0];
    EXPECT_EQ(report.moves, (std::vector<Move>{{dir / ".trash 2/Fine.md", dir / ".trash/Fine.md", Kind::moved}}));
    EXPECT_TRUE(report.forksRemoved.empty());
    EXPECT_EQ(dir.read(".trash 2/blocker/Inside.md"), "cannot go there");
    EXPECT_EQ(gLines.back(), "Reconcile done: moved=1 dupes=0 recovered=0 forksRemoved=0 errors=1");
}

TEST_F(ReconcilerTest, RecoveredNamesKeepTheExtensionLast) {
    std::set<fs::path> taken{"/c/Note (recovered).md", "/c/Note (recovered 2).md"};
    auto isTaken = [&](const fs::path& p) { return taken.count(p) > 0; };
    EXPECT_EQ(QBHiddenDirReconciler::recoveredPath("/c/Note.md", isTaken), fs::path("/c/Note (recovered 3).md"));
    EXPECT_EQ(QBHiddenDirReconciler::recoveredPath("/c/Plain", isTaken), fs::path("/c/Plain (recovered)"));
    EXPECT_EQ(QBHiddenDirReconciler::recoveredPath("/c/a.b.md", isTaken), fs::path("/c/a.b (recovered).md"));
    EXPECT_EQ(Move::rawValue(Kind::moved), "moved");
    EXPECT_EQ(Move::rawValue(Kind::deletedDuplicate), "deletedDuplicate");
    EXPECT_EQ(Move::rawValue(Kind::recoveredCollision), "recoveredCollision");
}

TEST_F(ReconcilerTest, FileDatesPositionDigestAndAvailability) {
    dir.write("n.md", "12345");
    const QBFileTime date{std::chrono::seconds(1'700'000'000) + std::chrono::nanoseconds(5)};
    ASSERT_TRUE(QBModificationDate::set(dir / "n.md", date));
    EXPECT_EQ(QBModificationDate::read(dir / "n.md"), date);
    const auto digest = QBExternalPositionDigest::of(dir / "n.md");
    ASSERT_TRUE(digest);
    EXPECT_EQ(digest->size, 5u);
    EXPECT_EQ(digest->modificationDate, date);
    EXPECT_EQ(digest->text(), "5:1700000000.000000005");

    QBModificationDate::preserving(dir / "n.md", [&] { dir.write("n.md", "123456"); });
    EXPECT_EQ(QBModificationDate::read(dir / "n.md"), date);
    EXPECT_NE(QBExternalPositionDigest::of(dir / "n.md"), digest);  // the size tells

    EXPECT_FALSE(QBExternalPositionDigest::of(dir / "missing.md"));
    EXPECT_FALSE(QBModificationDate::read(dir / "missing.md"));
    EXPECT_FALSE(QBFileAvailability::isDataless(dir / "n.md"));
}

TEST_F(ReconcilerTest, ReconcileCommandDryRunPrintsAndLeavesFiles) {
    QBTempHome home;  // the command logs under HOME
    buildForkedCollection();
    const auto before = snapshot(dir);
    const std::string command = std::string(QB_QUILLBOOK_BINARY) + " reconcile --dry-run --path '" + dir.path().string() + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
    const int status = ::pclose(pipe);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(snapshot(dir), before);
    EXPECT_EQ(out,
              "Dry run: nothing was changed.\n"
              "deletedDuplicate\t.daily 2/20260105.md (same as .daily/20260105.md)\n"
              "moved\t.daily 2/20260106.md → .daily/20260106.md\n"
              "moved\t.templates 2/Meeting.md → .templates/Meeting.md\n"
              "recoveredCollision\t.trash 2/Old.md → .trash/Old (recovered 2).md\n"
              "moved\t.trash 2/sub/Deep.md → .trash/sub/Deep.md\n"
              "removed\t.daily 2\n"
              "removed\t.templates 2\n"
              "removed\t.trash 2\n"
              "kept\t.daily 3 (unmerged items left for review)\n"
              "moved=3 dupes=1 recovered=1 forksRemoved=3 errors=0\n");
}

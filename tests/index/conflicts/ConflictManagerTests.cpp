#include "QBCore/index/conflicts/QBConflictManager.hpp"
#include "QBCore/platform/QBNotificationCenter.hpp"
#include "QBCore/platform/QBSiblingFileVersionStore.hpp"
#include "ConflictTestSupport.hpp"
#include "support/QBTestSupport.hpp"

namespace fs = std::filesystem;

namespace {

QBFileFrontMatter frontMatter(std::optional<std::string> title, std::map<std::string, std::string> properties = {}) {
    QBFileFrontMatter fm;
    fm.id = *QBUUID::parse("6F1C9A52-3B7E-4D0A-9C11-2E5B8F0D7A34");
    fm.title = std::move(title);
    fm.userProperties = std::move(properties);
    return fm;
}

class ConflictManagerTest : public ::testing::Test {
protected:
    QBConflictManager::PendingConflict make(const fs::path& file, std::string mine, std::string theirs) {
        return QBConflictManager::makeConflict("Plan", file, std::move(mine), frontMatter("Plan"), std::move(theirs),
                                               frontMatter("Plan"), std::nullopt, std::nullopt);
    }
    QBConflictManager manager;
    int posts = 0;
    QBObservation observation{QBConflictManager::changedNotification, [this](const QBNotification&) { ++posts; }};
};

}  // namespace

TEST_F(ConflictManagerTest, MakingAConflictComputesBothDiffsAndStampsNow) {
    const QBInstant now = QBInstant(std::chrono::seconds(1717236000));
    QBScopedClock clock(now, "UTC");
    auto c = QBConflictManager::makeConflict(
        "Plan", "/notes/Plan.md", "a\nb\nc\n", frontMatter("Plan", {{"status", "draft"}, {"owner", "me"}}), "a\nB\nc\nd\n",
        frontMatter("Plan", {{"status", "done"}, {"due", "2024-06-01"}}), QBInstant(std::chrono::seconds(1717235000)),
        "ABCDEF1");
    EXPECT_EQ(c.dateDetected, now);
    EXPECT_FALSE(c.id.isNil());
    EXPECT_FALSE(c.isSnoozed);
    EXPECT_EQ(c.theirDevice, "ABCDEF1");
    EXPECT_EQ(c.diffSummary, (QBLineDiff::DiffSummary{1, 0, 1, false}));
    ASSERT_EQ(c.diffLines.size(), 5u);
    EXPECT_EQ(c.diffLines[1].text, "b");
    EXPECT_EQ(c.diffLines[2].text, "B");
    EXPECT_EQ(c.propertySummary, (QBPropertyDiff::PropertyDiffSummary{1, 1, 1, false}));
    EXPECT_EQ(c.propertyChanges.front(), QBPropertyDiff::PropertyChange::unchanged("title", "Plan"));
}

TEST_F(ConflictManagerTest, AddReplacesTheEntryOfTheSameFileInPlaceAndPostsEveryChange) {
    auto first = make("/notes/A.md", "a\n", "a1\n");
    auto second = make("/notes/B.md", "b\n", "b1\n");
    auto newerA = make("/notes/A.md", "a\n", "a2\n");
    manager.add(first);
    manager.add(second);
    manager.add(newerA);
    EXPECT_EQ(posts, 3);
    ASSERT_EQ(manager.pending().size(), 2u);
    EXPECT_EQ(manager.pending()[0].id, newerA.id);
    EXPECT_EQ(manager.pending()[0].theirText, "a2\n");
    EXPECT_EQ(manager.pending()[1].id, second.id);
    EXPECT_EQ(manager.conflict("/notes/A.md")->id, newerA.id);
    EXPECT_FALSE(manager.conflict("/notes/C.md").has_value());
}

TEST_F(ConflictManagerTest, SnoozeHidesUntilTheNextChangeAndRemovalsPostOnlyWhenSomethingGoes) {
    auto a = make("/notes/A.md", "a\n", "a1\n");
    auto b = make("/notes/B.md", "b\n", "b1\n");
    manager.add(a);
    manager.add(b);
    posts = 0;

    manager.snooze(a.id);
    manager.snooze(a.id);           // already snoozed
    manager.snooze(QBUUID::random());
    EXPECT_EQ(posts, 1);
    EXPECT_TRUE(manager.pending()[0].isSnoozed) << "snoozed entries stay pending";
    manager.add(make("/notes/A.md", "a\n", "a2\n"));
    EXPECT_FALSE(manager.conflict("/notes/A.md")->isSnoozed) << "a new divergence shows again";

    posts = 0;
    manager.remove(QBUUID::random());
    manager.remove(fs::path("/notes/C.md"));
    EXPECT_EQ(posts, 0);
    manager.remove(b.id);
    manager.remove(fs::path("/notes/A.md"));
    EXPECT_EQ(posts, 2);
    EXPECT_TRUE(manager.pending().empty());

    manager.add(a);
    manager.add(b);
    posts = 0;
    manager.dismissAll();
    manager.dismissAll();
    EXPECT_EQ(posts, 1);
    EXPECT_TRUE(manager.pending().empty());
}

TEST_F(ConflictManagerTest, ResolvingWritesTheChosenOrMergedTextAndRemovesTheEntry) {
    struct Written { fs::path file; std::string text; QBFileFrontMatter fm; };
    std::vector<Written> written;
    manager.setWriter([&](const QBConflictManager::PendingConflict& c, const std::string& text, const QBFileFrontMatter& fm) {
        written.push_back({c.fileURL, text, fm});
    });
    auto mineFM = frontMatter("Plan", {{"status", "draft"}});
    auto theirFM = frontMatter("Plan v2", {{"status", "done"}, {"due", "2024-06-01"}});
    auto add = [&](const char* file) {
        auto c = QBConflictManager::makeConflict("Plan", file, "intro\nmy line\nend\n", mineFM,
                                                 "intro\ntheir line\nend\nextra\n", theirFM, std::nullopt, std::nullopt);
        manager.add(c);
        return c.id;
    };

    auto theirs = add("/notes/T.md");
    EXPECT_TRUE(manager.resolve(theirs, QBConflictManager::Choice::theirs));
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].text, "intro\ntheir line\nend\nextra\n");
    EXPECT_EQ(written[0].fm, theirFM);
    EXPECT_FALSE(manager.conflict("/notes/T.md").has_value());

    auto merged = add("/notes/M.md");
    EXPECT_TRUE(manager.resolve(merged, std::map<int, std::string>{{0, "both"}}));
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[1].text, "intro\nmy line\ntheir line\nend\nextra\n");
    EXPECT_EQ(written[1].fm.title, "Plan");  // both differ: mine
    EXPECT_EQ(written[1].fm.userProperties, (std::map<std::string, std::string>{{"due", "2024-06-01"}, {"status", "draft"}}));
    EXPECT_TRUE(manager.pending().empty());

    EXPECT_FALSE(manager.resolve(merged, QBConflictManager::Choice::mine)) << "already resolved";
    EXPECT_EQ(written.size(), 2u);
}

TEST_F(ConflictManagerTest, AWriterThatRefusesLeavesTheConflictPending) {
    auto c = make("/notes/A.md", "a\n", "b\n");
    manager.add(c);
    EXPECT_THROW(manager.resolve(c.id, QBConflictManager::Choice::mine), std::logic_error) << "no writer";
    manager.setWriter([](const auto&, const std::string&, const QBFileFrontMatter&) {
        throw std::runtime_error("“A.md” changed on disk since it was read; nothing was written");
    });
    posts = 0;
    EXPECT_THROW(manager.resolve(c.id, QBConflictManager::Choice::theirs), std::runtime_error);
    EXPECT_EQ(manager.pending().size(), 1u);
    EXPECT_EQ(posts, 0);
}

TEST_F(ConflictManagerTest, ReviewAddsDifferingVersionsAndMarksMatchingOnesResolved) {
    QBTempDir dir;
    dir.write("Plan.md", "same\n");
    dir.write("Plan (Ann's conflicted copy 2024-01-02).md", "same\n");
    dir.write("Plan.sync-conflict-20240102-153045-ABCDEF1.md", "different\n");
    dir.write("Plan (conflict 2024-01-03 120000).md", "\xFF unreadable");
    setModificationTime(dir / "Plan.sync-conflict-20240102-153045-ABCDEF1.md", 1700000000);
    QBSiblingFileVersionStore store;
    auto read = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::string text(std::istreambuf_iterator<char>(in), {});
        if (text.find('\xFF') != std::string::npos) throw std::runtime_error("not UTF-8");
        return std::make_pair(text, frontMatter("Plan"));
    };

    EXPECT_EQ(manager.review(store, dir / "Plan.md", "Plan", "same\n", frontMatter("Plan"), read), 1);
    auto pending = manager.conflict(dir / "Plan.md");
    ASSERT_TRUE(pending.has_value());
    EXPECT_EQ(pending->theirText, "different\n");
    EXPECT_EQ(pending->theirDevice, "ABCDEF1");
    EXPECT_EQ(pending->theirModDate, QBInstant(std::chrono::seconds(1700000000)));
    EXPECT_EQ(posts, 1);
    // The identical copy is settled; the differing one and the unreadable one are still open.
    auto left = store.unresolvedVersions(dir / "Plan.md");
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].location.filename(), "Plan (conflict 2024-01-03 120000).md");
    EXPECT_EQ(left[1].location.filename(), "Plan.sync-conflict-20240102-153045-ABCDEF1.md");
}

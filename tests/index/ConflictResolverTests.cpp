#include "QBCore/index/QBConflictResolver.hpp"
#include "QBCore/platform/QBAtomicFile.hpp"
#include "QBCore/platform/QBSiblingFileVersionStore.hpp"
#include "ConflictTestSupport.hpp"
#include "support/QBTestSupport.hpp"

namespace fs = std::filesystem;

namespace {

const char* kSyncthingCopy = "Plan.sync-conflict-20240102-153045-ABCDEF1.md";
const char* kDropboxCopy = "Plan (Ann's conflicted copy 2024-01-02).md";

QBInstant at(long seconds) { return QBInstant(std::chrono::seconds(seconds)); }

// The real store with its replacement failing, as a full disk or a vanished copy would.
class FailingReplaceStore final : public QBFileVersionStore {
public:
    explicit FailingReplaceStore(QBFileVersionStore& inner) : inner_(inner) {}
    QBFileVersion currentVersion(const fs::path& f) const override { return inner_.currentVersion(f); }
    std::vector<QBFileVersion> unresolvedVersions(const fs::path& f) const override { return inner_.unresolvedVersions(f); }
    void replaceItem(const fs::path& file, const QBFileVersion&) override {
        throw QBFileError(QBFileError::Kind::writeFailed, file, "Could not write: No space left on device");
    }
    void markResolved(const QBFileVersion& v) override { inner_.markResolved(v); ++marked; }
    void remove(const QBFileVersion& v) override { inner_.remove(v); ++removed; }
    int marked = 0, removed = 0;

private:
    QBFileVersionStore& inner_;
};

class ConflictResolverTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir.write("Plan.md", "mine\n");
        setModificationTime(dir / "Plan.md", 1700000000);
    }
    QBTempDir dir;
    QBSiblingFileVersionStore store;
    QBConflictResolver resolver{store};
};

}  // namespace

TEST_F(ConflictResolverTest, WithoutCopiesTheFileIsTheWinnerAndNothingHappens) {
    dir.write("Planning (conflict 2024-01-02 120000).md", "a different note's copy");
    auto result = resolver.resolve(dir / "Plan.md");
    EXPECT_EQ(result, (QBConflictResolver::ConflictCheckResult{false, dir / "Plan.md", at(1700000000)}));
    EXPECT_TRUE(fs::exists(dir / "Planning (conflict 2024-01-02 120000).md"));
}

TEST_F(ConflictResolverTest, EqualDatesKeepTheCurrentFileAndRemoveTheCopy) {
    dir.write(kSyncthingCopy, "theirs\n");
    setModificationTime(dir / kSyncthingCopy, 1700000000);

    auto result = resolver.resolve(dir / "Plan.md");
    EXPECT_EQ(result, (QBConflictResolver::ConflictCheckResult{true, dir / "Plan.md", at(1700000000)}));
    EXPECT_EQ(dir.read("Plan.md"), "mine\n");
    EXPECT_FALSE(fs::exists(dir / kSyncthingCopy));
}

TEST_F(ConflictResolverTest, ANewerCopyReplacesTheFileWithItsBytesAndDate) {
    dir.write(kSyncthingCopy, "theirs, one second later\n");
    setModificationTime(dir / kSyncthingCopy, 1700000001, 250000123);
    dir.write(kDropboxCopy, "older\n");
    setModificationTime(dir / kDropboxCopy, 1699999000);
    ::chmod((dir / "Plan.md").c_str(), 0600);

    auto result = resolver.resolve(dir / "Plan.md");
    EXPECT_TRUE(result.hadConflicts);
    EXPECT_EQ(result.winningURL, dir / kSyncthingCopy);
    EXPECT_EQ(result.winningModificationDate, QBInstant(std::chrono::milliseconds(1700000001250)));
    EXPECT_EQ(dir.read("Plan.md"), "theirs, one second later\n");
    // The file carries the winner's exact time: a copy left behind would now tie, not win again.
    const auto mtime = modificationTimeOf(dir / "Plan.md");
    EXPECT_EQ(mtime.tv_sec, 1700000001);
    EXPECT_EQ(mtime.tv_nsec, 250000123);
    struct stat st {};
    ::stat((dir / "Plan.md").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the note keeps its own permissions";
    EXPECT_FALSE(fs::exists(dir / kSyncthingCopy));
    EXPECT_FALSE(fs::exists(dir / kDropboxCopy));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1) << "no temp files left";

    EXPECT_FALSE(resolver.resolve(dir / "Plan.md").hadConflicts);
}

TEST_F(ConflictResolverTest, AmongCopiesTheNewestWinsAndTiesKeepTheEarlierOne) {
    dir.write(kDropboxCopy, "dropbox\n");
    dir.write(kSyncthingCopy, "syncthing\n");
    setModificationTime(dir / kDropboxCopy, 1700000050);     // listed first
    setModificationTime(dir / kSyncthingCopy, 1700000050);
    auto result = resolver.resolve(dir / "Plan.md");
    EXPECT_EQ(result.winningURL, dir / kDropboxCopy);
    EXPECT_EQ(dir.read("Plan.md"), "dropbox\n");
}

TEST_F(ConflictResolverTest, AMissingNoteIsRecreatedFromItsNewestCopy) {
    fs::remove(dir / "Plan.md");
    dir.write(kSyncthingCopy, "only the copy survived\n");
    auto result = resolver.resolve(dir / "Plan.md");
    EXPECT_EQ(result.winningURL, dir / kSyncthingCopy);
    EXPECT_EQ(dir.read("Plan.md"), "only the copy survived\n");
}

TEST_F(ConflictResolverTest, AFailedReplacementLeavesEveryVersionInPlaceAndUnresolved) {
    dir.write(kSyncthingCopy, "newer\n");
    setModificationTime(dir / kSyncthingCopy, 1700000100);
    dir.write(kDropboxCopy, "older\n");
    setModificationTime(dir / kDropboxCopy, 1600000000);

    FailingReplaceStore failing(store);
    QBConflictResolver failingResolver(failing);
    EXPECT_THROW(failingResolver.resolve(dir / "Plan.md"), QBFileError);
    EXPECT_EQ(failing.marked, 0);
    EXPECT_EQ(failing.removed, 0);
    EXPECT_EQ(dir.read("Plan.md"), "mine\n");
    EXPECT_EQ(dir.read(kSyncthingCopy), "newer\n");
    EXPECT_EQ(dir.read(kDropboxCopy), "older\n");

    // The next check tries again and settles it.
    auto result = resolver.resolve(dir / "Plan.md");
    EXPECT_EQ(result.winningURL, dir / kSyncthingCopy);
    EXPECT_EQ(dir.read("Plan.md"), "newer\n");
}

#include "QBCore/index/conflicts/QBConflictResolver.hpp"
#include "QBCore/platform/QBAtomicFile.hpp"
#include "QBCore/platform/QBSiblingFileVersionStore.hpp"
#include "ConflictTestSupport.hpp"
#include "support/QBTestSupport.hpp"

#include <fstream>
#include <map>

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
    fs::path moveAside(const QBFileVersion& v, const fs::path& folder) override {
        ++setAside;
        return inner_.moveAside(v, folder);
    }
    int marked = 0, setAside = 0;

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
    QBConflictResolver resolver{store, dir / ".trash"};
};


struct Version {
    std::string name;
    std::string bytes;
    long mtime;
};

}  // namespace

TEST(ConflictResolver, TheNewestVersionWinsAndEveryCopyGoesToTheTrash) {
    const std::string syncthing = kSyncthingCopy, dropbox = kDropboxCopy;
    const std::string other = "Planning (conflict 2024-01-02 120000).md";  // another note's copy
    struct Case {
        const char* name;
        std::vector<Version> before;  // "Plan.md" and its copies, with their modification times
        bool hadConflicts;
        std::string winner;
        long winningTime;
        std::map<std::string, std::string> after;  // every file of the folder afterwards
    } cases[] = {
        {"no copies: nothing happens",
         {{"Plan.md", "mine", 1700000000}, {other, "other", 1700000500}},
         false, "Plan.md", 1700000000,
         {{"Plan.md", "mine"}, {other, "other"}}},
        {"equal dates: the current file wins the tie",
         {{"Plan.md", "mine", 1700000000}, {syncthing, "theirs", 1700000000}},
         true, "Plan.md", 1700000000,
         {{"Plan.md", "mine"}, {".trash/" + syncthing, "theirs"}}},
        {"an older copy loses",
         {{"Plan.md", "mine", 1700000000}, {syncthing, "theirs", 1600000000}},
         true, "Plan.md", 1700000000,
         {{"Plan.md", "mine"}, {".trash/" + syncthing, "theirs"}}},
        {"a copy one second newer replaces the file; the older copy is set aside too",
         {{"Plan.md", "mine", 1700000000}, {syncthing, "newer", 1700000001}, {dropbox, "older", 1699999000}},
         true, syncthing, 1700000001,
         {{"Plan.md", "newer"}, {".trash/" + syncthing, "newer"}, {".trash/" + dropbox, "older"}}},
        {"among copies of equal date the one listed first wins",
         {{"Plan.md", "mine", 1700000000}, {dropbox, "dropbox", 1700000050}, {syncthing, "syncthing", 1700000050}},
         true, dropbox, 1700000050,
         {{"Plan.md", "dropbox"}, {".trash/" + dropbox, "dropbox"}, {".trash/" + syncthing, "syncthing"}}},
        {"a missing note is recreated from its newest copy",
         {{syncthing, "only the copy survived", 1700000000}},
         true, syncthing, 1700000000,
         {{"Plan.md", "only the copy survived"}, {".trash/" + syncthing, "only the copy survived"}}},
        {"a copy of that name already in the trash stays; the new one keeps its name in a numbered folder",
         {{"Plan.md", "mine", 1700000000}, {syncthing, "theirs", 1690000000}, {".trash/" + syncthing, "resolved before", 1}},
         true, "Plan.md", 1700000000,
         {{"Plan.md", "mine"}, {".trash/" + syncthing, "resolved before"}, {".trash/2/" + syncthing, "theirs"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QBTempDir dir;
        for (const Version& v : c.before) {
            dir.write(v.name, v.bytes);
            setModificationTime(dir / v.name, v.mtime);
        }
        QBSiblingFileVersionStore store;
        const auto result = QBConflictResolver(store, dir / ".trash").resolve(dir / "Plan.md");
        EXPECT_EQ(result, (QBConflictResolver::ConflictCheckResult{c.hadConflicts, dir / c.winner, at(c.winningTime)}));
        EXPECT_EQ(QBFilesUnder(dir.path()), c.after);
        EXPECT_TRUE(store.unresolvedVersions(dir / "Plan.md").empty());
    }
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
    EXPECT_EQ(QBFilesUnder(dir.path()), (std::map<std::string, std::string>{{"Plan.md", "theirs, one second later\n"},
                                                                         {".trash/" + std::string(kSyncthingCopy), "theirs, one second later\n"},
                                                                         {".trash/" + std::string(kDropboxCopy), "older\n"}}))
        << "no temp files left";

    EXPECT_FALSE(resolver.resolve(dir / "Plan.md").hadConflicts);
}

TEST_F(ConflictResolverTest, AFailedReplacementLeavesEveryVersionInPlaceAndUnresolved) {
    dir.write(kSyncthingCopy, "newer\n");
    setModificationTime(dir / kSyncthingCopy, 1700000100);
    dir.write(kDropboxCopy, "older\n");
    setModificationTime(dir / kDropboxCopy, 1600000000);

    FailingReplaceStore failing(store);
    QBConflictResolver failingResolver(failing, dir / ".trash");
    EXPECT_THROW(failingResolver.resolve(dir / "Plan.md"), QBFileError);
    EXPECT_EQ(failing.marked, 0);
    EXPECT_EQ(failing.setAside, 0);
    EXPECT_EQ(dir.read("Plan.md"), "mine\n");
    EXPECT_EQ(dir.read(kSyncthingCopy), "newer\n");
    EXPECT_EQ(dir.read(kDropboxCopy), "older\n");

    // The next check tries again and settles it.
    auto result = resolver.resolve(dir / "Plan.md");
    EXPECT_EQ(result.winningURL, dir / kSyncthingCopy);
    EXPECT_EQ(dir.read("Plan.md"), "newer\n");
}

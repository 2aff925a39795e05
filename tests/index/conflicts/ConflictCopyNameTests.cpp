#include "QBCore/platform/QBConflictCopyName.hpp"
#include "QBCore/platform/QBSiblingFileVersionStore.hpp"
#include "ConflictTestSupport.hpp"
#include "support/QBTestSupport.hpp"

TEST(ConflictCopyName, RecognisesEachToolsShapeAndNamesTheOriginalAndDevice) {
    struct Case {
        const char* name;
        const char* original;
        std::optional<std::string> device;
    };
    const Case cases[] = {
        // Syncthing
        {"Plan.sync-conflict-20240102-153045-ABCDEF1.md", "Plan.md", "ABCDEF1"},
        {"v1.2 notes.sync-conflict-20240102-153045-Q7XK2LM.md", "v1.2 notes.md", "Q7XK2LM"},
        {"README.sync-conflict-20240102-153045-ABCDEF1", "README", "ABCDEF1"},
        // a copy of a copy names the real original and the device that wrote the outer copy
        {"Plan.sync-conflict-20240101-000000-AAAAAAA.sync-conflict-20240102-153045-BBBBBBB.md", "Plan.md", "BBBBBBB"},
        // Dropbox
        {"Plan (Ann's conflicted copy 2024-01-02).md", "Plan.md", "Ann"},
        {"Plan (Ann’s MacBook Pro’s conflicted copy 2024-01-02).md", "Plan.md", "Ann’s MacBook Pro"},
        {"Plan (Ann's conflicted copy 2024-01-02 (1)).md", "Plan.md", "Ann"},
        {"Plan (conflicted copy 2024-01-02 153045).md", "Plan.md", std::nullopt},
        {"Meeting (draft) (Ann's conflicted copy 2024-01-02).md", "Meeting (draft).md", "Ann"},
        // Nextcloud / ownCloud
        {"Plan (conflicted copy ann 2024-01-02 153045).md", "Plan.md", "ann"},
        {"Plan (conflict 2024-01-02 153045).md", "Plan.md", std::nullopt},
        {"Plan (DESKTOP-7Q conflict 2024-01-02).md", "Plan.md", "DESKTOP-7Q"},
        {"Plan_conflict-20240102-153045.md", "Plan.md", std::nullopt},
    };
    for (const auto& c : cases) {
        auto parsed = QBConflictCopyName::parse(c.name);
        ASSERT_TRUE(parsed.has_value()) << c.name;
        EXPECT_EQ(parsed->originalName, c.original) << c.name;
        EXPECT_EQ(parsed->deviceName, c.device) << c.name;
        EXPECT_TRUE(isConflictCopy(std::filesystem::path("/notes/sub") / c.name)) << c.name;
    }
}

TEST(ConflictCopyName, OrdinaryNamesWithParenthesesOrTheWordAreNotCopies) {
    for (const char* name : {
             "Plan.md", "Meeting (draft).md", "Trip (2024-01-02).md", "Notes (conflicted copy).md",
             "Why conflicts happen.md", "Resolve conflict 2024-01-02.md", "War (a conflict story).md",
             "Plan (conflicted copy 2024-1-2).md", "Plan.sync-conflict-2024-ABCDEF1.md", "Plan (Ann's copy 2024-01-02).md",
             "Plan_conflict-2024.md", "sync-conflict.md", "(conflicted copy 2024-01-02).md",
             "Plan (Ann conflicted copy 2024-01-02).md", "Plan (Ann's conflicted copy 2024-01-02 (x)).md",
             "Plan (conflict 2024-01-02 153045) notes.md", "Plan.sync-conflict-20240102-153045-AB_CD.md",
             "Plan (a (b) conflict 2024-01-02).md"}) {
        EXPECT_FALSE(QBConflictCopyName::parse(name).has_value()) << name;
        EXPECT_FALSE(isConflictCopy(name)) << name;
    }
}

TEST(ConflictSiblingVersionStore, ListsOnlyCopiesOfThatFileWithTheirDatesAndForgetsResolvedOnes) {
    QBTempDir dir;
    dir.write("Plan.md", "current");
    dir.write("Plan (Ann's conflicted copy 2024-01-02).md", "dropbox");
    dir.write("Plan.sync-conflict-20240102-153045-ABCDEF1.md", "syncthing");
    dir.write("Planning.sync-conflict-20240102-153045-ABCDEF1.md", "another note's copy");
    dir.write("Other (conflict 2024-01-02 120000).md", "another note's copy");
    std::filesystem::create_directories(dir / "Plan (conflict 2024-01-03 120000).md");  // a folder, not a version
    setModificationTime(dir / "Plan.sync-conflict-20240102-153045-ABCDEF1.md", 1700000000, 900000000);

    QBSiblingFileVersionStore store;
    auto versions = store.unresolvedVersions(dir / "Plan.md");
    ASSERT_EQ(versions.size(), 2u);
    EXPECT_EQ(versions[0].location, dir / "Plan (Ann's conflicted copy 2024-01-02).md");
    EXPECT_EQ(versions[0].deviceName, "Ann");
    EXPECT_EQ(versions[1].location, dir / "Plan.sync-conflict-20240102-153045-ABCDEF1.md");
    EXPECT_EQ(versions[1].deviceName, "ABCDEF1");
    EXPECT_EQ(versions[1].modificationDate, QBInstant(std::chrono::milliseconds(1700000000900)));

    store.markResolved(versions[0]);
    auto after = store.unresolvedVersions(dir / "Plan.md");
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].location, versions[1].location);
    // A resolved copy that changes again is a new version.
    setModificationTime(versions[0].location, 1700000100);
    EXPECT_EQ(store.unresolvedVersions(dir / "Plan.md").size(), 2u);

    EXPECT_TRUE(store.unresolvedVersions(dir / "Missing folder" / "Plan.md").empty());
}

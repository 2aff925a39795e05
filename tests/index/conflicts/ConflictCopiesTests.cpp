// The conflicting copies beside notes: found, resolved three ways, refused without touching a
// file.
#include "QBCore/index/conflicts/QBConflictCopies.hpp"
#include "QBCore/notefile/QBFrontMatter.hpp"
#include "index/conflicts/ConflictCopiesFixture.hpp"
#include "support/QBTestSupport.hpp"

#include <gtest/gtest.h>

TEST_F(ConflictCopies, ListFindsSyncToolCopiesBesideTheirNotesOnly) {
    const auto notes = QBConflictCopies::list(dir.path());
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].note, dir / "Plan.md");
    EXPECT_EQ(notes[1].note, dir / "Projects/Idea.md");
    ASSERT_EQ(notes[0].versions.size(), 1u);
    ASSERT_EQ(notes[1].versions.size(), 1u);
    const auto& syncthing = notes[0].versions[0];
    const auto& dropbox = notes[1].versions[0];
    EXPECT_EQ(syncthing.location, dir / kSyncthing);
    EXPECT_EQ(syncthing.deviceName, "ABCDEF1");
    EXPECT_TRUE(syncthing.modificationDate.has_value());
    EXPECT_EQ(dropbox.deviceName, "Ann");
    EXPECT_EQ(syncthing.id.size(), 8u);
    EXPECT_NE(syncthing.id, dropbox.id);

    // The id is stable, and a copy is found by it, by its path or by its file name.
    EXPECT_EQ(QBConflictCopies::list(dir.path())[0].versions[0].id, syncthing.id);
    for (const std::string& ref : {syncthing.id, kSyncthing, (dir / kSyncthing).string()})
        EXPECT_EQ(QBConflictCopies::find(dir.path(), ref).location, dir / kSyncthing) << ref;
    EXPECT_EQ(QBConflictCopies::find(dir.path(), "Idea (Ann's conflicted copy 2024-01-02).md").note, dir / "Projects/Idea.md");
    EXPECT_THROW(QBConflictCopies::find(dir.path(), "Projects/Idea (conflicted copy).md"), QBConflictCopies::Error);

    // The same file name beside two notes of the same title: the name alone is ambiguous.
    const std::string dropboxName = fs::path(kDropbox).filename().string();
    dir.write("Archive/Idea.md", "plain\n");
    dir.write("Archive/" + dropboxName, "plain\nother\n");
    EXPECT_THROW(QBConflictCopies::find(dir.path(), dropboxName), QBConflictCopies::Error);
    EXPECT_EQ(QBConflictCopies::find(dir.path(), "Archive/" + dropboxName).note, dir / "Archive/Idea.md");
}

TEST_F(ConflictCopies, EachTakeEndsWithTheExpectedNoteAndTheCopyInTheTrash) {
    struct Case {
        const char* name;
        std::string copy;
        Take take;
        std::optional<std::string> conflictTake;
        fs::path note;
        // Expected: exact bytes, or (for a rewritten note with front matter) its body and properties.
        std::optional<std::string> bytes;
        std::string body;
        std::map<std::string, std::string> properties;
    };
    const std::vector<Case> cases{
        {"mine", kSyncthing, Take::mine, std::nullopt, "Plan.md", mine, {}, {}},
        {"theirs", kSyncthing, Take::theirs, std::nullopt, "Plan.md", theirs, {}, {}},
        {"merge, both", kSyncthing, Take::merge, "both", "Plan.md", std::nullopt,
         "# Plan\nthe quick fox\nthe slow fox\nkeep\nmore\n", {{"owner", "Ann"}, {"status", "draft"}}},
        {"merge, theirs", kSyncthing, Take::merge, "theirs", "Plan.md", std::nullopt, "# Plan\nthe slow fox\nkeep\nmore\n",
         {{"owner", "Ann"}, {"status", "draft"}}},
        // A plain note is merged as whole text: no front matter appears in it.
        {"merge, plain", kDropbox, Take::merge, std::nullopt, "Projects/Idea.md", "plain\nadded\n", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const std::string copyBytes = dir.read(c.copy);
        const auto copy = QBConflictCopies::find(dir.path(), c.copy);
        const auto result = QBConflictCopies::resolve(dir.path(), copy, c.take, c.conflictTake);

        if (c.bytes) {
            EXPECT_EQ(dir.read(c.note.string()), *c.bytes);
        } else {
            const auto parsed = QBFrontMatter::parse(dir.read(c.note.string()));
            EXPECT_EQ(parsed.body, c.body);
            EXPECT_EQ(parsed.frontMatter.userProperties, c.properties);
            EXPECT_EQ(parsed.frontMatter.id.string(), "6A1B0D55-7F1B-4C43-9E2B-0C3C0F4B5E11");
        }
        EXPECT_EQ(result.noteChanged, c.take != Take::mine);
        EXPECT_FALSE(fs::exists(dir / c.copy));
        EXPECT_EQ(result.trashedCopy, dir / ".trash" / fs::path(c.copy).filename());
        EXPECT_EQ(dir.read(result.trashedCopy.lexically_relative(dir.path()).string()), copyBytes);
        EXPECT_EQ(dir.read(".trash/Plan.sync-conflict-20230101-000000-OLD.md"), "resolved before");
        EXPECT_EQ(QBConflictCopies::list(dir.path()).size(), 1u);  // the other note's copy remains
        fs::remove_all(dir / ".trash");
        for (const auto& e : fs::directory_iterator(dir.path())) fs::remove_all(e.path());
    }
}

TEST_F(ConflictCopies, ASecondCopyOfTheSameNameGoesToANumberedTrashFolder) {
    dir.write(".trash/" + kSyncthing, "an earlier copy of the same name");
    const auto result = QBConflictCopies::resolve(dir.path(), QBConflictCopies::find(dir.path(), kSyncthing), Take::mine);
    EXPECT_EQ(result.trashedCopy, dir / ".trash/2" / kSyncthing);
    EXPECT_EQ(dir.read(".trash/" + kSyncthing), "an earlier copy of the same name");
    EXPECT_EQ(dir.read(".trash/2/" + kSyncthing), theirs);
}

TEST_F(ConflictCopies, RefusalsLeaveEveryFileAsItWas) {
    const auto copy = QBConflictCopies::find(dir.path(), kSyncthing);
    auto expectUntouched = [&](const std::string& noteBytes) {
        EXPECT_EQ(dir.read("Plan.md"), noteBytes);
        EXPECT_EQ(dir.read(kSyncthing), theirs);
        EXPECT_EQ(trashed(), std::vector<fs::path>{".trash/Plan.sync-conflict-20230101-000000-OLD.md"});
    };

    // A merge with a conflicting line and no choice for it.
    try {
        QBConflictCopies::resolve(dir.path(), copy, Take::merge);
        ADD_FAILURE() << "merge with a conflict was not refused";
    } catch (const QBConflictCopies::Error& e) {
        EXPECT_NE(std::string(e.what()).find("have 1 conflicting region;"), std::string::npos) << e.what();
    }
    expectUntouched(mine);

    // A note that is not UTF-8: nothing decoded from it is ever written, whatever the choice.
    const std::string bad = note("", "caf\xE9 au lait\n");
    dir.write("Plan.md", bad);
    for (Take take : {Take::mine, Take::theirs, Take::merge}) {
        try {
            QBConflictCopies::resolve(dir.path(), copy, take, "theirs");
            ADD_FAILURE() << "a note that is not UTF-8 was resolved";
        } catch (const QBConflictCopies::Error& e) {
            EXPECT_NE(std::string(e.what()).find("“Plan.md” is not valid UTF-8"), std::string::npos) << e.what();
        }
        expectUntouched(bad);
    }
    dir.write("Plan.md", mine);

    // The trash cannot be made (a file stands in its place): the copy stays, the note too.
    fs::remove_all(dir / ".trash");
    dir.write(".trash", "not a folder");
    EXPECT_THROW(QBConflictCopies::resolve(dir.path(), copy, Take::theirs), QBConflictCopies::Error);
    EXPECT_EQ(dir.read("Plan.md"), mine);
    EXPECT_EQ(dir.read(kSyncthing), theirs);
}

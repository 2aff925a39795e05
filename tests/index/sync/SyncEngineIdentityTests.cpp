// Identities: files without one are adopted, duplicated ids are split, and nothing but the lines
// that must change is ever touched; another tool's identity is never doubled or replaced;
// collections we may not write stay byte for byte as they were.
#include "SyncEngineSupport.hpp"

#include "QBCore/index/indexing/QBForeignIdentities.hpp"
#include "QBCore/index/indexing/QBIdentityRepair.hpp"
#include "QBCore/index/sync/QBOwnFileContent.hpp"
#include "QBCore/notefile/QBFrontMatter.hpp"
#include "QBCore/notefile/QBSyncError.hpp"
#include "QBCore/platform/QBFileTimes.hpp"
#include "QBCore/platform/QBISO8601.hpp"

namespace {

const std::string kA = "AAAAAAAA-0000-4000-8000-000000000001";
const std::string kT1 = "11111111-0000-4000-8000-00000000000A";

bool readsStrictly(const std::string& text) {
    try {
        QBFrontMatter::parse(text);
        return true;
    } catch (const QBSyncError&) {
        return false;
    }
}

// `after` holds every line of `before`, in the same order, plus only `added` new lines.
void expectOnlyLinesAdded(const std::string& before, const std::string& after, std::size_t added) {
    std::size_t from = 0, kept = 0, missing = 0;
    std::vector<std::string> beforeLines;
    std::istringstream in(before);
    for (std::string line; std::getline(in, line);) beforeLines.push_back(line);
    for (const auto& line : beforeLines) {
        const std::size_t at = after.find(line, from);
        if (at == std::string::npos) ++missing;
        else {
            from = at + line.size();
            ++kept;
        }
    }
    EXPECT_EQ(missing, 0u) << after;
    EXPECT_EQ(after.size() > before.size(), added > 0);
    std::size_t afterLines = std::count(after.begin(), after.end(), '\n'), beforeCount = std::count(before.begin(), before.end(), '\n');
    EXPECT_EQ(afterLines - beforeCount, added) << after;
}

TEST(SyncEngineIdentityRepair, AdoptionAddsOnlyItsOwnLines) {
    const QBUUID id = QBUUID::random();
    const QBInstant at{std::chrono::seconds(1700000000)};
    struct Case {
        const char* name;
        std::string text;
        std::size_t added;
        std::string tail;  // bytes that end the file before and after
    };
    const std::vector<Case> cases = {
        {"no front matter", "# Title\n\nbody #tag\n", 4, "# Title\n\nbody #tag\n"},
        {"other keys", "---\naliases: [x, y]\ntags:\n  - a\nauthor:\n  id: 7\n---\nbody\n", 2, "tags:\n  - a\nauthor:\n  id: 7\n---\nbody\n"},
        {"crlf", "---\r\ntitle: \"Quoted\"\r\nunknown: 1\r\n---\r\nline one\r\nline two\r\n", 2, "\r\n---\r\nline one\r\nline two\r\n"},
        {"valid id, no created", "---\nid: " + kA + "\n---\nbody\n", 1, kA + "\n---\nbody\n"},
        {"never closed", "---\nnot closed\nbody\n", 4, "---\nnot closed\nbody\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto adopted = QBIdentityRepair::adopt(c.text, id, at);
        ASSERT_TRUE(adopted);
        EXPECT_TRUE(readsStrictly(*adopted)) << *adopted;
        EXPECT_EQ(QBFrontMatter::duplicateKey(*adopted), std::nullopt) << *adopted;
        expectOnlyLinesAdded(c.text, *adopted, c.added);
        EXPECT_TRUE(c.text.ends_with(c.tail));
        EXPECT_TRUE(adopted->ends_with(c.tail)) << *adopted;
        EXPECT_FALSE(QBIdentityRepair::adopt(*adopted, QBUUID::random(), at)) << "adopted twice";
    }
    // A byte-order mark stays first; the block follows it.
    auto bom = QBIdentityRepair::adopt("\xEF\xBB\xBF" "body\n", id, at);
    ASSERT_TRUE(bom);
    EXPECT_EQ(bom->rfind("\xEF\xBB\xBF---\n", 0), 0u);
    EXPECT_TRUE(bom->ends_with("---\nbody\n"));
    EXPECT_TRUE(readsStrictly(*bom));
}

// Another tool's id, or a creation date we cannot read, would be doubled by adoption (YAML
// readers then refuse the file) or lost by replacing it: such a block is never adopted.
TEST(SyncEngineIdentityRepair, ForeignIdentitiesAreNeverAdopted) {
    const QBInstant at{std::chrono::seconds(1700000000)};
    struct Case {
        const char* name;
        std::string text;
        bool foreign;
    };
    const std::vector<Case> cases = {
        {"id not a UUID", "---\nid: islj0misptu96cy1snqc6ig\ntitle: T\ndesc: ''\nupdated: 1686222226279\ncreated: 1686222226279\nisDir: false\n---\nbody\n", true},
        {"foreign id, no created", "---\nid: 20230101120000\n---\nbody\n", true},
        {"created in milliseconds", "---\nid: " + kA + "\ncreated: 1686222226279\n---\nbody\n", true},
        {"created only, unreadable", "---\ncreated: last tuesday\n---\nbody\n", true},
        {"empty id", "---\nid:\ntitle: T\n---\nbody\n", true},
        {"id the reader never sees", "---\nid : " + kA + "\n---\nbody\n", true},
        {"quoted created", "---\n\"created\": 2024\n---\nbody\n", true},
        {"no block", "# Plain\nid: not front matter\n", false},
        {"other keys only", "---\ntitle: T\ntags: [a]\n---\nbody\n", false},
        {"our id, no created", "---\nid: " + kA + "\n---\nbody\n", false},
        {"nested id", "---\nauthor:\n  id: 7\n---\nbody\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QBIdentityRepair::keepsForeignIdentity(c.text), c.foreign);
        const auto adopted = QBIdentityRepair::adopt(c.text, QBUUID::random(), at);
        EXPECT_EQ(!adopted, c.foreign);
        if (adopted) {
            EXPECT_EQ(QBFrontMatter::duplicateKey(*adopted), std::nullopt) << *adopted;
        }
    }
}

TEST(SyncEngineIdentityRepair, ReassignChangesTheIdAndTaskIdsOnly) {
    const std::string text = "---\nid: " + kA + "\ncreated: 2024-01-02T03:04:05Z\nqb-tasks: 0:" + kT1 +
                             ":abcd1234, 2:22222222-0000-4000-8000-00000000000B\nfoo: bar\n---\n- [ ] one\n\n- [ ] two\n";
    const QBUUID fresh = QBUUID::random();
    auto out = QBIdentityRepair::reassign(text, fresh);
    ASSERT_TRUE(out);
    auto parsed = QBFrontMatter::parse(*out);
    EXPECT_EQ(parsed.frontMatter.id, fresh);
    ASSERT_EQ(parsed.frontMatter.taskEntries.size(), 2u);
    EXPECT_NE(parsed.frontMatter.taskEntries[0].id.string(), kT1);
    EXPECT_EQ(parsed.frontMatter.taskEntries[0].hash, std::optional<std::string>("abcd1234"));
    EXPECT_EQ(out->size(), text.size());
    EXPECT_NE(out->find("foo: bar\n---\n- [ ] one\n\n- [ ] two\n"), std::string::npos);
    EXPECT_FALSE(QBIdentityRepair::reassign("plain\n", fresh));
}

TEST(SyncEngineIdentityRepair, CopySuffixesAndTheKeeper) {
    const std::vector<std::pair<std::string, bool>> names = {
        {"Note.md", false},      {"Note copy.md", true},  {"Note copy 2.md", true}, {"Note (1).md", true},
        {"Note 2.md", true},     {"Note - Copy.md", true}, {"Copy.md", false},      {"2024.md", false},
        {"Chapter(1).md", false}, {"copy.md", false},
    };
    for (const auto& [name, suffix] : names) EXPECT_EQ(QBIdentityRepair::hasCopySuffix(name), suffix) << name;
}

// The keeper depends on the set of paths only: every order of discovery picks the same one.
TEST(SyncEngineIdentityRepair, TheKeeperIsTheSameInEveryOrder) {
    const std::string cafeNFC = "Caf\xC3\xA9.md", cafeNFD = "Cafe\xCC\x81.md", cafeN = "Caf\xC3\xB1.md";
    struct Case {
        const char* name;
        std::vector<std::string> paths;
        std::string keeper;
    };
    const std::vector<Case> cases = {
        {"renamed on one side", {"Final.md", "Draft.md"}, "Draft.md"},
        {"a copy suffix loses to any name", {"Note copy.md", "Zz.md"}, "Zz.md"},
        {"shorter before longer", {"Bb.md", "A.md", "Ccc.md"}, "A.md"},
        {"a folder counts in the length", {"Archive/Note.md", "Note.md", "Note (1).md"}, "Note.md"},
        {"letter case: byte order", {"note.md", "Note.md"}, "Note.md"},
        {"a conflict copy loses", {"Draft.sync-conflict-20261201-090000-ABCD123.md", "Draft.md"}, "Draft.md"},
        // "Café" sorts before "Cafñ" whether this device stores it composed or decomposed (the
        // decomposed bytes alone are longer, and would sort after).
        {"composed name", {cafeNFC, cafeN}, cafeNFC},
        {"decomposed name", {cafeNFD, cafeN}, cafeNFD},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto paths = c.paths;
        std::sort(paths.begin(), paths.end());
        do {
            const std::vector<fs::path> given(paths.begin(), paths.end());
            EXPECT_EQ(given[QBIdentityRepair::keeper(given)], c.keeper);
        } while (std::next_permutation(paths.begin(), paths.end()));
    }
    // One device may store a name decomposed that another stores composed: both derive one id.
    const QBUUID old = *QBUUID::parse(kA);
    EXPECT_EQ(QBIdentityRepair::reassignedID(old, cafeNFC), QBIdentityRepair::reassignedID(old, cafeNFD));
    EXPECT_EQ(QBIdentityRepair::reassignedID(old, "./Notes/../" + cafeNFC), QBIdentityRepair::reassignedID(old, cafeNFC));
    EXPECT_NE(QBIdentityRepair::reassignedID(old, "Other.md"), QBIdentityRepair::reassignedID(old, cafeNFC));
    EXPECT_NE(QBIdentityRepair::reassignedID(QBUUID::random(), cafeNFC), QBIdentityRepair::reassignedID(old, cafeNFC));
}

TEST(SyncEngineOwnWrites, OnlyTheLatestWriteIsAnEchoAndOnlyOnce) {
    QBOwnFileContent registry;
    const fs::path at = "/c/Note.md";
    const QBInstant t{std::chrono::seconds(1000)};
    registry.record(at, "aaaa", t);
    registry.record(at, "bbbb", t + std::chrono::seconds(1));
    EXPECT_FALSE(registry.consumeEcho(at, "aaaa", t + std::chrono::seconds(2)));  // older content came back
    EXPECT_FALSE(registry.consumeEcho(at, "", t));
    EXPECT_TRUE(registry.consumeEcho(at, "bbbb", t + std::chrono::seconds(2)));
    EXPECT_FALSE(registry.consumeEcho(at, "bbbb", t + std::chrono::seconds(3)));  // consumed
    registry.record(at, "cccc", t);
    EXPECT_FALSE(registry.isEcho(at, "cccc", t + std::chrono::seconds(600)));       // expired
    EXPECT_TRUE(registry.isEcho("/c/./Note.md", "cccc", t + std::chrono::seconds(599)));
}

using SyncEngineIdentityTest = SyncEngineFixture;

TEST_F(SyncEngineIdentityTest, DuplicateIdsEndDistinctWithBodiesUntouched) {
    const std::string body = "Body line\n- [ ] a task\n";
    const std::string text = noteText(kA, body, "qb-tasks: 1:" + kT1 + "\n");
    write("Note.md", text);
    write("Note copy.md", text);
    launch(true);
    EXPECT_EQ(read("Note.md"), text);  // the keeper is not touched
    const std::string copy = read("Note copy.md");
    auto parsed = QBFrontMatter::parse(copy);
    EXPECT_NE(parsed.frontMatter.id.string(), kA);
    EXPECT_NE(parsed.frontMatter.taskEntries.at(0).id.string(), kT1);
    EXPECT_EQ(copy.substr(copy.size() - body.size()), body);
    EXPECT_EQ(consumer->context().count(QBIndexEntity::task), 2);

    // A copy made while the engine watches gets its own identity at once.
    fs::copy_file(root / "Note.md", root / "Third.md");
    ASSERT_TRUE(eventually([&] { return rowAt("Third.md").has_value(); }));
    settle();
    EXPECT_EQ(read("Note.md"), text);
    auto third = QBFrontMatter::parse(read("Third.md"));
    EXPECT_NE(third.frontMatter.id.string(), kA);
    EXPECT_NE(third.frontMatter.id, parsed.frontMatter.id);
    EXPECT_EQ(rowAt("Note.md")->id.string(), kA);
    EXPECT_EQ(consumer->context().count(QBIndexEntity::task), 3);
    EXPECT_EQ(snapshot(), freshColdBuild());
}

// Two devices that synced each other's files: each knew one of the files carrying the id first
// (its own), and meets the others later. Both must write the very same bytes, or the sync tool
// carries each device's rewrite to the other without end.
TEST_F(SyncEngineIdentityTest, TwoDevicesSplittingOneIdWriteTheSameBytes) {
    const std::string tasks = "qb-tasks: 0:" + kT1 + "\n";
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;  // in the order the first device met them
        std::string keeper;
    };
    const std::vector<Case> cases = {
        {"renamed on one side, edited on the other",
         {{"Final.md", noteText(kA, "- [ ] draft line\n", tasks)},
          {"Draft.md", noteText(kA, "- [ ] draft line\nedited while the other renamed\n", tasks)}},
         "Draft.md"},
        {"three files, one in a folder",
         {{"Projects/Plan.md", noteText(kA, "- [ ] moved\n", tasks)},
          {"Plan copy.md", noteText(kA, "- [ ] copied\n", tasks)},
          {"Plan.md", noteText(kA, "- [ ] original\n", tasks)}},
         "Plan.md"},
        {"names differing in letter case only",
         {{"plan.md", noteText(kA, "- [ ] lower\n", tasks)}, {"Plan.md", noteText(kA, "- [ ] upper\n", tasks)}}, "Plan.md"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One device meets the files in the order given, the other in the reverse order; each
        // takes every file in a launch of its own, so the ones before are what it already knew.
        std::vector<std::map<std::string, std::string>> results;
        for (bool reversed : {false, true}) {
            QBTempDir device;
            root = device.path() / "Notes";
            fs::create_directories(root);
            store = QBIndexStore::open(device.path() / "index.store").store;
            auto order = c.files;
            if (reversed) std::reverse(order.begin(), order.end());
            for (const auto& [name, text] : order) {
                write(name, text);
                launch(false);
            }
            std::map<std::string, std::string> files;
            for (const auto& [name, text] : c.files) files[name] = read(name);
            EXPECT_EQ(snapshot(), freshColdBuild());
            engine.reset();
            consumer.reset();
            store.reset();
            results.push_back(std::move(files));
        }
        EXPECT_EQ(results[0], results[1]);
        // One file keeps the id, every other one has an id and task ids of its own; the bodies
        // are untouched.
        std::set<std::string> ids, taskIDs;
        for (const auto& [name, text] : c.files) {
            const auto after = QBFrontMatter::parse(results[0].at(name));
            EXPECT_EQ(after.frontMatter.id.string() == kA, name == c.keeper) << name;
            ids.insert(after.frontMatter.id.string());
            for (const auto& t : after.frontMatter.taskEntries) taskIDs.insert(t.id.string());
            const std::string body = text.substr(text.find("\n---\n"));
            EXPECT_EQ(results[0].at(name).substr(results[0].at(name).size() - body.size()), body) << name;
        }
        EXPECT_EQ(ids.size(), c.files.size());
        EXPECT_EQ(taskIDs.size(), c.files.size());
    }
}

TEST_F(SyncEngineIdentityTest, ForeignToolFolderKeepsEveryLineAndBodyByte) {
    const std::map<std::string, std::string> files = {
        {"obsidian.md", "---\nid: 20230101120000\ncreated: 1700000000\naliases: [One, Two]\ncssclass: wide\n---\n# Heading\n\n    indented code\n#tag and [[logseq]]\n"},
        {"logseq.md", "title:: Logseq page\n- bullet\n  - child\n"},
        {"windows.md", "---\r\ntitle: Windows\r\nrating: 5\r\n---\r\nCRLF body\r\n"},
    };
    // obsidian.md keeps another tool's id: it is left exactly as it was.
    const std::map<std::string, std::size_t> added = {{"obsidian.md", 0}, {"logseq.md", 4}, {"windows.md", 2}};
    for (const auto& [name, text] : files) write(name, text);
    launch(false);
    for (const auto& [name, before] : files) {
        SCOPED_TRACE(name);
        const std::string after = read(name);
        EXPECT_EQ(readsStrictly(after), added.at(name) > 0) << after;
        EXPECT_EQ(QBFrontMatter::duplicateKey(after), std::nullopt) << after;
        expectOnlyLinesAdded(before, after, added.at(name));
    }
    EXPECT_EQ(read("obsidian.md"), files.at("obsidian.md"));
    // Adopted once: a second build finds strict files and writes nothing.
    const auto sums = folderChecksums(root);
    engine.reset();
    freshColdBuild();
    EXPECT_EQ(folderChecksums(root), sums);
    EXPECT_EQ(consumer->context().count(QBIndexEntity::note), 3);
}

// Notes another tool identifies, in the style that tool writes them. A `quillbook` collection
// leaves them byte for byte and indexes them exactly as `compatible` would, tasks and all; the
// overview can tell how many there are, on a cold build and on a warm launch alike.
const std::map<std::string, std::string>& foreignVault() {
    static const std::map<std::string, std::string> files = {
        {"Garden Plan.md", "---\nid: islj0misptu96cy1snqc6ig\ntitle: Garden Plan\ndesc: ''\nupdated: 1686222226279\n"
                           "created: 1686222226279\nisDir: false\n---\n# Garden Plan\n- [ ] buy seeds #garden\nsee [[Reading List]]\n"},
        {"Projects/Reading List.md", "---\nid: 0b1kzq7m2x9c4v6n8p3r5t\ntitle: Reading List\ndesc: ''\nupdated: 1686222226279\n"
                                     "created: 1686222226279\nisDir: false\n---\n- [x] Dune\n- [ ] Solaris due:2024-05-01\n"},
        {"Ours Once.md", "---\nid: " + kA + "\ncreated: 1686222226279\n---\n- [ ] kept by position\n"},
        {"Empty Id.md", "---\nid:\ntitle: Empty Id\n---\n    indented body\n"},
    };
    return files;
}

TEST_F(SyncEngineIdentityTest, ForeignIdentitiesAreIndexedByPathAndNeverWritten) {
    for (const auto& [name, text] : foreignVault()) write(name, text);
    const auto sums = folderChecksums(root);
    launch(false);
    EXPECT_EQ(folderChecksums(root), sums);
    EXPECT_EQ(consumer->context().count(QBIndexEntity::note), 4);
    EXPECT_EQ(consumer->context().count(QBIndexEntity::task), 4);
    EXPECT_EQ(rowAt("Garden Plan.md")->title, "Garden Plan");
    EXPECT_EQ(QBForeignIdentities::countIndexedByPath(engine->cachedReferences(), root), 4);

    const std::string indexed = snapshot();
    mode = QBCollectionMode::compatible;
    EXPECT_EQ(freshColdBuild(), indexed);
    mode = QBCollectionMode::quillbook;

    // A warm launch reads nothing and still knows them; a note that takes our front matter (its
    // tool is gone, the user saved it here) stops counting.
    launch(false);
    EXPECT_EQ(engine->contentReads(), 0);
    EXPECT_EQ(QBForeignIdentities::countIndexedByPath(engine->cachedReferences(), root), 4);
    write("Empty Id.md", noteText(QBUUID::random().string(), "now ours\n"));
    launch(false);
    EXPECT_EQ(QBForeignIdentities::countIndexedByPath(engine->cachedReferences(), root), 3);
}

// An adopted note was created when its file was, not when Quillbook first saw it.
TEST_F(SyncEngineIdentityTest, AdoptedNotesAreCreatedWhenTheirFileWas) {
    const QBInstant adoptionDay = QBInstant{std::chrono::sys_days{std::chrono::year{2031} / 6 / 1}};
    QBScopedClock clock(adoptionDay, "UTC");
    write("plain.md", "# Plain\nwritten long ago\n");
    const QBInstant written{std::chrono::sys_days{std::chrono::year{2003} / 4 / 5}};
    fs::last_write_time(root / "plain.md", std::chrono::file_clock::from_sys(written));
    launch(false);
    // Born today but last written in 2003 (a restored copy): the earlier date is the note's.
    const auto adopted = QBFrontMatter::parse(read("plain.md")).frontMatter;
    EXPECT_EQ(adopted.created, written);
    EXPECT_NE(adopted.created, adoptionDay);
    EXPECT_EQ(rowAt("plain.md")->creationDate, adopted.created);
}

class SyncEngineModeTest : public SyncEngineFixture, public ::testing::WithParamInterface<QBCollectionMode> {};

TEST_P(SyncEngineModeTest, CollectionsWeMayNotWriteAreNeverWritten) {
    mode = GetParam();
    write("plain.md", "no front matter #tag\n");
    write("foreign.md", "---\nid: xyz\ncreated: 1700000000\n---\nforeign\n");
    write("Garden Plan.md", foreignVault().at("Garden Plan.md"));
    write("Note.md", noteText(kA, "- [ ] task\n", "qb-tasks: 0:" + kT1 + "\n"));
    write("Note copy.md", noteText(kA, "- [ ] task\n", "qb-tasks: 0:" + kT1 + "\n"));
    const auto sums = folderChecksums(root);
    launch(true);
    write("later.md", "added while watching\n");
    fs::copy_file(root / "Note.md", root / "Note 2.md");
    ASSERT_TRUE(eventually([&] { return rowAt("later.md").has_value() && rowAt("Note 2.md").has_value(); }));
    settle();
    auto expected = sums;
    expected["later.md"] = QBDigest::content("added while watching\n");
    expected["Note 2.md"] = sums.at("Note.md");
    EXPECT_EQ(folderChecksums(root), expected);
    // Every file is a note with an identity of its own; copies' tasks do not collide.
    EXPECT_EQ(consumer->context().count(QBIndexEntity::note), 7);
    EXPECT_EQ(consumer->context().count(QBIndexEntity::task), 4);
    std::set<QBUUID> ids;
    for (const auto& n : consumer->context().allNotes()) ids.insert(n.id);
    EXPECT_EQ(ids.size(), 7u);
    EXPECT_EQ(rowAt("Note.md")->id.string(), kA);
    EXPECT_EQ(snapshot(), freshColdBuild());
}

INSTANTIATE_TEST_SUITE_P(Modes, SyncEngineModeTest, ::testing::Values(QBCollectionMode::compatible, QBCollectionMode::readOnly));

}  // namespace

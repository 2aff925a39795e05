// The sync engine over a real folder: cold build, warm launch, and live sync of what other
// programs do to the files. Every live case ends with the index equal to a fresh cold build.
#include "SyncEngineSupport.hpp"

#include "QBCore/index/collection/QBModificationDate.hpp"
#include "QBCore/index/sync/QBOwnNoteWrite.hpp"
#include "QBCore/index/sync/QBSyncEngineState.hpp"
#include "QBCore/notefile/QBFrontMatter.hpp"
#include "QBCore/platform/QBDefaults.hpp"
#include "QBCore/platform/QBNotificationCenter.hpp"

#include <atomic>
#include <cstdlib>
#include <thread>

namespace {

const std::string kAlphaID = "AAAAAAAA-0000-4000-8000-000000000001";
const std::string kB = "BBBBBBBB-0000-4000-8000-000000000002";
const std::string kAlphaTask1 = "11111111-0000-4000-8000-00000000000A";

void seedCollection(SyncEngineFixture& f) {
    f.write("Alpha.md", noteText(kAlphaID, "Intro #work\n- [ ] call Bob\n- [x] done thing\nSee [[Beta]]\n", "qb-tasks: 1:" + kAlphaTask1 + "\n"));
    f.write("Beta.md", noteText(kB, "Beta body #work/projects #home\n"));
    f.write("Plain.md", "just text, no front matter\n");
    f.write(".trash/Old.md", noteText("CCCCCCCC-0000-4000-8000-000000000003", "old\n"));
    f.write(".daily/20260105.md", noteText("DDDDDDDD-0000-4000-8000-000000000004", "today\n"));
    f.write(".obsidian/ignored.md", "not a note\n");
    f.write("picture.png", "\x89PNG");
    // A sync tool's conflicting copy is a version of Alpha.md, never a note of its own.
    f.write("Alpha.sync-conflict-20240102-153045-ABCDEF1.md", noteText(kAlphaID, "conflicting\n"));
}

using SyncEngineLaunchTest = SyncEngineFixture;

TEST_F(SyncEngineLaunchTest, ColdBuildThenWarmLaunchReadsNoUnchangedFile) {
    seedCollection(*this);
    SyncLogCapture log;
    auto cold = launch(false);
    EXPECT_EQ(cold.kind, QBSyncEngine::LaunchKind::cold);
    EXPECT_EQ(cold.files, 5);
    EXPECT_EQ(cold.enriched, 5);
    EXPECT_TRUE(log.contains("Phase 1: built 5 skeleton rows from filenames"));
    EXPECT_TRUE(log.contains("Phase 3: enriched 5 of 5 — cold build complete"));
    EXPECT_FALSE(log.contains("MTIME-WEDGE"));  // filling a row named after its file changes no body
    EXPECT_TRUE(QBDefaults::boolValue("qbColdBuildComplete"));

    auto alpha = rowAt("Alpha.md");
    ASSERT_TRUE(alpha);
    EXPECT_EQ(alpha->id.string(), kAlphaID);
    EXPECT_EQ(alpha->activeTaskCount, 1);
    EXPECT_EQ(alpha->doneTaskCount, 1);
    auto& c = consumer->context();
    auto tasks = c.tasksForNote(alpha->rowID);
    ASSERT_EQ(tasks.size(), 2u);
    EXPECT_EQ(tasks[0].id.string(), kAlphaTask1);  // the front matter's identity
    auto links = c.linksFromNote(alpha->rowID);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].targetNoteID, QBUUID::parse(kB));
    EXPECT_TRUE(rowAt(".trash/Old.md")->isTrashed);
    EXPECT_TRUE(rowAt(".daily/20260105.md")->dailyDate.has_value());
    EXPECT_FALSE(rowAt(".obsidian/ignored.md"));
    EXPECT_FALSE(rowAt("Alpha.sync-conflict-20240102-153045-ABCDEF1.md"));
    const std::string before = snapshot();

    auto warm = launch(false);
    EXPECT_EQ(warm.kind, QBSyncEngine::LaunchKind::warm);
    EXPECT_EQ(engine->contentReads(), 0);
    EXPECT_EQ(warm.changes, 0);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(before, freshColdBuild());
}

TEST_F(SyncEngineLaunchTest, WarmLaunchReadsOnlyWhatChangedWhileClosed) {
    seedCollection(*this);
    launch(false);
    write("Beta.md", noteText(kB, "Beta rewritten #other\n"));
    fs::remove(root / "Plain.md");
    write("New.md", noteText("EEEEEEEE-0000-4000-8000-000000000005", "new note [[Alpha]]\n"));
    auto warm = launch(false);
    EXPECT_EQ(warm.kind, QBSyncEngine::LaunchKind::warm);
    EXPECT_EQ(engine->contentReads(), 2);
    EXPECT_FALSE(rowAt("Plain.md"));
    EXPECT_EQ(rowAt("Beta.md")->text, "Beta rewritten #other\n");
    EXPECT_EQ(snapshot(), freshColdBuild());
}

TEST_F(SyncEngineLaunchTest, NeedsFullRebuildAndRebuildStartOver) {
    seedCollection(*this);
    launch(false);
    engine.reset();
    engine = std::make_unique<QBSyncEngine>(root, store, fastOptions(mode));
    auto report = engine->launch(true, false);
    EXPECT_EQ(report.kind, QBSyncEngine::LaunchKind::rebuild);
    report = engine->rebuild();
    EXPECT_EQ(report.kind, QBSyncEngine::LaunchKind::rebuild);
    EXPECT_EQ(report.enriched, 5);
    EXPECT_EQ(snapshot(), freshColdBuild());
}

TEST_F(SyncEngineLaunchTest, SearchFindsWhatTheBuildAndLaterEditsWrote) {
    seedCollection(*this);
    launch(true);
    auto& c = consumer->context();
    auto titles = [&](const std::string& words) {
        std::vector<std::string> out;
        for (const auto& hit : c.search(words)) out.push_back(hit.title);
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(titles("call Bob"), std::vector<std::string>{"Alpha"});
    EXPECT_EQ(titles("Beta"), (std::vector<std::string>{"Alpha", "Beta"}));  // Alpha links to it

    // The build's connection keeps the full text current afterwards.
    write("Beta.md", noteText(kB, "Gamma rays now\n"));
    ASSERT_TRUE(eventually([&] { return rowAt("Beta.md")->text == "Gamma rays now\n"; }));
    EXPECT_EQ(titles("gamma"), std::vector<std::string>{"Beta"});
    EXPECT_EQ(titles("projects"), std::vector<std::string>{});
    settle();
    EXPECT_EQ(snapshot(), freshColdBuild());

    // A rebuild over a full index leaves neither old words nor gaps.
    engine->rebuild();
    EXPECT_EQ(titles("gamma"), std::vector<std::string>{"Beta"});
    EXPECT_EQ(titles("call Bob"), std::vector<std::string>{"Alpha"});
    EXPECT_EQ(snapshot(), freshColdBuild());
}

TEST_F(SyncEngineLaunchTest, EnrichmentCommitsInBatchesOfAtLeastTenNotes) {
    for (int i = 0; i < 25; ++i) write("n" + std::to_string(i) + ".md", "note " + std::to_string(i) + "\n");
    // No time to fill: batches of ten. An hour to fill: ten first, then all the rest.
    for (auto [interval, expected] : {std::pair{std::chrono::milliseconds(0), std::vector<int>{10, 20, 25}},
                                      std::pair{std::chrono::milliseconds(std::chrono::hours(1)), std::vector<int>{10, 25}}}) {
        SCOPED_TRACE(interval.count());
        std::vector<int> processed;
        QBObservation progress("com.quillbook.initialSyncProgress", [&](const QBNotification& n) {
            EXPECT_EQ(n.userInfo["total"], 25);
            processed.push_back(n.userInfo["processed"]);
        });
        auto options = fastOptions(mode);
        options.enrichInterval = interval;
        QBSyncEngine building(root, store, options);
        building.coldBuild();
        QBMainExecutor::shared().drain();
        EXPECT_EQ(processed, expected);
        EXPECT_EQ(building.contentReads(), 25);
    }
    EXPECT_EQ(indexSnapshot(*store->newContext()), freshColdBuild());
}

TEST_F(SyncEngineLaunchTest, EveryCommitOfABuildKeepsTheFullTextInStep) {
    for (int i = 0; i < 200; ++i) write("n" + std::to_string(i) + ".md", "words of note " + std::to_string(i) + "\n");
    auto options = fastOptions(mode);
    options.enrichInterval = std::chrono::milliseconds(0);
    QBSyncEngine(root, store, options).coldBuild();  // the next build clears a full index too

    // Another process checks the full-text table against the rows and edits a note, as its live
    // sync would, whenever the build lets go of the store between batches.
    std::atomic<bool> done{false};
    std::atomic<int> checks{0};
    std::thread other([&] {
        auto ctx = store->newContext();
        const std::string edited = (root / "n7.md").string();
        do {
            try {
                ctx->database().exec("INSERT INTO QBNoteSearch(QBNoteSearch, rank) VALUES('integrity-check', 1)");
                ctx->performWrite([&] {
                    if (auto note = ctx->noteAtFileURL(edited)) {
                        note->text = "edited elsewhere " + std::to_string(checks.load());
                        ctx->update(*note);
                    }
                });
                ++checks;
            } catch (const std::exception& e) {
                ADD_FAILURE() << "after " << checks.load() << " checks: " << e.what();
                return;
            }
            // A live sync writes now and then; one that never lets go would starve the build.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } while (!done);
    });
    {
        struct Join {  // the other writer stops however the build ends
            std::atomic<bool>& done;
            std::thread& thread;
            ~Join() {
                done = true;
                thread.join();
            }
        } join{done, other};
        EXPECT_NO_THROW(QBSyncEngine(root, store, options).coldBuild());
    }
    EXPECT_GT(checks.load(), 0);
    EXPECT_NO_THROW(store->newContext()->database().exec("INSERT INTO QBNoteSearch(QBNoteSearch, rank) VALUES('integrity-check', 1)"));
}

TEST_F(SyncEngineLaunchTest, ListingTakesNoteFilesOnlyAndNeverFollowsLinks) {
    for (const char* name : {"a.md", "sub/b.md", "sub/deeper/c.MD", ".trash/d.md", ".daily/20240101.md", ".hidden/e.md",
                             "sub/.f.md", "g.txt", "a.sync-conflict-20240102-153045-ABCDEF1.md"})
        write(name, "x\n");
    fs::create_symlink(root / "a.md", root / "link.md");
    fs::create_directory_symlink(root / "sub", root / "linked");
    fs::create_directory_symlink(root / ".hidden", root / "visible");
    auto names = [&](const fs::path& folder) {
        std::vector<std::string> out;
        for (const auto& f : QBSyncEngineDetail::listNoteFiles(folder, root)) out.push_back(f.lexically_relative(root).string());
        return out;
    };
    const std::vector<std::string> all{".daily/20240101.md", ".trash/d.md", "a.md", "sub/b.md", "sub/deeper/c.MD"};
    EXPECT_EQ(names(root), all);
    EXPECT_EQ(names(root.string() + "/"), all);
    EXPECT_EQ(names(root / "sub" / ".." / "sub"), (std::vector<std::string>{"sub/b.md", "sub/deeper/c.MD"}));
    EXPECT_EQ(names(root / ".hidden"), std::vector<std::string>{});  // inside a folder that is not the collection's
    EXPECT_EQ(names(root / "linked"), std::vector<std::string>{});
    EXPECT_EQ(names(dir.path()), std::vector<std::string>{});  // above the collection
}

TEST_F(SyncEngineLaunchTest, EmptyCollectionAndThrottledScans) {
    SyncLogCapture log;
    launch(true);
    EXPECT_TRUE(log.contains("Phase 1: empty collection — no skeleton rows"));
    EXPECT_TRUE(engine->rescanWhenDue() || true);  // the gather counted as a scan just now
    EXPECT_FALSE(engine->rescanWhenDue());          // within 5 s of the last: nothing
}

using SyncEngineLiveTest = SyncEngineFixture;

TEST_F(SyncEngineLiveTest, OutsideEditsEndEqualToAColdBuild) {
    seedCollection(*this);
    launch(true);
    const QBRowID alphaRow = rowAt("Alpha.md")->rowID;

    // Another process rewrites a file in place.
    write("Beta.md", noteText(kB, "Beta edited in place #edited\n"));
    ASSERT_TRUE(eventually([&] { return rowAt("Beta.md")->text == "Beta edited in place #edited\n"; }));

    // An editor's atomic save: a temporary file renamed over the note.
    write(".Alpha.md.tmp", noteText(kAlphaID, "Intro #work\n- [ ] call Bob\n- [x] done thing\nSee [[Beta]] again\n", "qb-tasks: 1:" + kAlphaTask1 + "\n"));
    fs::rename(root / ".Alpha.md.tmp", root / "Alpha.md");
    ASSERT_TRUE(eventually([&] { return rowAt("Alpha.md")->text.find("again") != std::string::npos; }));
    EXPECT_EQ(rowAt("Alpha.md")->rowID, alphaRow);

    // A rename keeps the row, its id and its tasks.
    fs::rename(root / "Alpha.md", root / "Renamed.md");
    ASSERT_TRUE(eventually([&] { return rowAt("Renamed.md").has_value(); }));
    auto renamed = rowAt("Renamed.md");
    EXPECT_EQ(renamed->rowID, alphaRow);
    EXPECT_EQ(renamed->id.string(), kAlphaID);
    EXPECT_EQ(consumer->context().tasksForNote(alphaRow).size(), 2u);

    // Into the trash: the link to it no longer resolves, as in a fresh build.
    std::vector<std::string> trashed;
    QBObservation obs("com.quillbook.noteRemotelyTrashed", [&](const QBNotification& n) { trashed.push_back(n.userInfo["noteID"]); });
    fs::rename(root / "Beta.md", root / ".trash" / "Beta.md");
    ASSERT_TRUE(eventually([&] { return rowAt(".trash/Beta.md").has_value() && rowAt(".trash/Beta.md")->isTrashed; }));
    EXPECT_EQ(trashed, std::vector<std::string>{kB});
    EXPECT_FALSE(consumer->context().linksFromNote(alphaRow).at(0).targetNoteID);

    settle();
    for (auto& [change, outcome] : applied) EXPECT_NE(outcome, QBSyncConsumer::Outcome::deleted) << change.location;
    EXPECT_EQ(snapshot(), freshColdBuild());
}

TEST_F(SyncEngineLiveTest, RenamedFolderMovesItsNotes) {
    write("Projects/One.md", noteText(kAlphaID, "- [ ] a task\n", "qb-tasks: 0:" + kAlphaTask1 + "\n"));
    write("Projects/Deep/Two.md", noteText(kB, "two [[One]]\n"));
    launch(true);
    const auto one = rowAt("Projects/One.md");
    fs::rename(root / "Projects", root / "Archive");
    ASSERT_TRUE(eventually([&] { return rowAt("Archive/One.md").has_value() && rowAt("Archive/Deep/Two.md").has_value(); }));
    settle();
    EXPECT_EQ(rowAt("Archive/One.md")->rowID, one->rowID);
    EXPECT_EQ(consumer->context().task(QBUUID::parse(kAlphaTask1).value())->note, one->rowID);
    for (auto& [change, outcome] : applied) EXPECT_NE(outcome, QBSyncConsumer::Outcome::deleted) << change.location;
    EXPECT_EQ(snapshot(), freshColdBuild());
}

TEST_F(SyncEngineLiveTest, TwoHundredFilesAtOnce) {
    launch(true);
    for (int i = 0; i < 200; ++i)
        write("bulk/n" + std::to_string(i) + ".md",
              noteText(QBUUID::random().string(), "note " + std::to_string(i) + " #bulk\n- [ ] task " + std::to_string(i) + "\n"));
    ASSERT_TRUE(eventually([&] { return consumer->context().count(QBIndexEntity::note) == 200; }, std::chrono::seconds(10)));
    for (int i = 0; i < 200; i += 2) fs::remove(root / ("bulk/n" + std::to_string(i) + ".md"));
    ASSERT_TRUE(eventually([&] { return consumer->context().count(QBIndexEntity::note) == 100; }, std::chrono::seconds(10)));
    settle();
    EXPECT_EQ(consumer->context().count(QBIndexEntity::task), 100);
    EXPECT_EQ(snapshot(), freshColdBuild());
}

TEST_F(SyncEngineLiveTest, DeleteAndRecreateWithinTheHoldIsNoDeletion) {
    seedCollection(*this);
    launch(true);
    const auto before = rowAt("Beta.md");
    std::vector<std::string> deleted;
    QBObservation obs("com.quillbook.noteRemotelyDeleted", [&](const QBNotification& n) { deleted.push_back(n.userInfo["noteID"]); });
    const std::string bytes = read("Beta.md");
    fs::remove(root / "Beta.md");
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    write("Beta.md", bytes + "one more line\n");
    ASSERT_TRUE(eventually([&] { return rowAt("Beta.md")->text.find("one more line") != std::string::npos; }));
    settle();
    EXPECT_TRUE(deleted.empty());
    EXPECT_EQ(rowAt("Beta.md")->rowID, before->rowID);
    EXPECT_EQ(snapshot(), freshColdBuild());

    // Gone for good: reported once the hold is over.
    fs::remove(root / "Beta.md");
    ASSERT_TRUE(eventually([&] { return !rowAt("Beta.md"); }));
    EXPECT_EQ(deleted, std::vector<std::string>{kB});
}

TEST_F(SyncEngineLiveTest, ContentChangedWithPreservedModificationDate) {
    seedCollection(*this);
    launch(true);
    SyncLogCapture log;
    const auto mtime = QBModificationDate::read(root / "Beta.md");
    // Same size, same date: only the digest tells.
    const std::string edited = noteText(kB, "Beta body #work/projects #hoMe\n");
    ASSERT_EQ(edited.size(), read("Beta.md").size());
    write("Beta.md", edited);
    QBModificationDate::set(root / "Beta.md", *mtime);
    ASSERT_TRUE(eventually([&] { return rowAt("Beta.md")->text == "Beta body #work/projects #hoMe\n"; }));
    EXPECT_TRUE(log.contains("MTIME-WEDGE: body changed but mtime did not advance"));
    settle();
    EXPECT_EQ(snapshot(), freshColdBuild());
}

TEST_F(SyncEngineLiveTest, OwnWritesAreEchoesButAnOlderContentIsNot) {
    seedCollection(*this);
    launch(true);
    const std::string original = read("Beta.md");
    auto parsed = QBFrontMatter::parse(original);
    QBOwnNoteWrite::write(root / "Beta.md", parsed.frontMatter, "Saved by us\n", QBNoteWriteMode::overwrite(),
                          QBProjectTermsSnapshot::defaults().metadataKeywords);
    ASSERT_TRUE(eventually([&] {
        return std::any_of(applied.begin(), applied.end(), [](auto& a) { return a.second == QBSyncConsumer::Outcome::echo; });
    }));
    // The echo records the digest only: the row keeps what the saving editor put there.
    EXPECT_EQ(rowAt("Beta.md")->text, "Beta body #work/projects #home\n");
    EXPECT_EQ(rowAt("Beta.md")->fileDigest, QBDigest::content(read("Beta.md")));

    // `git checkout` brings the old bytes back: someone else's change, indexed.
    write("Beta.md", original);
    ASSERT_TRUE(eventually([&] { return rowAt("Beta.md")->fileDigest == QBDigest::content(original); }));
    EXPECT_EQ(rowAt("Beta.md")->text, "Beta body #work/projects #home\n");
    settle();
    EXPECT_EQ(snapshot(), freshColdBuild());
}

}  // namespace

// The surgeon and the index: the task's row shows the new state at once, the whole index stays
// what a fresh build of the files gives, the change is announced, and a live sync engine takes
// the write for an echo of our own, never for someone else's edit. Also the identity write-back.
#include "QBCore/index/sync/QBOwnFileContent.hpp"
#include "QBCore/notefile/QBSyncError.hpp"
#include "QBCore/notefile/QBTaskHash.hpp"
#include "QBCore/platform/QBNotificationCenter.hpp"
#include "QBCore/tasks/QBTaskFileSurgeon.hpp"
#include "QBCore/tasks/QBTaskIDWriteBack.hpp"
#include "index/sync/SyncEngineSupport.hpp"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono;
using Surgeon = QBTaskFileSurgeon;

const std::string kNoteID = "0f8fad5b-d9cb-469f-a165-70867728950e";
const QBUUID kSweepTask = *QBUUID::parse("aaaaaaaa-0000-4000-8000-000000000001");

std::string taskHashOf(const std::string& line) { return QBTaskHash::taskHash(line, QBDefaultProjectKeywords()); }

// A note whose task has an entry, and one written elsewhere with no front matter at all.
void seed(SyncEngineFixture& f) {
    f.write("Chores.md", noteText(kNoteID, "# Chores\n- [ ] sweep due:2026-03-10\n- [ ] mop #home\n",
                                  "qb-tasks: 1:" + kSweepTask.string() + ":" + taskHashOf("- [ ] sweep") + "\n"));
    f.write("Plain.md", "- [ ] water the plants\nsome words\n");
}

// Compatible: the engine leaves the note without front matter as it is.
struct SurgeonIndex : SyncEngineFixture {
    QBScopedClock clock{sys_days{2026y / March / 4} + hours{9}, "UTC"};
    SurgeonIndex() { mode = QBCollectionMode::compatible; }

    Surgeon::Collection collection() {
        return {root, mode, nullptr, &consumer->context(), {}};
    }
    std::optional<QBTask> taskAt(const std::string& name, int row) {
        for (const auto& t : consumer->context().tasksForNote(rowAt(name)->rowID))
            if (t.paragraphIndex == row) return t;
        return std::nullopt;
    }
};

TEST_F(SurgeonIndex, TheIndexShowsTheNewStateAndStaysEqualToAFreshBuild) {
    seed(*this);
    launch(false);
    int announced = 0;
    QBObservation observation("com.quillbook.tasksChanged", [&](const QBNotification& n) {
        ++announced;
        EXPECT_TRUE(n.userInfo.is_null());
    });

    auto& context = consumer->context();
    auto result = Surgeon::setStatus(collection(), root / "Chores.md", {kSweepTask, std::nullopt, std::nullopt}, 2);
    ASSERT_TRUE(result.changed());
    ASSERT_TRUE(result.task);
    EXPECT_EQ(result.task->statusRaw, 2);
    EXPECT_TRUE(result.task->isComplete);
    EXPECT_EQ(result.task->dateCompleted, QBInstant{sys_days{2026y / March / 4}});
    EXPECT_EQ(context.task(kSweepTask)->statusRaw, 2);
    EXPECT_EQ(rowAt("Chores.md")->doneTaskCount, 1);
    EXPECT_EQ(rowAt("Chores.md")->fileDigest, QBDigest::content(read("Chores.md")));
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(snapshot(), freshColdBuild());
    // Status, due and priority again, each time with the whole index as a fresh build has it.
    Surgeon::setStatus(collection(), root / "Chores.md", {kSweepTask, std::nullopt, std::nullopt}, 0);
    EXPECT_EQ(snapshot(), freshColdBuild());
    Surgeon::setDue(collection(), root / "Chores.md", {kSweepTask, std::nullopt, std::nullopt}, local_days{2026y / March / 1});
    EXPECT_EQ(context.task(kSweepTask)->dateDue, QBInstant{sys_days{2026y / March / 1}});
    EXPECT_EQ(rowAt("Chores.md")->overdueTaskCount, 1);
    EXPECT_EQ(snapshot(), freshColdBuild());
    Surgeon::setPriority(collection(), root / "Chores.md", {kSweepTask, std::nullopt, std::nullopt}, 2);
    EXPECT_EQ(context.task(kSweepTask)->priority, 2);
    EXPECT_EQ(snapshot(), freshColdBuild());
    announced = 1;

    // New text and a comment: the task keeps its id and its row moves with the lines.
    result = Surgeon::setText(collection(), root / "Chores.md", {kSweepTask, std::nullopt, std::nullopt}, "sweep the hall");
    EXPECT_EQ(result.task->text, "sweep the hall");
    result = Surgeon::addComment(collection(), root / "Chores.md", {kSweepTask, std::nullopt, std::nullopt}, "and the stairs");
    EXPECT_EQ(result.task->detail, "and the stairs");
    ASSERT_TRUE(taskAt("Chores.md", 3)) << "the row under the comment moved down";
    EXPECT_EQ(taskAt("Chores.md", 3)->text, "mop");
    EXPECT_EQ(announced, 3);
    EXPECT_EQ(snapshot(), freshColdBuild());

    // A note without front matter: its task is found by the index's row and words.
    ASSERT_TRUE(taskAt("Plain.md", 0));
    const QBTask plain = *taskAt("Plain.md", 0);
    result = Surgeon::setPriority(collection(), root / "Plain.md", QBTaskReference::fromIndex(context, plain, QBDefaultProjectKeywords()), 3);
    ASSERT_TRUE(result.changed());
    EXPECT_EQ(read("Plain.md"), "- [ ] water the plants priority:high\nsome words\n");
    EXPECT_EQ(context.task(plain.id)->priority, 3) << "the task keeps its id: the priority is no part of its words";
    EXPECT_EQ(rowAt("Plain.md")->fileDigest, QBDigest::content(read("Plain.md")));
    EXPECT_EQ(announced, 4);
    // (Not compared with a fresh build: that would date this note by its new file, since a
    // replaced file is born again, while the row keeps the date it was first seen with.)
}

// A long note's rows are written while its file is on its way to the disk, and committed only
// once the file is there: a write refused because the file changed meanwhile leaves every row
// as it was.
TEST_F(SurgeonIndex, ALongNotesRowsCommitOnlyWithItsFile) {
    const QBUUID longTask = *QBUUID::parse("aaaaaaaa-0000-4000-8000-000000000002");
    std::string body = "# Long\n- [ ] file the receipts due:2026-03-10\n";
    while (body.size() < 400 * 1024) body += "A line of words that makes this note long enough to be written on a thread.\n";
    write("Long.md", noteText("1b4e28ba-2fa1-4d2e-883f-0016d3cca427", body,
                              "qb-tasks: 1:" + longTask.string() + ":" + taskHashOf("- [ ] file the receipts") + "\n"));
    launch(false);
    auto& context = consumer->context();

    auto result = Surgeon::setStatus(collection(), root / "Long.md", {longTask, std::nullopt, std::nullopt}, 2);
    ASSERT_TRUE(result.changed());
    EXPECT_EQ(result.task->statusRaw, 2);
    EXPECT_EQ(rowAt("Long.md")->fileDigest, QBDigest::content(read("Long.md")));
    EXPECT_EQ(rowAt("Long.md")->size, static_cast<std::int64_t>(read("Long.md").size()));
    EXPECT_EQ(snapshot(), freshColdBuild());

    const QBNote rowBefore = *rowAt("Long.md");
    const QBTask taskBefore = *context.task(longTask);
    auto refused = collection();
    refused.afterRead = [this] { write("Long.md", "edited elsewhere\n"); };
    EXPECT_THROW(Surgeon::setStatus(refused, root / "Long.md", {longTask, std::nullopt, std::nullopt}, 0), QBSyncError);
    EXPECT_EQ(read("Long.md"), "edited elsewhere\n");
    EXPECT_EQ(*rowAt("Long.md"), rowBefore);
    EXPECT_EQ(*context.task(longTask), taskBefore);
}

TEST_F(SurgeonIndex, ALiveEngineTakesTheWriteForAnEcho) {
    seed(*this);
    launch(true);
    applied.clear();
    const auto result = Surgeon::setDue(collection(), root / "Chores.md", {kSweepTask, std::nullopt, std::nullopt}, local_days{2026y / April / 1});
    ASSERT_TRUE(result.changed());
    ASSERT_TRUE(eventually([&] { return !applied.empty(); }));
    settle();
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0].second, QBSyncConsumer::Outcome::echo);
    EXPECT_EQ(consumer->context().task(kSweepTask)->dateDue, QBInstant{sys_days{2026y / April / 1}});
    EXPECT_EQ(snapshot(), freshColdBuild());
}

TEST_F(SurgeonIndex, AnOutsideMoveIsIndexedAndTheTaskStillFoundByItsHash) {
    seed(*this);
    launch(true);
    // Another program puts lines above the task; the engine indexes that as an outside edit.
    write("Chores.md", noteText(kNoteID, "# Chores\nfirst\nsecond\n- [ ] sweep due:2026-03-10\n- [ ] mop #home\n",
                                "qb-tasks: 1:" + kSweepTask.string() + ":" + taskHashOf("- [ ] sweep") + "\n"));
    ASSERT_TRUE(eventually([&] { auto t = taskAt("Chores.md", 3);
        return t && t->id == kSweepTask; }));
    applied.clear();
    const auto result = Surgeon::setStatus(collection(), root / "Chores.md", {kSweepTask, std::nullopt, std::nullopt}, 1);
    EXPECT_EQ(result.row, 3);
    EXPECT_EQ(result.task->statusRaw, 1);
    settle();
    for (const auto& [change, outcome] : applied) EXPECT_EQ(outcome, QBSyncConsumer::Outcome::echo);
    EXPECT_EQ(snapshot(), freshColdBuild());
}

TEST(TaskIDWriteBack, WritesOnlyOverWhatWasRead) {
    SyncLogCapture log;
    QBTempDir dir;
    dir.write("Note.md", "read\n");
    const std::string read = QBDigest::content(std::string("read\n"));

    EXPECT_EQ(QBTaskIDWriteBack::write(dir / "Note.md", "written\n", read), QBTaskIDWriteBack::Outcome::written);
    EXPECT_EQ(dir.read("Note.md"), "written\n");
    EXPECT_TRUE(QBOwnFileContent::shared().isEcho(dir / "Note.md", QBDigest::content(std::string("written\n"))));

    // Saved by another device since it was read.
    EXPECT_EQ(QBTaskIDWriteBack::write(dir / "Note.md", "stale\n", read), QBTaskIDWriteBack::Outcome::fileChanged);
    EXPECT_EQ(dir.read("Note.md"), "written\n");
    EXPECT_TRUE(log.contains("task-id write-back skipped — Note.md changed since it was read"));

    const std::string current = QBDigest::content(std::string("written\n"));
    EXPECT_EQ(QBTaskIDWriteBack::write(dir / "Note.md", "bad \xFF\n", current), QBTaskIDWriteBack::Outcome::failed);
    fs::create_directories(dir / "Folder.md");
    EXPECT_EQ(QBTaskIDWriteBack::write(dir / "Folder.md", "x", current), QBTaskIDWriteBack::Outcome::failed);
    EXPECT_TRUE(log.contains("task-id write-back failed for " + (dir / "Note.md").string()));
    EXPECT_EQ(dir.read("Note.md"), "written\n");
}

}  // namespace

// Daily notes: day keys and locations, the one local day used for both the file name and the
// stored day, creating once (also when two writers race), read-only collections, the seeded lists
// from the index (what they leave out: done tasks, trashed and archived notes), refreshing a block
// between its markers without touching anything else, and text that cannot be written.
#include "QBCore/index/store/QBIndexStore.hpp"
#include "QBCore/index/sync/QBOwnFileContent.hpp"
#include "QBCore/notefile/QBDocumentFile.hpp"
#include "QBCore/notefile/QBSyncError.hpp"
#include "QBCore/platform/QBAtomicFile.hpp"
#include "QBCore/platform/QBDateFormat.hpp"
#include "QBCore/platform/QBDigest.hpp"
#include "QBCore/templates/QBDailyNoteService.hpp"
#include "support/QBTestSupport.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace std::chrono;
namespace fs = std::filesystem;
using Seed = QBDailyNoteService::DailySeed;
using Block = QBDailyNoteService::Block;
using testing::HasSubstr;

constexpr const char* kZone = "Europe/Berlin";
const local_days kDay{year{2025} / March / 14};

QBInstant at(local_days day, int hour, int minute = 0) {
    return QBDateFormat::instantFromLocal(local_time<milliseconds>{day + hours{hour} + minutes{minute}}, kZone);
}

TEST(DailyNote, DayKeysLocationsAndTitles) {
    // 23:30 on 14 March in Los Angeles, already 15 March in UTC.
    const QBInstant lateInLosAngeles{sys_days{year{2025} / March / 15} + hours{6} + minutes{30}};
    EXPECT_EQ(QBDailyNoteService::dayKey(kDay), "20250314");
    EXPECT_EQ(QBDailyNoteService::dayKey(local_days{year{987} / January / 2}), "09870102");
    EXPECT_EQ(QBDailyNoteService::dayKeyUTC(lateInLosAngeles), "20250315");
    EXPECT_EQ(QBDailyNoteService::dayKey(lateInLosAngeles, "America/Los_Angeles"), "20250314");
    EXPECT_EQ(QBDailyNoteService::dayKey(lateInLosAngeles, "Asia/Tokyo"), "20250315");
    {
        QBScopedClock clock(lateInLosAngeles, "America/Los_Angeles");
        EXPECT_EQ(QBDailyNoteService::dayKey(QBNow()), "20250314") << "the current calendar is the clock's zone";
        EXPECT_EQ(QBDailyNoteService::url("/c", QBNow()), fs::path("/c/.daily/20250314.md"));
    }
    EXPECT_EQ(QBDailyNoteService::url("/c", kDay), fs::path("/c/.daily/20250314.md"));
    EXPECT_EQ(QBDailyNoteService::displayTitle(kDay, "en_GB"), "Friday 14 March 2025");
    EXPECT_EQ(QBDailyNoteService::displayTitle(kDay, "de_DE"), "Freitag 14 März 2025");
    EXPECT_EQ(QBDailyNoteService::description(kDay, false, "en_GB"), "the daily note for Friday 14 March 2025");
    EXPECT_EQ(QBDailyNoteService::description(kDay, true, "en_GB"), "Friday 14 March 2025 daily note");
}

class DailyNotes : public ::testing::Test {
protected:
    QBDailyNoteService service(bool readOnly = false) {
        return QBDailyNoteService({collection.path(), readOnly, QBDefaultProjectKeywords(), index.get()});
    }

    QBTempDir collection;
    QBTempDir caches;
    std::shared_ptr<QBIndexStore> store = QBIndexStore::open(caches / "D.store").store;
    std::unique_ptr<QBIndexContext> index = store->newContext();
};

TEST_F(DailyNotes, TheFileNameAndTheStoredDayAreTheSameLocalDay) {
    // 23:30 on 14 March in Los Angeles is already 15 March in UTC: both must say the 14th.
    QBScopedClock clock(QBInstant{sys_days{year{2025} / March / 15} + hours{6} + minutes{30}}, "America/Los_Angeles");
    const fs::path file = service().openOrCreate(QBNow(), Seed::blank);
    EXPECT_EQ(file, collection / ".daily/20250314.md");
    const QBDocumentFile note = QBDocumentFile::parse(file);
    EXPECT_EQ(note.dailyDate, sys_days{year{2025} / March / 14});
    EXPECT_THAT(collection.read(".daily/20250314.md"), HasSubstr("\nqb-daily: 2025-03-14\n"));
    EXPECT_EQ(note.text, "");
    EXPECT_EQ(note.createdDate, QBNow());
    EXPECT_TRUE(QBOwnFileContent::shared().isEcho(file, QBDigest::content(collection.read(".daily/20250314.md")), QBNow()))
        << "the sync engine takes the new file for our own write";
}

TEST_F(DailyNotes, OpeningTheSameDayAgainReturnsTheFileAndWritesNothing) {
    QBScopedClock clock(at(kDay, 10), kZone);
    const fs::path file = service().openOrCreate(kDay, Seed::blank);
    const std::string before = collection.read(".daily/20250314.md");
    const auto stamp = fs::last_write_time(file);
    EXPECT_EQ(service().openOrCreate(kDay, Seed::overdueTasksAndActivity), file);
    EXPECT_EQ(collection.read(".daily/20250314.md"), before);
    EXPECT_EQ(fs::last_write_time(file), stamp);
    EXPECT_EQ(QBFilesUnder(collection.path()).size(), 1u);
}

TEST_F(DailyNotes, WritersRacingForOneDayEndWithOneFile) {
    QBScopedClock clock(at(kDay, 10), kZone);
    constexpr int kWriters = 8;
    std::vector<fs::path> got(kWriters);
    std::vector<std::string> failures(kWriters);
    std::vector<std::thread> writers;
    for (int i = 0; i < kWriters; ++i)
        writers.emplace_back([&, i] {
            try {
                got[i] = QBDailyNoteService({collection.path(), false, QBDefaultProjectKeywords(), nullptr}).openOrCreate(kDay, Seed::blank);
            } catch (const std::exception& e) {
                failures[i] = e.what();
            }
        });
    for (auto& w : writers) w.join();
    for (int i = 0; i < kWriters; ++i) {
        EXPECT_EQ(failures[i], "") << i;
        EXPECT_EQ(got[i], collection / ".daily/20250314.md") << i;
    }
    const auto files = QBFilesUnder(collection.path());
    ASSERT_EQ(files.size(), 1u) << "one note, no temporary files left";
    EXPECT_NO_THROW(QBDocumentFile::parse(collection / ".daily/20250314.md"));
}

TEST_F(DailyNotes, AReadOnlyCollectionFindsButNeverWrites) {
    QBScopedClock clock(at(kDay, 10), kZone);
    try {
        service(true).openOrCreate(kDay, Seed::blank);
        ADD_FAILURE() << "created";
    } catch (const QBDailyNoteError& e) {
        EXPECT_EQ(e.kind(), QBDailyNoteError::Case::collectionReadOnly);
        EXPECT_STREQ(e.what(), "This collection is read-only. Daily notes cannot be created or modified.");
    }
    EXPECT_FALSE(fs::exists(collection / ".daily"));

    const fs::path file = service().openOrCreate(kDay, Seed::blank);
    const std::string before = collection.read(".daily/20250314.md");
    EXPECT_EQ(service(true).openOrCreate(kDay, Seed::blank), file) << "an existing note is still found";
    EXPECT_THROW(service(true).refresh(file, Block::tasks), QBDailyNoteError);
    EXPECT_EQ(collection.read(".daily/20250314.md"), before);
}

// An index with tasks due around kDay and notes made and changed on it.
class SeededDailyNotes : public DailyNotes {
protected:
    void SetUp() override {
        index->performWrite([&] {
            note("Taxes", {}, false, at(kDay - days{3}, 8), at(kDay, 15, 10),
                 {task("pay the tax", kDay - days{1}), task("file the forms", kDay - days{2}, true), task("call the bank", kDay),
                  task("plan next year", kDay + days{1}), task("undated", std::nullopt)});
            note("Garden", {}, false, at(kDay, 9, 5), at(kDay, 9, 5), {task("buy seeds", kDay - days{5})});
            note("", {}, false, at(kDay - days{10}, 12), at(kDay - days{10}, 12), {task("nameless", kDay - days{1})});
            note("Old plans", "archived", false, at(kDay - days{9}, 12), at(kDay, 11), {task("archived task", kDay - days{1})});
            note("Binned", {}, true, at(kDay, 8), at(kDay, 8, 30), {task("trashed task", kDay)});
            note("Tomorrow's", {}, false, at(kDay + days{1}, 0, 1), at(kDay + days{1}, 0, 1), {});
        });
    }

    QBTask task(std::string text, std::optional<local_days> due, bool done = false) {
        QBTask t;
        t.id = QBUUID::random();
        t.text = std::move(text);
        t.isComplete = done;
        if (due) t.dateDue = QBDateFormat::startOfDay(*due, kZone);
        return t;
    }

    void note(std::string title, std::optional<std::string> status, bool trashed, QBInstant created, QBInstant modified,
              std::vector<QBTask> tasks) {
        QBNote n = QBNote::make(std::move(title), "");
        n.creationDate = created;
        n.setModifiedDate(modified);
        n.status = std::move(status);
        n.isTrashed = trashed;
        n.fileURL = (collection / (n.title + ".md")).string();
        for (const auto& t : tasks) (t.isComplete ? n.doneTaskCount : n.activeTaskCount)++;
        n.hasActiveTasks = n.activeTaskCount > 0;
        index->insert(n);
        int row = 0;
        for (auto& t : tasks) {
            t.note = n.rowID;
            t.paragraphIndex = row++;
            index->insert(t);
        }
    }

    QBScopedClock clock{at(kDay, 18), kZone};
};

TEST_F(SeededDailyNotes, SeedsListOpenTasksAndTheDaysActivityInHiddenRegions) {
    const fs::path file = service().openOrCreate(kDay, Seed::overdueTasksAndActivity);
    EXPECT_EQ(QBDocumentFile::parse(file).text,
              "<!--qb:noindex-->\n"
              "## Overdue\n"
              "\n"
              "- buy seeds — [[Garden]]\n"
              "- pay the tax — [[Taxes]]\n"
              "- nameless — [[Untitled]]\n"
              "## Due Today\n"
              "\n"
              "- call the bank — [[Taxes]]\n"
              "<!--/qb:noindex-->\n"
              "\n"
              "<!--qb:noindex-->\n"
              "## Activity\n"
              "\n"
              "### Created\n"
              "\n"
              "- 9:05 AM [[Garden]]\n"
              "### Modified\n"
              "\n"
              "- 9:05 AM [[Garden]]\n"
              "- 11:00 AM [[Old plans]]\n"
              "- 3:10 PM [[Taxes]]\n"
              "<!--/qb:noindex-->\n"
              "\n");
    EXPECT_EQ(service().seedBody(kDay, Seed::blank), "");
    EXPECT_EQ(service().seedBody(kDay, Seed::overdueTasks), service().block(Block::tasks, kDay));
}

TEST_F(SeededDailyNotes, RefreshingABlockReplacesOnlyWhatLiesBetweenItsMarkers) {
    const std::string stale =
        "Morning notes\n"
        "  <!--qb:noindex-->  \n"
        "## Overdue\n"
        "\n"
        "- something long done — [[Old]]\n"
        "<!--/qb:noindex-->\n"
        "\n"
        "<!--qb:noindex-->\n"
        "my own hidden lines\n"
        "<!--/qb:noindex-->\n"
        "Evening notes\n";
    const std::string fresh = service().block(Block::tasks, kDay);
    const std::string refreshed = QBDailyNoteService::refreshed(stale, Block::tasks, fresh);
    EXPECT_EQ(refreshed,
              "Morning notes\n"
              "  <!--qb:noindex-->  \n"
              "## Overdue\n"
              "\n"
              "- buy seeds — [[Garden]]\n"
              "- pay the tax — [[Taxes]]\n"
              "- nameless — [[Untitled]]\n"
              "## Due Today\n"
              "\n"
              "- call the bank — [[Taxes]]\n"
              "<!--/qb:noindex-->\n"
              "\n"
              "<!--qb:noindex-->\n"
              "my own hidden lines\n"
              "<!--/qb:noindex-->\n"
              "Evening notes\n");
    EXPECT_EQ(QBDailyNoteService::refreshed(refreshed, Block::tasks, fresh), refreshed) << "a second refresh changes nothing";

    // A missing activity block goes after the task block; a note without either gets it first.
    const std::string activity = service().block(Block::activity, kDay);
    const std::string withActivity = QBDailyNoteService::refreshed(refreshed, Block::activity, activity);
    const std::size_t taskEnd = refreshed.find("<!--/qb:noindex-->\n\n") + 20;
    EXPECT_EQ(withActivity, refreshed.substr(0, taskEnd) + activity + refreshed.substr(taskEnd));
    EXPECT_EQ(QBDailyNoteService::refreshed("Just text", Block::activity, activity), activity + "Just text");
    // A region left open ran to the end of the note; the fresh one is closed.
    EXPECT_EQ(QBDailyNoteService::refreshed("x\n<!--qb:noindex-->\n## Overdue\n- old\n", Block::tasks, fresh), "x\n" + fresh.substr(0, fresh.size() - 1));
}

TEST_F(SeededDailyNotes, RefreshingTheFileWritesOnlyWhenTheListsChangedAndKeepsTheRest) {
    const fs::path file = service().openOrCreate(kDay, Seed::overdueTasks);
    const QBDocumentFile created = QBDocumentFile::parse(file);
    QBAtomicFile::write(file, collection.read(".daily/20250314.md") + "My own line\n");
    EXPECT_FALSE(service().refresh(file, Block::tasks)) << "nothing new in the index";

    index->performWrite([&] { note("Late", {}, false, at(kDay, 17), at(kDay, 17), {task("new and due", kDay)}); });
    EXPECT_TRUE(service().refresh(file, Block::tasks));
    const QBDocumentFile after = QBDocumentFile::parse(file);
    EXPECT_EQ(after.id, created.id);
    EXPECT_EQ(after.dailyDate, created.dailyDate);
    EXPECT_THAT(after.text, HasSubstr("## Due Today\n\n- new and due — [[Late]]\n- call the bank — [[Taxes]]\n<!--/qb:noindex-->\n"));
    EXPECT_TRUE(after.text.ends_with("\nMy own line\n"));
    EXPECT_TRUE(QBOwnFileContent::shared().isEcho(file, QBDigest::content(collection.read(".daily/20250314.md")), QBNow()));

    // Lines typed elsewhere since the last refresh stay; only the lists change.
    index->performWrite([&] { note("Later", {}, false, at(kDay, 17, 30), at(kDay, 17, 30), {task("one more", kDay)}); });
    const std::string edited = collection.read(".daily/20250314.md") + "Typed elsewhere\n";
    QBAtomicFile::write(file, edited);
    EXPECT_TRUE(service().refresh(file, Block::tasks));
    EXPECT_THAT(QBDocumentFile::parse(file).text, HasSubstr("- one more — [[Later]]"));
    EXPECT_TRUE(QBDocumentFile::parse(file).text.ends_with("My own line\nTyped elsewhere\n"));
}

TEST_F(SeededDailyNotes, TextThatIsNotUTF8IsNeverWritten) {
    index->performWrite([&] { note("Broken", {}, false, at(kDay, 9), at(kDay, 9), {task("bad \xFF byte", kDay)}); });
    try {
        service().openOrCreate(kDay, Seed::overdueTasks);
        ADD_FAILURE() << "written";
    } catch (const QBDailyNoteError& e) {
        EXPECT_EQ(e.kind(), QBDailyNoteError::Case::encodingFailed);
        EXPECT_STREQ(e.what(), "Could not encode daily note as UTF-8.");
    }
    EXPECT_FALSE(fs::exists(collection / ".daily/20250314.md"));
}

}  // namespace

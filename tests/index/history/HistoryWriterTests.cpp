// The history writer keeps what it is handed on its own thread: every version of every batch,
// in order, with its line counts ready; a full queue makes the submitter wait rather than drop
// anything; the destructor keeps whatever still waits; times are those of the hand-over.
#include "QBCore/index/history/QBHistoryWriter.hpp"
#include "support/QBTestSupport.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using WriterSource = QBNoteHistory::Source;
using namespace std::chrono_literals;

const QBInstant kWriterT0 = QBInstant(std::chrono::sys_days{std::chrono::year{2026} / 4 / 1});

QBNoteHistory::Entry writerEntry(const QBUUID& id, std::string text, WriterSource source = WriterSource::outside) {
    return {id, "Note", std::move(text), {}, source};
}

class HistoryWriterTest : public ::testing::Test {
public:
    QBTempHome home;
    std::filesystem::path file = home.path() / "w.history";

    std::vector<std::string> texts(QBNoteHistory& h, const QBUUID& id) {
        std::vector<std::string> out;
        for (const auto& v : h.versions(id)) out.push_back(h.text(v));
        return out;
    }
    std::int64_t uncounted() {
        QBSQLiteDatabase db(file);
        auto q = db.prepared("SELECT COUNT(*) FROM QBNoteVersion WHERE linesAdded < 0 OR linesRemoved < 0");
        q->step();
        return q->int64(0);
    }
};

TEST_F(HistoryWriterTest, EveryVersionOfManyBatchesIsListedInOrderWithItsLineCountsReady) {
    QBHistoryWriter writer(file);
    std::vector<QBUUID> ids(300);
    std::vector<QBNoteHistory::Entry> first;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        ids[i] = QBUUID::random();
        first.push_back(writerEntry(ids[i], "a\nb " + std::to_string(i) + "\n"));
    }
    writer.submit(std::move(first));  // one sync batch of many notes
    // Then single changes back to back, so the worker takes several batches at once.
    for (int round = 1; round <= 3; ++round)
        for (std::size_t i = 0; i < 20; ++i)
            writer.submit({writerEntry(ids[i], "a\nb " + std::to_string(i) + "\nround " + std::to_string(round) + "\n")});
    writer.drain();
    EXPECT_EQ(writer.failedBatches(), 0u);
    EXPECT_EQ(uncounted(), 0);  // the writer counted; a listing has nothing left to diff

    QBNoteHistory reader(file);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const std::string base = "a\nb " + std::to_string(i) + "\n";
        std::vector<std::string> expected;
        if (i < 20)
            for (int round = 3; round >= 1; --round) expected.push_back(base + "round " + std::to_string(round) + "\n");
        expected.push_back(base);
        ASSERT_EQ(texts(reader, ids[i]), expected) << i;
    }
    std::vector<std::pair<int, int>> counts;
    for (const auto& v : reader.versions(ids[0])) counts.emplace_back(v.linesAdded, v.linesRemoved);
    EXPECT_EQ(counts, (std::vector<std::pair<int, int>>{{1, 1}, {1, 1}, {1, 0}, {2, 0}}));
}

TEST_F(HistoryWriterTest, TheDestructorKeepsEverythingStillWaiting) {
    const QBUUID id = QBUUID::random();
    {
        QBHistoryWriter writer(file);
        for (int i = 0; i < 200; ++i) writer.submit({writerEntry(id, "text " + std::to_string(i) + "\n")});
    }
    QBNoteHistory reader(file);
    const auto kept = texts(reader, id);
    ASSERT_EQ(kept.size(), 200u);
    EXPECT_EQ(kept.front(), "text 199\n");
    EXPECT_EQ(kept.back(), "text 0\n");
}

TEST_F(HistoryWriterTest, AFullQueueMakesSubmittersWaitAndDropsNothing) {
    // Room for about four texts: two submitters outrun the worker at once, and a batch larger
    // than the whole bound still goes in.
    QBHistoryWriter writer(file, QBNoteHistory::Settings{}, 4 * 1024);
    const QBUUID a = QBUUID::random(), b = QBUUID::random(), big = QBUUID::random();
    auto submitMany = [&](const QBUUID& id) {
        for (int i = 0; i < 100; ++i) writer.submit({writerEntry(id, std::to_string(i) + std::string(1000, 'x'))});
    };
    std::thread one(submitMany, a), two(submitMany, b);
    writer.submit({writerEntry(big, std::string(10 * 1024, 'y'))});
    one.join();
    two.join();
    writer.drain();
    QBNoteHistory reader(file);
    EXPECT_EQ(reader.versions(a).size(), 100u);
    EXPECT_EQ(reader.versions(b).size(), 100u);
    EXPECT_EQ(texts(reader, big), std::vector<std::string>{std::string(10 * 1024, 'y')});
}

TEST_F(HistoryWriterTest, VersionsCarryTheTimeOfTheirHandOverAndOwnSavesStaySpaced) {
    const QBUUID id = QBUUID::random();
    QBHistoryWriter writer(file);
    struct Case {
        std::chrono::seconds at;
        WriterSource source;
        std::string text;
    };
    const std::vector<Case> cases = {
        {0s, WriterSource::own, "one"},
        {60s, WriterSource::own, "two"},  // within five minutes of "one": not kept
        {120s, WriterSource::outside, "three"},
        {360s, WriterSource::own, "four"},
    };
    for (const auto& c : cases) {
        QBScopedClock clock(kWriterT0 + c.at, "UTC");
        writer.submit({writerEntry(id, c.text, c.source)});
    }
    // Kept long after: neither the dates nor the pruning may follow this clock.
    QBScopedClock later(kWriterT0 + std::chrono::days(400), "UTC");
    writer.drain();
    QBNoteHistory reader(file);
    std::vector<std::pair<std::string, QBInstant>> kept;
    for (const auto& v : reader.versions(id)) kept.emplace_back(reader.text(v), v.version.dateCreated);
    EXPECT_EQ(kept, (std::vector<std::pair<std::string, QBInstant>>{
                        {"four", kWriterT0 + 360s}, {"three", kWriterT0 + 120s}, {"one", kWriterT0}}));
}

TEST_F(HistoryWriterTest, AReaderListsWhileTheWriterKeeps) {
    const QBUUID id = QBUUID::random();
    QBHistoryWriter writer(file);
    QBNoteHistory reader(file);
    std::atomic<bool> done{false};
    std::thread submitter([&] {
        for (int i = 0; i < 300; ++i) writer.submit({writerEntry(id, "line\n" + std::to_string(i) + "\n")});
        done = true;
    });
    std::size_t seen = 0;
    while (!done) {
        const auto listed = reader.versions(id);
        EXPECT_GE(listed.size(), seen);  // never a version seen and then gone
        seen = listed.size();
    }
    submitter.join();
    writer.drain();
    EXPECT_EQ(reader.versions(id).size(), 300u);
    EXPECT_EQ(writer.failedBatches(), 0u);
}

}  // namespace

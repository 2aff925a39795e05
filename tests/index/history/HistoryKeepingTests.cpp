// The sync consumer hands the local history every body an outside change replaces or removes,
// alone or in a batch, and nothing for changes that replace no text; the history outlives an
// index rebuild.
#include "QBCore/index/history/QBHistoryWriter.hpp"
#include "QBCore/index/history/QBNoteHistory.hpp"
#include "index/sync/SyncEngineSupport.hpp"

namespace {

class HistoryKeepingTest : public SyncEngineFixture {
public:
    std::unique_ptr<QBNoteHistory> history;
    std::vector<QBSyncConsumer::ReplacedText> handed;

    void SetUp() override {
        SyncEngineFixture::SetUp();
        history = std::make_unique<QBNoteHistory>(home.path() / "notes.history");
    }
    // The fixture's launch with the consumer's keeper set before anything is applied; with a
    // writer, the texts are handed to it as the command does.
    void launchKeeping(QBHistoryWriter* writer = nullptr) {
        engine.reset();
        engine = std::make_unique<QBSyncEngine>(root, store, fastOptions(mode));
        consumer = std::make_unique<QBSyncConsumer>(engine->containerURL(), store);
        consumer->setObserver([this](const QBSyncChange& c, QBSyncConsumer::Outcome o) { applied.emplace_back(c, o); });
        consumer->setTextKeeper([this, writer](std::vector<QBSyncConsumer::ReplacedText> texts) {
            std::vector<QBNoteHistory::Entry> entries;
            for (const auto& t : texts) entries.push_back({t.noteID, t.title, t.text, t.tasks, QBNoteHistory::Source::outside});
            if (writer) writer->submit(std::move(entries));
            else history->keep(entries);
            handed.insert(handed.end(), texts.begin(), texts.end());
        });
        engine->launch(false, false);
        consumer->drain(engine->changesStream());
    }
    std::vector<std::string> keptTexts(const QBUUID& id) {
        std::vector<std::string> out;
        for (const auto& v : history->versions(id)) out.push_back(history->text(v));
        return out;
    }
};

const std::string kID = "6C3F6E3A-2E0B-4E54-9C8D-4A1E2F3B4C5D";

TEST_F(HistoryKeepingTest, AnOutsideReplacementKeepsTheBodyTheIndexHeldWithItsTasks) {
    write("Plan.md", noteText(kID, "line one\n- [ ] call Ann due:2026-03-02\n"));
    launchKeeping();
    EXPECT_TRUE(handed.empty());  // a first build replaces nothing

    write("Plan.md", noteText(kID, "line one, edited elsewhere\n"));
    launchKeeping();
    const QBUUID id = *QBUUID::parse(kID);
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].noteID, id);
    EXPECT_EQ(handed[0].title, "Plan");
    EXPECT_EQ(keptTexts(id), std::vector<std::string>{"line one\n- [ ] call Ann due:2026-03-02\n"});
    const auto v = history->find(id, "@1");
    ASSERT_EQ(v.taskVersions.size(), 1u);
    EXPECT_EQ(v.taskVersions[0].text, "call Ann");
    EXPECT_TRUE(v.taskVersions[0].dateDue.has_value());

    // A rename that also edits, and then a deletion: both replace what the index held.
    fs::remove(root / "Plan.md");
    write("Plan renamed.md", noteText(kID, "third text\n"));
    launchKeeping();
    fs::remove(root / "Plan renamed.md");
    launchKeeping();
    EXPECT_EQ(keptTexts(id), (std::vector<std::string>{"third text\n", "line one, edited elsewhere\n",
                                                      "line one\n- [ ] call Ann due:2026-03-02\n"}));
}

TEST_F(HistoryKeepingTest, ChangesThatReplaceNoTextKeepNothing) {
    write("Plan.md", noteText(kID, "body\n"));
    launchKeeping();
    // The same body under rewritten front matter; the same bytes with a new date.
    write("Plan.md", noteText(kID, "body\n", "qb-favourite: true\n"));
    launchKeeping();
    fs::last_write_time(root / "Plan.md", fs::last_write_time(root / "Plan.md") + std::chrono::seconds(5));
    launchKeeping();
    write("New.md", noteText(QBUUID::random().string(), "a new note\n"));
    launchKeeping();
    EXPECT_TRUE(handed.empty());
}

TEST_F(HistoryKeepingTest, ABatchHandsOverEveryReplacedTextOnceCommitted) {
    const int n = static_cast<int>(QBSyncConsumer::kBatchThreshold) * 3;
    std::vector<QBUUID> ids;
    for (int i = 0; i < n; ++i) {
        ids.push_back(QBUUID::random());
        write("Note " + std::to_string(i) + ".md", noteText(ids.back().string(), "before " + std::to_string(i) + "\n"));
    }
    launchKeeping();
    for (int i = 0; i < n; ++i) write("Note " + std::to_string(i) + ".md", noteText(ids[i].string(), "after " + std::to_string(i) + "\n"));
    launchKeeping();
    ASSERT_EQ(handed.size(), static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) EXPECT_EQ(keptTexts(ids[i]), std::vector<std::string>{"before " + std::to_string(i) + "\n"}) << i;
}

TEST_F(HistoryKeepingTest, AReaderRightAfterABatchKeptByTheWriterListsItsVersions) {
    const int n = static_cast<int>(QBSyncConsumer::kBatchThreshold) * 4;
    std::vector<QBUUID> ids;
    for (int i = 0; i < n; ++i) {
        ids.push_back(QBUUID::random());
        write("Note " + std::to_string(i) + ".md", noteText(ids.back().string(), "before " + std::to_string(i) + "\n- [ ] task " + std::to_string(i) + "\n"));
    }
    QBHistoryWriter writer(history->file());
    launchKeeping(&writer);
    for (int round = 1; round <= 2; ++round) {
        for (int i = 0; i < n; ++i)
            write("Note " + std::to_string(i) + ".md", noteText(ids[i].string(), "round " + std::to_string(round) + "\n"));
        launchKeeping(&writer);
    }
    writer.drain();
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(keptTexts(ids[i]), (std::vector<std::string>{"round 1\n", "before " + std::to_string(i) + "\n- [ ] task " + std::to_string(i) + "\n"})) << i;
        const auto oldest = history->find(ids[i], "@2");
        ASSERT_EQ(oldest.taskVersions.size(), 1u) << i;
        EXPECT_EQ(oldest.taskVersions[0].text, "task " + std::to_string(i));
    }
}

TEST_F(HistoryKeepingTest, ARebuildOfTheIndexLeavesTheHistoryAlone) {
    write("Plan.md", noteText(kID, "first\n"));
    launchKeeping();
    write("Plan.md", noteText(kID, "second\n"));
    launchKeeping();
    engine->rebuild();
    consumer->drain(engine->changesStream());
    QBNoteHistory reopened(history->file());
    EXPECT_EQ(reopened.versions(*QBUUID::parse(kID)).size(), 1u);
    EXPECT_EQ(reopened.text(reopened.find(*QBUUID::parse(kID), "@1")), "first\n");
    EXPECT_EQ(handed.size(), 1u);  // the rebuild itself replaced nothing the history needs
}

}  // namespace

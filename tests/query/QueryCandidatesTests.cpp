// Reading candidates from the index: the SQL narrowing of scanFor must never drop a note the
// query matches, so every query here — the built-ins and a few hundred random ones over every
// field, operator and task group — finds exactly what the pure evaluator finds over all notes.
#include "QBCore/index/store/QBIndexStore.hpp"
#include "QBCore/platform/QBDateFormat.hpp"
#include "QBCore/query/QBQueryCandidateCache.hpp"
#include "QBCore/query/QBQueryCandidates.hpp"
#include "QBCore/query/QBSavedQueryJSON.hpp"
#include "support/QBTestSupport.hpp"

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace std::chrono;
using Field = QBQueryRule::Field;
using Operator = QBQueryRule::Operator;

constexpr const char* kZone = "Europe/Berlin";
const local_days kCandidatesToday{year{2024} / March / 28};  // the week ahead crosses a clock change

// All a candidate holds that a rule can read, as one comparable text per note.
std::vector<std::string> described(std::span<const QBQueryExecutor::Candidate> candidates) {
    std::vector<std::string> out;
    for (const auto& c : candidates) {
        std::string line = std::to_string(c.note.rowID) + " " + c.note.title + " " + c.note.text + " " + std::to_string(c.note.isFavourite) +
                           " " + c.note.status.value_or("-") + " " + std::to_string(c.note.size) + " tags:";
        for (const auto& tag : c.tags) line += tag + ",";
        line += " tasks:";
        for (const auto& t : c.tasks)
            line += t.id.string() + "/" + std::to_string(t.isComplete) + "/" +
                    (t.dateDue ? std::to_string(t.dateDue->time_since_epoch().count()) : "none") + "/" + t.project.value_or("") + ",";
        out.push_back(line);
    }
    return out;
}

std::vector<QBRowID> rowIDs(std::span<const QBQueryExecutor::Candidate> candidates) {
    std::vector<QBRowID> out;
    for (const auto& c : candidates) out.push_back(c.note.rowID);
    return out;
}

class QueryCandidates : public ::testing::Test {
protected:
    void SetUp() override {
        store = QBIndexStore::open(dir / "caches" / "Q.store").store;
        ctx = store->newContext();
        std::mt19937 random(20241213);
        auto pick = [&](int n) { return static_cast<int>(random() % n); };
        const std::vector<std::string> projects{"", "work", "Work/Client", "garden", "home/kitchen"};
        const std::vector<std::string> contexts{"phone", "errands", "errands/town", "desk"};
        const std::vector<std::string> tagTexts{"work", "work/client", "workshop", "home", "Reading"};
        std::vector<QBTag> tags;
        ctx->performWrite([&] {
            for (const auto& text : tagTexts) {
                QBTag tag;
                tag.text = text;
                ctx->insert(tag);
                tags.push_back(tag);
            }
            for (int i = 0; i < 300; ++i) {
                QBNote note = QBNote::make("Note " + std::to_string(i), pick(3) == 0 ? "Plant the garden beds" : "Call the client");
                note.isTrashed = pick(10) == 0;
                note.isFavourite = pick(4) == 0;
                note.size = pick(20000);
                if (pick(6) == 0) note.status = "archived";
                note.setModifiedDate(QBDateFormat::startOfDay(kCandidatesToday - days{pick(40)}, kZone) + hours{pick(24)});
                const int taskCount = pick(4);
                note.doneTaskCount = 0;
                note.activeTaskCount = 0;
                std::vector<QBTask> tasks;
                for (int t = 0; t < taskCount; ++t) {
                    QBTask task;
                    task.id = QBUUID::random();
                    task.text = "task";
                    task.isComplete = pick(3) == 0;
                    if (pick(3) != 0) task.dateDue = QBDateFormat::startOfDay(kCandidatesToday + days{pick(30) - 15}, kZone);
                    task.priority = pick(4);
                    if (auto p = projects[pick(5)]; !p.empty()) task.project = p;
                    if (pick(2)) task.contexts = {contexts[pick(4)]};
                    task.paragraphIndex = t;
                    (task.isComplete ? note.doneTaskCount : note.activeTaskCount)++;
                    tasks.push_back(task);
                }
                note.hasActiveTasks = note.activeTaskCount > 0;
                ctx->insert(note);
                for (auto& task : tasks) {
                    task.note = note.rowID;
                    ctx->insert(task);
                }
                for (int g = pick(3); g > 0; --g) ctx->addTag(tags[pick(5)].rowID, note.rowID);
            }
        });
    }

    // Every (field, operator) pair with a value that reads, and a few that do not.
    std::vector<QBSavedQuery> randomQueries() {
        std::mt19937 random(7);
        auto pick = [&](std::size_t n) { return random() % n; };
        const std::vector<std::string> values{"", "work", "Work", "errands", "2", "7", "3", "2024-03-25", "10k", "garden", "x"};
        auto rule = [&] {
            const auto fields = QBQueryRule::allFields();
            const auto ops = QBQueryRule::allOperators();
            return QBQueryRule{fields[pick(fields.size())], ops[pick(ops.size())], values[pick(values.size())]};
        };
        std::vector<QBSavedQuery> queries;
        for (const auto& builtIn : QBSavedQuery::builtIns()) queries.push_back(builtIn);
        for (int i = 0; i < 600; ++i) {
            QBSavedQuery q;
            q.combiner = pick(2) ? QBSavedQuery::Combiner::all : QBSavedQuery::Combiner::any;
            for (auto n = pick(4); n > 0; --n) q.rules.push_back(rule());
            if (pick(3) == 0) {
                q.taskGroup = QBTaskRuleGroup{};
                for (auto n = pick(3); n > 0; --n) q.taskGroup->rules.push_back(rule());
            }
            queries.push_back(q);
        }
        return queries;
    }

    QBTempDir dir;
    std::shared_ptr<QBIndexStore> store;
    std::unique_ptr<QBIndexContext> ctx;
};

TEST_F(QueryCandidates, NarrowedScansFindExactlyWhatThePureEvaluatorFinds) {
    QBScopedClock clock(QBDateFormat::startOfDay(kCandidatesToday, kZone) + hours{17} + minutes{30}, kZone);
    const auto everyNote = QBQueryCandidates::load(*ctx, {});
    ASSERT_GT(everyNote.size(), 200u);

    int narrowed = 0, nonEmpty = 0;
    for (const QBSavedQuery& query : randomQueries()) {
        const auto scan = QBQueryCandidates::scanFor(query);
        const auto candidates = QBQueryCandidates::load(*ctx, scan);
        const auto expected = rowIDs(QBQueryExecutor::filter(everyNote.all(), query));
        ASSERT_EQ(rowIDs(QBQueryExecutor::filter(candidates.all(), query)), expected) << QBSavedQueryJSON::text(query);
        narrowed += candidates.size() < everyNote.size();
        nonEmpty += !expected.empty();
    }
    // The comparison means something only if narrowing happened and queries found notes.
    EXPECT_GT(narrowed, 100);
    EXPECT_GT(nonEmpty, 100);
}

TEST_F(QueryCandidates, TrashedNotesAreNeverCandidatesAndTagsAndTasksBelongToTheirNote) {
    const auto candidates = QBQueryCandidates::load(*ctx, {});
    for (const auto& c : candidates.all()) {
        EXPECT_FALSE(c.note.isTrashed);
        EXPECT_EQ(static_cast<std::int64_t>(c.tasks.size()), c.note.activeTaskCount + c.note.doneTaskCount);
        for (const auto& task : c.tasks) EXPECT_EQ(task.note, c.note.rowID);
        for (const auto& tag : c.tags) EXPECT_EQ(std::ranges::count(ctx->tagsForNote(c.note.rowID), tag, &QBTag::text), 1);
    }
    // Without a content rule the texts are not read; with one they are.
    EXPECT_TRUE(QBQueryCandidates::load(*ctx, QBQueryCandidates::scanFor(*QBSavedQuery::builtIn(QBSavedQuery::kOverdueID))).all()[0].note.text.empty());
    QBSavedQuery content;
    content.rules = {{Field::content, Operator::contains, "garden"}};
    EXPECT_FALSE(QBQueryCandidates::load(*ctx, QBQueryCandidates::scanFor(content)).all()[0].note.text.empty());
}

TEST_F(QueryCandidates, TheCacheFollowsWritesOfOtherConnectionsReadingOnlyTheNotesThatChanged) {
    QBScopedClock clock(QBDateFormat::startOfDay(kCandidatesToday, kZone) + hours{17} + minutes{30}, kZone);
    QBQueryCandidateCache cache(store->newContext(), {.withText = true});
    auto first = cache.refresh();
    EXPECT_TRUE(first.changed);
    ASSERT_EQ(described(cache.all()), described(QBQueryCandidates::load(*ctx, {}).all()));
    EXPECT_EQ(cache.refresh().notesRead, 0u) << "nothing was written";

    // Another connection writes: a task ticked, a note trashed, one deleted, one added with a
    // tag and a task. Each comes with a new file date or place, as the sync engine records them.
    auto candidates = QBQueryCandidates::load(*ctx, {});
    const QBRowID ticked = candidates.all()[3].note.rowID, trashed = candidates.all()[5].note.rowID, deleted = candidates.all()[7].note.rowID;
    ctx->performWrite([&] {
        auto note = *ctx->note(ticked);
        auto tasks = ctx->tasksForNote(ticked);
        QBTask task;
        task.id = QBUUID::random();
        task.note = ticked;
        task.dateDue = QBDateFormat::startOfDay(kCandidatesToday - days{3}, kZone);
        task.paragraphIndex = static_cast<int>(tasks.size());
        ctx->insert(task);
        note.setModifiedDate(note.modifiedDate + seconds{1});
        ctx->update(note);

        auto gone = *ctx->note(trashed);
        gone.isTrashed = true;
        gone.fileURL = ".trash/" + gone.title + ".md";
        ctx->update(gone);
        ctx->deleteNote(deleted);

        QBNote added = QBNote::make("Added", "Plant the garden beds");
        ctx->insert(added);
        QBTask due;
        due.id = QBUUID::random();
        due.note = added.rowID;
        due.dateDue = QBDateFormat::startOfDay(kCandidatesToday, kZone);
        ctx->insert(due);
        ctx->addTag(ctx->tagsWithText("work").front().rowID, added.rowID);
    });
    const auto second = cache.refresh();
    EXPECT_TRUE(second.changed);
    EXPECT_EQ(second.notesRead, 3u) << "the ticked, the trashed and the added note";
    candidates = QBQueryCandidates::load(*ctx, {});
    ASSERT_EQ(described(cache.all()), described(candidates.all()));
    for (const QBSavedQuery& query : randomQueries())
        ASSERT_EQ(rowIDs(QBQueryExecutor::filter(cache.all(), query)), rowIDs(QBQueryExecutor::filter(candidates.all(), query)))
            << QBSavedQueryJSON::text(query);

    // Without texts, as the sidebar keeps it, the rest is the same.
    QBQueryCandidateCache lean(store->newContext(), {});
    lean.refresh();
    ASSERT_EQ(lean.size(), cache.size());
    EXPECT_TRUE(std::ranges::all_of(lean.all(), [](const auto& c) { return c.note.text.empty(); }));
}

}  // namespace

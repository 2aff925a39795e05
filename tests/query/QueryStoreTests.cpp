// The query files of a collection: loading (legacy folder, exact extension, skipping what does
// not decode, built-in rules enforced), saving and deleting with their announcement, seeding once
// per collection and only once every write succeeded, and the builder's "Cannot Save Query".
#include "QBCore/platform/QBAtomicFile.hpp"
#include "QBCore/platform/QBDefaults.hpp"
#include "QBCore/platform/QBLog.hpp"
#include "QBCore/platform/QBNotificationCenter.hpp"
#include "QBCore/query/QBQueryStore.hpp"
#include "QBCore/query/QBSavedQueryJSON.hpp"
#include "support/QBTestSupport.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::chrono;
using Field = QBQueryRule::Field;
using Operator = QBQueryRule::Operator;
namespace fs = std::filesystem;

std::vector<std::string> logged;
void keepLine(QBLogLevel, const std::string&, const std::string& line) { logged.push_back(line); }

QBSavedQuery query(std::string name, int secondsAfter2024, std::vector<QBQueryRule> rules = {{Field::tag, Operator::is, "work"}}) {
    QBSavedQuery q;
    q.name = std::move(name);
    q.rules = std::move(rules);
    q.createdDate = QBInstant{sys_days{year{2024} / January / 1} + seconds{secondsAfter2024}};
    return q;
}

std::vector<std::string> names(const std::vector<QBSavedQuery>& queries) {
    std::vector<std::string> out;
    for (const auto& q : queries) out.push_back(q.name);
    return out;
}

class QueryStore : public ::testing::Test {
protected:
    void SetUp() override {
        logged.clear();
        QBLog::setSink(keepLine);
        QBLog::setFileLogging(false);
    }
    void TearDown() override { QBLog::setSink(nullptr); }

    QBTempHome home;  // the seeding record lives in the user's settings
    QBTempDir collection;
    QBQueryStore store{collection.path()};
};

TEST_F(QueryStore, LoadsOnlyExactJSONFilesOldestFirstAndSkipsWhatDoesNotDecode) {
    store.save(query("Later", 20));
    store.save(query("Earlier", 10));
    const std::string sample = QBSavedQueryJSON::text(query("Ignored", 0));
    collection.write(".queries/upper.JSON", sample);
    collection.write(".queries/backup.json.bak", sample);
    collection.write(".queries/broken.json", "{ not json");
    collection.write(".queries/unknown-field.json",
                     R"({"combiner":"all","createdDate":"2024-01-01T00:00:00Z","id":"6F9619FF-8B86-D011-B42D-00C04FC964FF",)"
                     R"("name":"Future","rules":[{"field":"mood","op":"is","value":"x"}]})");

    EXPECT_THAT(names(store.loadAll()), ::testing::ElementsAre("Earlier", "Later"));
    const std::string prefix = "⚠️ QBQueryStore: Cannot decode query at ";
    EXPECT_THAT(logged, ::testing::Contains(prefix + (collection.path() / ".queries/broken.json").string()));
    EXPECT_THAT(logged, ::testing::Contains(prefix + (collection.path() / ".queries/unknown-field.json").string()));
}

TEST_F(QueryStore, MissingFolderIsAnEmptyListAndLoadByIdFindsWhatWasSaved) {
    EXPECT_TRUE(store.loadAll().empty());
    const QBSavedQuery saved = query("Mine", 5);
    EXPECT_EQ(store.load(saved.id), std::nullopt);
    store.save(saved);
    EXPECT_EQ(store.load(saved.id), saved);
    EXPECT_TRUE(fs::exists(collection.path() / ".queries" / (saved.id.string() + ".json")));
    EXPECT_TRUE(store.remove(saved.id));
    EXPECT_FALSE(store.remove(saved.id));
    EXPECT_EQ(store.load(saved.id), std::nullopt);
}

TEST_F(QueryStore, ABuiltInKeepsItsRulesWhateverItsFileSaysButKeepsTheUsersNameAndLook) {
    QBSavedQuery edited = *QBSavedQuery::builtIn(QBSavedQuery::kOverdueID);
    edited.name = "Late!";
    edited.tintColorName = "default";
    edited.combiner = QBSavedQuery::Combiner::any;
    edited.rules = {{Field::tag, Operator::is, "anything"}};
    QBAtomicFile::write(store.fileFor(edited.id), QBSavedQueryJSON::text(edited));

    for (const QBSavedQuery& loaded : {*store.load(edited.id), store.loadAll().at(0)}) {
        EXPECT_EQ(loaded.name, "Late!");
        EXPECT_EQ(loaded.tintColorName, "default");
        EXPECT_EQ(loaded.combiner, QBSavedQuery::Combiner::all);
        EXPECT_EQ(loaded.rules, QBSavedQuery::builtIn(QBSavedQuery::kOverdueID)->rules);
    }
}

TEST_F(QueryStore, LegacyViewsFolderMovesInWithoutReplacingAQueryOfTheSameName) {
    const QBSavedQuery kept = query("Kept in .queries", 1);
    const QBSavedQuery moved = query("From .views", 2);
    store.save(kept);
    QBSavedQuery stale = kept;
    stale.name = "Stale copy in .views";
    collection.write(".views/" + kept.id.string() + ".json", QBSavedQueryJSON::text(stale));
    collection.write(".views/" + moved.id.string() + ".json", QBSavedQueryJSON::text(moved));
    collection.write(".views/notes.txt", "not a query");

    EXPECT_THAT(names(store.loadAll()), ::testing::ElementsAre("Kept in .queries", "From .views"));
    // What could not move stays where it was, so nothing is lost, and the folder stays with it.
    EXPECT_TRUE(fs::exists(collection.path() / ".views" / (kept.id.string() + ".json")));
    EXPECT_TRUE(fs::exists(collection.path() / ".views/notes.txt"));
    EXPECT_FALSE(fs::exists(collection.path() / ".views" / (moved.id.string() + ".json")));

    fs::remove(collection.path() / ".views" / (kept.id.string() + ".json"));
    fs::remove(collection.path() / ".views/notes.txt");
    store.loadAll();
    EXPECT_FALSE(fs::exists(collection.path() / ".views"));  // an emptied legacy folder goes
}

TEST_F(QueryStore, SeedsTheBuiltInsOncePerCollectionInTheirStoredForm) {
    EXPECT_EQ(store.seedDefaults(), 3);
    EXPECT_EQ(collection.read(".queries/00000000-0000-0000-0000-000000000003.json"),
              QBSavedQueryJSON::text(*QBSavedQuery::builtIn(QBSavedQuery::kDueThisWeekID)));
    EXPECT_THAT(names(store.loadAll()), ::testing::ElementsAre("Overdue", "Due Today", "Due This Week"));

    // The user deleted one: it does not come back on the next launch.
    store.remove(QBSavedQuery::kOverdueID);
    EXPECT_EQ(store.seedDefaults(), 0);
    EXPECT_EQ(store.loadAll().size(), 2u);

    // Another collection of the same user still gets its own, and an existing file or a cloud
    // placeholder is never written over.
    QBTempDir other;
    other.write(".queries/00000000-0000-0000-0000-000000000001.json", "{ the user's own bytes");
    other.write(".queries/.00000000-0000-0000-0000-000000000002.json.icloud", "");
    EXPECT_EQ(QBQueryStore(other.path()).seedDefaults(), 1);
    EXPECT_EQ(other.read(".queries/00000000-0000-0000-0000-000000000001.json"), "{ the user's own bytes");
}

TEST_F(QueryStore, SeedingThatCouldNotWriteIsTriedAgainNextTime) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    fs::create_directories(store.folder());
    fs::permissions(store.folder(), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(store.seedDefaults(), 0);
    fs::permissions(store.folder(), fs::perms::owner_all);
    EXPECT_EQ(store.seedDefaults(), 3);
}

TEST_F(QueryStore, EveryChangeIsAnnouncedForItsCollection) {
    std::vector<std::string> heard;
    QBObservation observation(std::string(QBQueryStore::kChangedNotification),
                              [&](const QBNotification& n) { heard.push_back(n.userInfo.at("collection")); });
    const QBSavedQuery saved = query("Mine", 1);
    store.save(saved);
    store.remove(saved.id);
    store.seedDefaults();
    store.remove(saved.id);  // nothing to remove: nothing to announce
    EXPECT_EQ(heard, std::vector<std::string>(3, collection.path().string()));
}

TEST_F(QueryStore, RefusesToSaveOnlyAQueryWithoutRulesOrWithAMissingValue) {
    struct Case {
        const char* what;
        std::vector<QBQueryRule> rules;
        std::optional<QBTaskRuleGroup> group;
        bool savable;
    };
    const std::vector<Case> cases{
        {"no rules", {}, std::nullopt, false},
        {"an empty task group", {}, QBTaskRuleGroup{}, false},
        {"a task group alone", {}, QBTaskRuleGroup{{{Field::taskDueDate, Operator::isOverdue, ""}}}, true},
        {"value-free operators", {{Field::isFavourite, Operator::isTrue, ""}, {Field::taskProject, Operator::isNone, ""}}, std::nullopt, true},
        {"within last days defaults to 7", {{Field::dateModified, Operator::withinLastDays, ""}}, std::nullopt, true},
        {"a tag without its value", {{Field::tag, Operator::is, "  "}}, std::nullopt, false},
        {"one good and one incomplete", {{Field::tag, Operator::is, "a"}, {Field::size, Operator::greaterThan, ""}}, std::nullopt, false},
        {"an incomplete group rule", {{Field::tag, Operator::is, "a"}}, QBTaskRuleGroup{{{Field::taskProject, Operator::contains, ""}}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QBSavedQuery q = query("Q", 0, c.rules);
        q.taskGroup = c.group;
        auto problem = QBQueryStore::savingProblem(q);
        EXPECT_EQ(!problem, c.savable);
        if (problem) {
            EXPECT_EQ(problem->title, "Cannot Save Query");
            EXPECT_EQ(problem->message, "Add at least one rule with a value before saving.");
            EXPECT_THROW(store.save(q), QBSavedQueryError);
            EXPECT_FALSE(fs::exists(store.fileFor(q.id)));
        }
    }
}

}  // namespace

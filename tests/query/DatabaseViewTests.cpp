// Database views: the stored form (column kinds and keys, optionals, older and unknown keys),
// the view files, property filter rules (multi-select aware), and evaluation — filters, cells,
// sorting with empty cells last, groups with their totals, aggregates and task items.
#include "QBCore/platform/QBDateFormat.hpp"
#include "QBCore/platform/QBNotificationCenter.hpp"
#include "QBCore/query/QBDatabaseViewEvaluator.hpp"
#include "QBCore/query/QBDatabaseViewJSON.hpp"
#include "QBCore/query/QBDatabaseViewStore.hpp"
#include "support/QBTestSupport.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>

namespace {

using namespace std::chrono;
using Built = QBDatabaseColumn::BuiltInColumn;
using PropOp = QBPropertyFilterRule::Operator;
using RuleField = QBQueryRule::Field;
using Operator = QBQueryRule::Operator;

QBDatabaseColumn builtIn(Built b) { return {.kind = b}; }
QBDatabaseColumn propertyColumn(std::string name) { return {.kind = QBDatabaseColumn::UserProperty{std::move(name)}}; }
QBDatabaseColumn computed(std::string label, QBComputedExpression e) { return {.kind = QBComputedColumn{QBUUID::random(), std::move(label), std::move(e)}}; }

QBDatabaseView sampleView() {
    QBDatabaseView view;
    view.id = *QBUUID::parse("6F9619FF-8B86-D011-B42D-00C04FC964FF");
    view.name = "Reading list";
    view.createdDate = QBInstant{sys_days{year{2024} / May / 1} + hours{9}};
    view.filterCombiner = QBSavedQuery::Combiner::any;
    view.filterRules = {{RuleField::tag, Operator::isUnder, "reading"}};
    view.propertyFilterRules = {{"status", PropOp::isNot, "done"}};
    view.taskGroup = QBTaskRuleGroup{{{RuleField::taskPriority, Operator::is, "3"}}};
    view.columns = {builtIn(Built::title), propertyColumn("status"),
                    computed("Words > 500", {QBComputedExpression::Comparison{Operand::builtIn(Operand::BuiltInField::wordCount),
                                                                              ComparisonOp::greaterThan, Operand::constant(500)}})};
    view.columns[0].width = 240.5;
    view.sortColumn = view.columns[2].key();
    view.sortAscending = false;
    view.groupByColumn = "prop:status";
    return view;
}

TEST(DatabaseViewJSON, RoundTripsWithColumnKindsAsOneKeyObjectsAndKeysThatNameColumns) {
    const QBDatabaseView view = sampleView();
    const nlohmann::json json = QBDatabaseViewJSON::encode(view);
    EXPECT_EQ(json["columns"][0]["kind"], nlohmann::json::parse(R"({"builtIn":{"_0":"title"}})"));
    EXPECT_EQ(json["columns"][1]["kind"], nlohmann::json::parse(R"({"userProperty":{"name":"status"}})"));
    EXPECT_TRUE(json["columns"][2]["kind"]["computed"]["_0"].contains("expression"));
    EXPECT_FALSE(json["columns"][1].contains("width"));  // absent optionals are left out
    EXPECT_FALSE(json.contains("source"));
    EXPECT_EQ(json["sortColumn"], "comp:" + std::get<QBComputedColumn>(view.columns[2].kind).id.string());
    EXPECT_EQ(json["createdDate"], "2024-05-01T09:00:00Z");

    const std::string text = QBDatabaseViewJSON::text(view);
    EXPECT_EQ(QBDatabaseViewJSON::parse(text), view);
    EXPECT_EQ(QBDatabaseViewJSON::text(QBDatabaseViewJSON::parse(text)), text);

    QBDatabaseView tasks = view;
    tasks.source = QBItemSource::noteTasks;
    tasks.itemFilterRules = std::vector<QBQueryRule>{{RuleField::taskCompletion, Operator::isFalse, ""}};
    tasks.itemFilterCombiner = QBSavedQuery::Combiner::all;
    tasks.columns.push_back({.kind = QBDatabaseColumn::Item{"dateDue", {{"key", "dateDue"}}}});
    EXPECT_EQ(tasks.columns.back().key(), "item:dateDue");
    EXPECT_EQ(QBDatabaseViewJSON::parse(QBDatabaseViewJSON::text(tasks)), tasks);
}

TEST(DatabaseViewJSON, OlderFilesLoadAndWhatDecidesTheRowsMustRead) {
    const QBDatabaseView minimal = QBDatabaseViewJSON::parse(
        R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","name":"Old","createdDate":"2023-01-01T00:00:00Z","future":{"x":1}})");
    EXPECT_TRUE(minimal.filterRules.empty());
    EXPECT_TRUE(minimal.columns.empty());
    EXPECT_TRUE(minimal.sortAscending);
    EXPECT_EQ(minimal.filterCombiner, QBSavedQuery::Combiner::all);

    const std::string head = R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","name":"V","createdDate":"2023-01-01T00:00:00Z",)";
    struct Case {
        const char* body;
        const char* mentions;
    };
    for (const Case& c : std::vector<Case>{
             {R"("columns":[{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","kind":{"chart":{}}}]})", "chart"},
             {R"("columns":[{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","kind":{"builtIn":{"_0":"mood"}}}]})", "mood"},
             {R"("propertyFilterRules":[{"propertyName":"a","op":"startsWith","value":""}]})", "startsWith"},
             {R"("filterRules":[{"field":"mood","op":"is","value":""}]})", "mood"},
             {R"("source":"spreadsheet"})", "spreadsheet"},
         }) {
        SCOPED_TRACE(c.body);
        try {
            QBDatabaseViewJSON::parse(head + c.body);
            ADD_FAILURE() << "decoded";
        } catch (const QBDatabaseViewError& e) {
            EXPECT_THAT(e.what(), ::testing::HasSubstr(c.mentions));
        }
    }
}

TEST(DatabaseViewStore, LoadsExactJSONFilesOldestFirstSkipsBadOnesAndAnnouncesChanges) {
    QBTempDir collection;
    const QBDatabaseViewStore store(collection.path());
    EXPECT_TRUE(store.loadAll().empty());  // no folder yet
    int heard = 0;
    QBObservation observation(std::string(QBDatabaseViewStore::kChangedNotification), [&](const QBNotification&) { ++heard; });

    QBDatabaseView later = sampleView();
    QBDatabaseView earlier = sampleView();
    earlier.id = QBUUID::random();
    earlier.name = "Earlier";
    earlier.createdDate = later.createdDate - hours{1};
    store.save(later);
    store.save(earlier);
    collection.write(".dbviews/copy.JSON", QBDatabaseViewJSON::text(earlier));
    collection.write(".dbviews/broken.json", "{");
    const auto views = store.loadAll();
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views[0].name, "Earlier");
    EXPECT_EQ(store.load(later.id), later);
    EXPECT_TRUE(store.remove(later.id));
    EXPECT_FALSE(store.remove(later.id));
    EXPECT_EQ(heard, 3);
}

TEST(PropertyFilterRules, HoldAsTheTablesSayForListsAndForPlainValues) {
    const std::set<std::string> multi{"topics"};
    struct Case {
        std::map<std::string, std::string> properties;
        QBPropertyFilterRule rule;
        bool holds;
    };
    const std::vector<Case> cases{
        {{{"Topics", "[a, b]"}}, {"topics", PropOp::is, "a"}, false},  // two items are not one
        {{{"Topics", "[a, b]"}}, {"topics", PropOp::contains, " A "}, true},
        {{{"Topics", "a"}}, {"topics", PropOp::is, "A"}, true},
        {{{"Topics", "[a, b]"}}, {"topics", PropOp::isNot, "a"}, true},
        {{{"Topics", "ab, c"}}, {"topics", PropOp::contains, "a"}, false},  // whole items only
        {{{"Topics", "[]"}}, {"topics", PropOp::isEmpty, ""}, true},
        {{{"Topics", "3"}}, {"topics", PropOp::greaterThan, "1"}, false},  // lists have no order
        {{{"rating", "ten"}}, {"rating", PropOp::greaterThan, "10"}, false},
        {{{"rating", "12.5"}}, {"rating", PropOp::greaterThan, "10"}, true},
        {{{"rating", "9"}}, {"rating", PropOp::lessThan, "10"}, true},
        {{}, {"rating", PropOp::isEmpty, ""}, true},
        {{}, {"rating", PropOp::is, ""}, true},
        {{{"Status", "Done"}}, {"status", PropOp::is, "done"}, true},  // found ignoring case
        {{{"status", "Done "}}, {"status", PropOp::is, "done"}, false},  // not trimmed
        {{{"status", "In Progress"}}, {"status", PropOp::contains, "progress"}, true},
        {{{"status", "In Progress"}}, {"status", PropOp::doesNotContain, "progress"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule.propertyName + " " + std::string(QBPropertyFilterRule::caseName(c.rule.op)) + " " + c.rule.value);
        EXPECT_EQ(QBDatabaseViewEvaluator::propertyRuleHolds(c.rule, c.properties, multi), c.holds);
    }
    EXPECT_TRUE((QBPropertyFilterRule{"a", PropOp::contains, "  "}).isIncomplete());
    EXPECT_FALSE((QBPropertyFilterRule{"a", PropOp::is, ""}).isIncomplete());
    EXPECT_FALSE((QBPropertyFilterRule{"a", PropOp::isEmpty, ""}).isIncomplete());
}

// A few notes as the index would give them, for evaluation.
class ViewEvaluation : public ::testing::Test {
protected:
    struct Sample {
        QBNote note;
        std::vector<std::string> tags;
        std::vector<QBTask> tasks;
    };
    void add(std::string title, std::map<std::string, std::string> properties, std::vector<std::string> tags = {},
             std::vector<QBTask> tasks = {}, std::string text = "") {
        Sample s{QBNote::make(std::move(title), std::move(text)), std::move(tags), std::move(tasks)};
        s.note.setUserProperties(properties);
        for (const auto& t : s.tasks) (t.isComplete ? s.note.doneTaskCount : s.note.activeTaskCount)++;
        s.note.hasActiveTasks = s.note.activeTaskCount > 0;
        samples.push_back(std::move(s));
    }
    std::vector<QBQueryExecutor::Candidate> candidates() const {
        std::vector<QBQueryExecutor::Candidate> out;
        for (const auto& s : samples) out.push_back({s.note, s.tags, s.tasks});
        return out;
    }
    static QBTask task(std::string text, bool done, std::optional<int> dueIn = std::nullopt) {
        QBTask t;
        t.id = QBUUID::random();
        t.text = std::move(text);
        t.isComplete = done;
        if (dueIn) t.dateDue = QBDateFormat::startOfDay(local_days{year{2024} / May / 15} + days{*dueIn}, "UTC");
        return t;
    }
    static std::vector<std::string> column(const QBDatabaseViewTable& table, std::size_t i) {
        std::vector<std::string> out;
        for (const auto& row : table.rows) out.push_back(row.cells[i]);
        return out;
    }

    QBScopedClock clock{QBDateFormat::startOfDay(local_days{year{2024} / May / 15}, "UTC") + hours{10}, "UTC"};
    std::deque<Sample> samples;  // stable addresses: candidates refer into it
    QBDatabaseViewEvaluator::Settings settings{{"topics"}, "en_US"};
};

TEST_F(ViewEvaluation, WithoutAnyFilterEveryNoteIsARowWhateverTheCombiner) {
    add("a", {});
    add("b", {{"status", "x"}});
    QBDatabaseView view;
    view.columns = {builtIn(Built::title)};
    for (auto combiner : {QBSavedQuery::Combiner::all, QBSavedQuery::Combiner::any}) {
        view.filterCombiner = combiner;
        const auto c = candidates();
        EXPECT_EQ(column(QBDatabaseViewEvaluator::evaluate(view, c, settings), 0), (std::vector<std::string>{"a", "b"}));
    }
}

TEST_F(ViewEvaluation, StandardAndPropertyFiltersApplyOneAfterTheOtherUnderOneCombiner) {
    add("work, open", {{"status", "open"}}, {"work"});
    add("work, done", {{"status", "done"}}, {"work/client"});
    add("home, open", {{"status", "open"}}, {"home"});
    QBDatabaseView view;
    view.columns = {builtIn(Built::title)};
    view.filterRules = {{RuleField::tag, Operator::isUnder, "work"}};
    view.propertyFilterRules = {{"status", PropOp::is, "open"}, {"status", PropOp::isEmpty, ""}};
    const auto c = candidates();
    view.filterCombiner = QBSavedQuery::Combiner::all;  // the two property rules cannot both hold
    EXPECT_TRUE(QBDatabaseViewEvaluator::evaluate(view, c, settings).rows.empty());
    view.filterCombiner = QBSavedQuery::Combiner::any;  // the standard stage still narrows to work
    EXPECT_EQ(column(QBDatabaseViewEvaluator::evaluate(view, c, settings), 0), (std::vector<std::string>{"work, open"}));
}

TEST_F(ViewEvaluation, SortsNumbersAsNumbersTextByCollationAndEmptyCellsLastBothWays) {
    add("item 10", {{"rank", "10"}});
    add("Éclair", {{"rank", "9"}});
    add("eclair", {});
    add("item 9", {{"rank", "2.5"}});
    QBDatabaseView view;
    view.columns = {builtIn(Built::title), propertyColumn("rank"),
                    computed("Half", {QBComputedExpression::PropertyMath{"rank", QBComputedExpression::MathOp::divide, 2}})};
    const auto c = candidates();
    struct Case {
        std::size_t column;
        bool ascending;
        std::vector<std::string> titles;
    };
    for (const Case& s : std::vector<Case>{
             {0, true, {"eclair", "Éclair", "item 9", "item 10"}},
             {0, false, {"item 10", "item 9", "Éclair", "eclair"}},
             {1, true, {"item 9", "Éclair", "item 10", "eclair"}},
             {1, false, {"item 10", "Éclair", "item 9", "eclair"}},  // the empty cell stays last
             {2, true, {"item 9", "Éclair", "item 10", "eclair"}},   // "—" sorts as empty
         }) {
        SCOPED_TRACE(view.columns[s.column].key() + (s.ascending ? " ascending" : " descending"));
        view.sortColumn = view.columns[s.column].key();
        view.sortAscending = s.ascending;
        EXPECT_EQ(column(QBDatabaseViewEvaluator::evaluate(view, c, settings), 0), s.titles);
    }
}

TEST_F(ViewEvaluation, CellsGroupsAndTheAggregateSummary) {
    add("A", {{"topics", "[garden, 'it''s']"}, {"hours", "3"}}, {"work", "Alpha"}, {task("sow", true), task("dig", false, -2)},
        "one two three");
    add("B", {{"topics", "garden"}, {"hours", "x"}}, {}, {}, "");
    add("C", {{"hours", "1.5"}}, {}, {task("plan", false, 0)});
    QBDatabaseView view;
    view.columns = {builtIn(Built::title), builtIn(Built::tags), propertyColumn("topics"), builtIn(Built::overdueTaskCount),
                    builtIn(Built::wordCount), builtIn(Built::isFavourite),
                    computed("Total hours", {QBComputedExpression::Aggregate{AggregateOp::sum, Operand::property("hours")}}),
                    computed("Done", {QBComputedExpression::TaskCompletionPercent{}})};
    view.groupByColumn = "prop:topics";
    const auto c = candidates();
    const auto table = QBDatabaseViewEvaluator::evaluate(view, c, settings);
    ASSERT_EQ(table.rows.size(), 3u);
    EXPECT_EQ(table.rows[0].cells, (std::vector<std::string>{"A", "Alpha, work", "garden, it's", "1", "3", "No", "—", "50%"}));
    EXPECT_EQ(table.rows[1].cells[7], "—");  // no tasks
    EXPECT_EQ(table.rows[2].cells[7], "0%");
    EXPECT_EQ(table.rows[2].cells[3], "0");  // due today, before 17:00
    ASSERT_EQ(table.groups.size(), 3u);
    EXPECT_EQ(table.groups[0].value, "garden, it's");
    EXPECT_EQ(table.groups[1].total, "Total (1 note)");
    EXPECT_EQ(QBDatabaseViewEvaluator::totalLabel(3), "Total (3 notes)");
    EXPECT_EQ(table.summary[6], "4.50");  // 3 + 1.5; "x" has no number
    EXPECT_EQ(table.summary[0], std::nullopt);
}

TEST_F(ViewEvaluation, TaskItemsAreRowsOfTheirOwnAndOtherSourcesAreRefused) {
    add("Garden", {}, {}, {task("sow", true, -1), task("dig", false, 2), task("weed", false)});
    add("Empty", {});
    QBDatabaseView view;
    view.source = QBItemSource::noteTasks;
    view.itemFilterRules = std::vector<QBQueryRule>{{RuleField::taskCompletion, Operator::isFalse, ""}};
    view.columns = {{.kind = QBDatabaseColumn::Item{"text", {{"key", "text"}}}}, {.kind = QBDatabaseColumn::Item{"dateDue", {{"key", "dateDue"}}}},
                    {.kind = QBDatabaseColumn::Item{"note", {{"key", "note"}}}}};
    view.sortColumn = "item:dateDue";
    view.groupByColumn = "item:note";
    const auto c = candidates();
    const auto table = QBDatabaseViewEvaluator::evaluate(view, c, settings);
    EXPECT_EQ(column(table, 0), (std::vector<std::string>{"dig", "weed"}));
    EXPECT_EQ(column(table, 1), (std::vector<std::string>{"2024-05-17", ""}));
    EXPECT_EQ(table.groups.at(0).total, "Total (2 tasks)");

    view.source = QBItemSource::bikeRows;
    EXPECT_THROW(QBDatabaseViewEvaluator::evaluate(view, c, settings), QBDatabaseViewUnsupported);
}

}  // namespace

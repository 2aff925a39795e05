// The query model: case names are the file format, rules are values usable as keys, and the
// built-in queries are found by id and keep their own rules whatever a file says.
#include "QBCore/platform/QBISO8601.hpp"
#include "QBCore/query/QBSavedQuery.hpp"

#include <gtest/gtest.h>

#include <unordered_set>

namespace {

using Field = QBQueryRule::Field;
using Operator = QBQueryRule::Operator;

TEST(QueryRuleNames, CaseNamesAreTheStoredFormAndReadBackExactly) {
    // Saved files carry these names; changing one orphans every query that uses it.
    const std::vector<std::string_view> fields{"tag", "content", "title", "dateModified", "dateCreated", "isFavourite",
                                               "hasTasks", "isDailyNote", "isTrashed", "isArchived", "size", "taskDueDate",
                                               "taskPriority", "taskCompletion", "taskProject", "taskContext"};
    const std::vector<std::string_view> operators{
        "is",         "isNot",   "contains", "doesNotContain", "withinLastDays",      "before",      "after",
        "isTrue",     "isFalse", "isOverdue", "isToday",       "isThisWeek",          "isNextWeek",  "beforeDaysFromToday",
        "greaterThan", "lessThan", "isUnder", "notUnder",      "isNone"};
    ASSERT_EQ(QBQueryRule::allFields().size(), fields.size());
    ASSERT_EQ(QBQueryRule::allOperators().size(), operators.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const Field field = QBQueryRule::allFields()[i];
        EXPECT_EQ(QBQueryRule::caseName(field), fields[i]);
        EXPECT_EQ(QBQueryRule::parseField(fields[i]), field);
    }
    for (std::size_t i = 0; i < operators.size(); ++i) {
        const Operator op = QBQueryRule::allOperators()[i];
        EXPECT_EQ(QBQueryRule::caseName(op), operators[i]);
        EXPECT_EQ(QBQueryRule::parseOperator(operators[i]), op);
    }
    for (const char* unknown : {"Tag", "TAG", "tags", "", "is not", "isnot", "0"}) {
        EXPECT_FALSE(QBQueryRule::parseField(unknown)) << unknown;
        EXPECT_FALSE(QBQueryRule::parseOperator(unknown)) << unknown;
    }
    EXPECT_EQ(QBQueryRule::label(Field::isFavourite), "Is Favourite");
    EXPECT_EQ(QBQueryRule::label(Operator::notUnder), "is not under");
    EXPECT_EQ(QBQueryRule::label(Operator::beforeDaysFromToday), "before N days from today");
}

TEST(QueryRuleValue, EqualityAndHashCoverAllThreeFields) {
    const QBQueryRule rule{Field::tag, Operator::is, "work"};
    const std::unordered_set<QBQueryRule> set{rule,
                                              {Field::tag, Operator::is, "work"},
                                              {Field::title, Operator::is, "work"},
                                              {Field::tag, Operator::isNot, "work"},
                                              {Field::tag, Operator::is, "Work"}};
    EXPECT_EQ(set.size(), 4u);
    EXPECT_TRUE(set.contains(QBQueryRule{Field::tag, Operator::is, "work"}));
    EXPECT_FALSE(set.contains(QBQueryRule{Field::content, Operator::is, "work"}));
}

TEST(BuiltInQueries, HaveFixedIDsNamesRulesIconsAndTintsAndSortFirst) {
    struct Expected {
        const char* id;
        const char* name;
        std::vector<QBQueryRule> rules;
        const char* symbol;
        const char* tint;
        const char* created;
    };
    const Expected expected[] = {
        {"00000000-0000-0000-0000-000000000001", "Overdue", {{Field::taskDueDate, Operator::isOverdue, ""}},
         "exclamationmark.circle", "red", "2001-01-01T00:00:00Z"},
        {"00000000-0000-0000-0000-000000000002", "Due Today", {{Field::taskDueDate, Operator::isToday, ""}}, "calendar",
         "orange", "2001-01-01T00:00:01Z"},
        {"00000000-0000-0000-0000-000000000003",
         "Due This Week",
         {{Field::taskCompletion, Operator::isFalse, ""}, {Field::taskDueDate, Operator::beforeDaysFromToday, "7"}},
         "calendar.badge.clock",
         "blue",
         "2001-01-01T00:00:02Z"},
    };
    const auto builtIns = QBSavedQuery::builtIns();
    ASSERT_EQ(builtIns.size(), 3u);
    ASSERT_EQ(QBSavedQuery::builtInIDs().size(), 3u);
    for (std::size_t i = 0; i < builtIns.size(); ++i) {
        const QBSavedQuery& query = builtIns[i];
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(query.id.string(), expected[i].id);
        EXPECT_EQ(QBSavedQuery::builtInIDs()[i], query.id);
        EXPECT_EQ(query.name, expected[i].name);
        EXPECT_EQ(query.combiner, QBSavedQuery::Combiner::all);
        EXPECT_EQ(query.rules, expected[i].rules);
        EXPECT_FALSE(query.taskGroup);
        EXPECT_FALSE(query.isBuiltIn);
        EXPECT_EQ(query.symbolName, expected[i].symbol);
        EXPECT_EQ(QBSavedQuery::defaultSymbolName(query.id), expected[i].symbol);
        EXPECT_EQ(query.tintColorName, expected[i].tint);
        EXPECT_EQ(QBISO8601::format(query.createdDate), expected[i].created);
        EXPECT_EQ(QBSavedQuery::builtIn(query.id), &query);
    }
    const QBUUID other = *QBUUID::parse("00000000-0000-0000-0000-000000000004");
    EXPECT_EQ(QBSavedQuery::builtIn(other), nullptr);
    EXPECT_EQ(QBSavedQuery::defaultSymbolName(other), "magnifyingglass");
}

TEST(BuiltInQueries, TheirRulesComeFromTheDefinitionWhateverTheFileSays) {
    QBSavedQuery edited = *QBSavedQuery::builtIn(QBSavedQuery::kOverdueID);
    edited.name = "Late";
    edited.symbolName = "flame";
    edited.tintColorName = "default";
    edited.createdDate = QBInstant{std::chrono::days{9000}};
    edited.combiner = QBSavedQuery::Combiner::any;
    edited.rules = {{Field::tag, Operator::is, "anything"}};
    edited.taskGroup = QBTaskRuleGroup{{{Field::taskPriority, Operator::is, "3"}}};

    const QBSavedQuery restored = edited.withBuiltInRules();
    EXPECT_EQ(restored.combiner, QBSavedQuery::Combiner::all);
    EXPECT_EQ(restored.rules, QBSavedQuery::builtIn(QBSavedQuery::kOverdueID)->rules);
    EXPECT_FALSE(restored.taskGroup);
    EXPECT_EQ(restored.name, "Late");
    EXPECT_EQ(restored.symbolName, "flame");
    EXPECT_EQ(restored.tintColorName, "default");
    EXPECT_EQ(restored.createdDate, edited.createdDate);

    QBSavedQuery own = edited;
    own.id = QBUUID::random();
    EXPECT_EQ(own.withBuiltInRules(), own);
}

}  // namespace

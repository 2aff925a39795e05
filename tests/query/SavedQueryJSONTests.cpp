// The stored form of saved queries: the exact bytes of a built-in, a full round trip, tolerant
// reading of what is optional or unknown, and errors that name the key and value they refuse.
#include "QBCore/query/QBSavedQueryJSON.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using Field = QBQueryRule::Field;
using Operator = QBQueryRule::Operator;
using namespace std::chrono;

TEST(SavedQueryJSON, TheThirdBuiltInIsStoredInExactlyTheseBytes) {
    const char* expected = R"({
  "combiner": "all",
  "createdDate": "2001-01-01T00:00:02Z",
  "id": "00000000-0000-0000-0000-000000000003",
  "name": "Due This Week",
  "rules": [
    {
      "field": "taskCompletion",
      "op": "isFalse",
      "value": ""
    },
    {
      "field": "taskDueDate",
      "op": "beforeDaysFromToday",
      "value": "7"
    }
  ],
  "symbolName": "calendar.badge.clock",
  "tintColorName": "blue"
}
)";
    EXPECT_EQ(QBSavedQueryJSON::text(*QBSavedQuery::builtIn(QBSavedQuery::kDueThisWeekID)), expected);
}

TEST(SavedQueryJSON, EveryFieldAndOptionalSurvivesARoundTrip) {
    QBSavedQuery query{
        .id = *QBUUID::parse("6F9619FF-8B86-D011-B42D-00C04FC964FF"),
        .name = "Garden — «this week»",
        .combiner = QBSavedQuery::Combiner::any,
        .createdDate = QBInstant{sys_days{year{2024} / May / 1} + hours{9} + minutes{30} + seconds{15}},
        .symbolName = "leaf",
        .tintColorName = "default",
        .isBuiltIn = false,
        .taskGroup = QBTaskRuleGroup{{{Field::taskProject, Operator::isUnder, "garden"},
                                      {Field::taskPriority, Operator::isNot, "0"}}},
    };
    // Every case name in both directions: a misspelt one would not come back.
    for (Field field : QBQueryRule::allFields()) query.rules.push_back({field, Operator::is, "v"});
    for (Operator op : QBQueryRule::allOperators()) query.rules.push_back({Field::tag, op, "10 KB"});

    const std::string text = QBSavedQueryJSON::text(query);
    EXPECT_EQ(QBSavedQueryJSON::parse(text), query);
    EXPECT_EQ(QBSavedQueryJSON::text(QBSavedQueryJSON::parse(text)), text);
}

TEST(SavedQueryJSON, AbsentOptionalsAreLeftOutAndReadBackAsAbsent) {
    const QBSavedQuery query{.id = QBUUID::nil(), .name = "Plain", .createdDate = QBInstant{}};
    const nlohmann::json json = QBSavedQueryJSON::encode(query);
    std::vector<std::string> keys;
    for (const auto& [key, value] : json.items()) keys.push_back(key);
    EXPECT_THAT(keys, ::testing::ElementsAre("combiner", "createdDate", "id", "name", "rules"));
    EXPECT_EQ(QBSavedQueryJSON::decode(json), query);
}

TEST(SavedQueryJSON, ReadsFilesWithUnknownNullOrMissingOptionalKeysAndLowerCaseIDs) {
    const QBSavedQuery query = QBSavedQueryJSON::parse(R"({
        "id": "6f9619ff-8b86-d011-b42d-00c04fc964ff",
        "name": "Old",
        "combiner": "all",
        "createdDate": "2024-05-01T09:30:00.250+02:00",
        "rules": [{"field": "tag", "op": "isUnder", "value": "work", "weight": 3}],
        "symbolName": null,
        "sortOrder": 4,
        "columns": {"title": true}
    })");
    EXPECT_EQ(query.id.string(), "6F9619FF-8B86-D011-B42D-00C04FC964FF");
    EXPECT_EQ(query.createdDate, QBInstant{sys_days{year{2024} / May / 1} + hours{7} + minutes{30} + milliseconds{250}});
    EXPECT_EQ(query.rules, (std::vector<QBQueryRule>{{Field::tag, Operator::isUnder, "work"}}));
    EXPECT_FALSE(query.symbolName || query.tintColorName || query.isBuiltIn || query.taskGroup);
}

TEST(SavedQueryJSON, RefusesWhatWouldChangeTheResultAndSaysWhere) {
    const std::string valid =
        R"("id": "00000000-0000-0000-0000-0000000000AB", "name": "Q", "combiner": "all", "createdDate": "2024-05-01T00:00:00Z")";
    const std::string rules = R"("rules": [{"field": "tag", "op": "is", "value": "x"}])";
    struct Case {
        std::string text;
        std::vector<std::string> mentions;
    };
    const Case cases[] = {
        {"[1, 2]", {"not a JSON object"}},
        {"{\"id\": ", {"not JSON"}},
        {"{" + rules + "}", {"missing key", "“id”"}},
        {R"({"name": "Q", "combiner": "all", "createdDate": "2024-05-01T00:00:00Z", "id": "nope", )" + rules + "}",
         {"“id”", "\"nope\""}},
        {R"({"id": "00000000-0000-0000-0000-0000000000AB", "combiner": "all", "createdDate": "2024-05-01T00:00:00Z", )" + rules + "}",
         {"missing key", "“name”"}},
        {R"({"id": "00000000-0000-0000-0000-0000000000AB", "name": 5, "combiner": "all", "createdDate": "2024-05-01T00:00:00Z", )" +
             rules + "}",
         {"“name”", "5", "a string"}},
        {R"({"id": "00000000-0000-0000-0000-0000000000AB", "name": "Q", "combiner": "either", "createdDate": "2024-05-01T00:00:00Z", )" +
             rules + "}",
         {"“combiner”", "\"either\""}},
        {R"({"id": "00000000-0000-0000-0000-0000000000AB", "name": "Q", "combiner": "all", "createdDate": "yesterday", )" + rules + "}",
         {"“createdDate”", "\"yesterday\""}},
        {"{" + valid + "}", {"missing key", "“rules”"}},
        {"{" + valid + R"(, "rules": {"field": "tag"}})", {"“rules”", "an array"}},
        {"{" + valid + R"(, "rules": [{"field": "tag", "op": "is", "value": "x"}, {"field": "tagz", "op": "is", "value": "x"}]})",
         {"“rules[1].field”", "\"tagz\""}},
        {"{" + valid + R"(, "rules": [{"field": "tag", "op": "is_not", "value": "x"}]})", {"“rules[0].op”", "\"is_not\""}},
        {"{" + valid + R"(, "rules": [{"field": "tag", "op": "is"}]})", {"missing key", "“rules[0].value”"}},
        {"{" + valid + R"(, "rules": [{"field": "size", "op": "greaterThan", "value": 10}]})", {"“rules[0].value”", "10"}},
        {"{" + valid + R"(, "rules": ["tag"]})", {"“rules[0]”", "not an object"}},
        {"{" + valid + R"(, "rules": [], "taskGroup": {"rules": [{"field": "taskDueDate", "op": "overdue", "value": ""}]}})",
         {"“taskGroup.rules[0].op”", "\"overdue\""}},
        {"{" + valid + R"(, "rules": [], "taskGroup": {}})", {"missing key", "“taskGroup.rules”"}},
        {"{" + valid + R"(, "rules": [], "isBuiltIn": "yes"})", {"“isBuiltIn”", "\"yes\""}},
        {"{" + valid + R"(, "rules": [], "tintColorName": 3})", {"“tintColorName”", "3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            QBSavedQueryJSON::parse(c.text);
            ADD_FAILURE() << "decoded";
        } catch (const QBSavedQueryError& error) {
            for (const auto& mention : c.mentions) EXPECT_THAT(error.what(), ::testing::HasSubstr(mention));
        }
    }
}

}  // namespace

// The stored form of computed expressions and columns: the documented example byte for byte,
// round trips of every case and operand kind, and the refusals that keep a view from silently
// computing some other formula. Also the labels and symbols the builder shows.
#include "QBCore/query/QBComputedExpressionJSON.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace {

using json = nlohmann::json;
using Expr = QBComputedExpression;
using OperandField = Operand::BuiltInField;
using MathOp = Expr::MathOp;

TEST(ComputedJSON, TheWordsOver500ExampleReadsAndWritesExactly) {
    const std::string text =
        R"({"comparison":{"lhs":{"builtInField":{"_0":"wordCount"}},"op":"greaterThan","rhs":{"constant":{"_0":500}}}})";
    const Expr expected{Expr::Comparison{Operand::builtIn(OperandField::wordCount), ComparisonOp::greaterThan, Operand::constant(500)}};
    EXPECT_EQ(QBComputedExpressionJSON::decode(json::parse(text)), expected);
    EXPECT_EQ(QBComputedExpressionJSON::encode(expected).dump(), text);
}

TEST(ComputedJSON, EveryCaseAndOperandRoundTripsThroughText) {
    using Date = DateOperand::BuiltInDate;
    const Expr expressions[] = {
        {Expr::DaysUntilDue{}},
        {Expr::DaysSinceModified{}},
        {Expr::TotalTaskCount{}},
        {Expr::TaskCompletionPercent{}},
        {Expr::PropertyMath{"price", MathOp::subtract, 2.75}},
        {Expr::PropertyMath{"", MathOp::divide, -1e300}},
        {Expr::Comparison{Operand::property("Größe"), ComparisonOp::lessOrEqual, Operand::builtIn(OperandField::taskCompletionPercent)}},
        {Expr::FieldMath{Operand::constant(0.1), MathOp::multiply, Operand::constant(-9007199254740992.0)}},
        {Expr::FieldMath{Operand::builtIn(OperandField::daysUntilDue), MathOp::add, Operand::constant(1e20)}},
        {Expr::Aggregate{AggregateOp::average, Operand::builtIn(OperandField::overdueTaskCount)}},
        {Expr::TaskList{TaskFilter::overdue}},
        {Expr::DateDifference{DateOperand::builtIn(Date::dateCreated), DateOperand::now(), DateUnit::weeks}},
        {Expr::DateOffset{DateOperand::property("deadline"), -1.5, DateUnit::minutes}},
        {Expr::DateOffset{DateOperand::builtIn(Date::dateModified), 3, DateUnit::hours}},
    };
    for (const auto& expression : expressions) {
        const json encoded = QBComputedExpressionJSON::encode(expression);
        SCOPED_TRACE(encoded.dump());
        ASSERT_EQ(encoded.size(), 1u);
        EXPECT_EQ(encoded.begin().key(), Expr::caseName(expression.kind()));
        EXPECT_EQ(QBComputedExpressionJSON::decode(json::parse(encoded.dump())), expression);
    }
    // Field-less cases are empty objects; whole numbers are integers, others keep their fraction.
    EXPECT_EQ(QBComputedExpressionJSON::encode(Expr{Expr::TotalTaskCount{}}).dump(), R"({"totalTaskCount":{}})");
    EXPECT_EQ(QBComputedExpressionJSON::encode(Expr{Expr::DateOffset{DateOperand::now(), -1.5, DateUnit::days}}).dump(),
              R"({"dateOffset":{"amount":-1.5,"base":{"now":{}},"unit":"days"}})");
}

TEST(ComputedJSON, AColumnCarriesItsIdInUpperCaseAndRoundTrips) {
    QBComputedColumn column;
    column.id = *QBUUID::parse("0f8e2b4c-1111-4a2b-9c3d-00000000abcd");
    column.label = "Done %";
    column.expression = {Expr::TaskCompletionPercent{}};
    const json encoded = QBComputedExpressionJSON::encode(column);
    EXPECT_EQ(encoded.dump(),
              R"({"expression":{"taskCompletionPercent":{}},"id":"0F8E2B4C-1111-4A2B-9C3D-00000000ABCD","label":"Done %"})");
    EXPECT_EQ(QBComputedExpressionJSON::decodeColumn(json::parse(encoded.dump())), column);
}

TEST(ComputedJSON, UnknownKeysInsideACaseAreIgnored) {
    const json document = json::parse(
        R"({"dateDifference":{"from":{"now":{"extra":1}},"to":{"property":{"name":"due","kind":"date"}},"unit":"hours","note":"x"}})");
    EXPECT_EQ(QBComputedExpressionJSON::decode(document),
              (Expr{Expr::DateDifference{DateOperand::now(), DateOperand::property("due"), DateUnit::hours}}));
    EXPECT_EQ(QBComputedExpressionJSON::decode(json::parse(R"({"daysUntilDue":{"old":true}})")), Expr{Expr::DaysUntilDue{}});
}

TEST(ComputedJSON, RefusesWhatWouldComputeSomethingElseAndSaysWhere) {
    struct Refusal {
        const char* document;
        const char* path;     // the error's path
        const char* mention;  // a part of the message
    };
    const Refusal cases[] = {
        {R"({"comparison":{},"fieldMath":{}})", "", "Invalid number of keys found, expected one."},
        {R"({})", "", "Invalid number of keys found, expected one."},
        {R"({"comparison":{"lhs":{"constant":{"_0":1},"property":{"name":"a"}},"op":"equal","rhs":{"constant":{"_0":1}}}})",
         "comparison.lhs", "Invalid number of keys found, expected one."},
        {R"({"dateOffset":{"base":{},"amount":1,"unit":"days"}})", "dateOffset.base", "Invalid number of keys found, expected one."},
        {R"([])", "", "expected an object with one key"},
        {R"("daysUntilDue")", "", "expected an object with one key"},
        {R"({"wordCountOver":{}})", "wordCountOver", "“wordCountOver”"},
        {R"({"daysUntilDue":null})", "daysUntilDue", "expected an object"},
        {R"({"taskList":{}})", "taskList.filter", "missing key “taskList.filter”"},
        {R"({"taskList":{"filter":"open"}})", "taskList.filter", "\"open\""},
        {R"({"taskList":{"filter":1}})", "taskList.filter", "expected \"active\""},
        {R"({"propertyMath":{"propertyName":3,"operation":"add","operand":1}})", "propertyMath.propertyName", "a string"},
        {R"({"propertyMath":{"propertyName":"a","operation":"-","operand":1}})", "propertyMath.operation", "\"-\""},
        {R"({"propertyMath":{"propertyName":"a","operation":"add","operand":"1"}})", "propertyMath.operand", "a number"},
        {R"({"comparison":{"lhs":{"builtInField":{"_0":"pageCount"}},"op":"equal","rhs":{"constant":{"_0":1}}}})",
         "comparison.lhs.builtInField._0", "\"pageCount\""},
        {R"({"comparison":{"lhs":{"constant":{"_0":"1"}},"op":"equal","rhs":{"constant":{"_0":1}}}})",
         "comparison.lhs.constant._0", "a number"},
        {R"({"comparison":{"lhs":{"variable":{"_0":1}},"op":"equal","rhs":{"constant":{"_0":1}}}})",
         "comparison.lhs.variable", "“variable”"},
        {R"({"comparison":{"lhs":{"constant":{"_0":1}},"op":"≥","rhs":{"constant":{"_0":1}}}})", "comparison.op", "\"≥\""},
        {R"({"comparison":{"lhs":{"constant":{"_0":1}},"op":"equal"}})", "comparison.rhs", "missing key “comparison.rhs”"},
        {R"({"aggregate":{"op":"median","source":{"constant":{"_0":1}}}})", "aggregate.op", "\"median\""},
        {R"({"dateDifference":{"from":{"builtInDate":{"_0":"dateDue"}},"to":{"now":{}},"unit":"days"}})",
         "dateDifference.from.builtInDate._0", "\"dateDue\""},
        {R"({"dateDifference":{"from":{"now":{}},"to":{"now":{}},"unit":"months"}})", "dateDifference.unit", "\"months\""},
        {R"({"dateOffset":{"base":{"now":{}},"amount":null,"unit":"days"}})", "dateOffset.amount", "a number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document);
        try {
            QBComputedExpressionJSON::decode(json::parse(c.document));
            ADD_FAILURE() << "decoded";
        } catch (const QBComputedExpressionError& error) {
            EXPECT_EQ(error.path, c.path);
            EXPECT_NE(std::string(error.what()).find(c.mention), std::string::npos) << error.what();
        }
    }
    // The key-count message is exactly the documented one, with nothing around it.
    try {
        QBComputedExpressionJSON::decode(json::parse(R"({"comparison":{},"fieldMath":{}})"));
    } catch (const QBComputedExpressionError& error) {
        EXPECT_STREQ(error.what(), "Invalid number of keys found, expected one.");
    }
}

TEST(ComputedJSON, ColumnsRefuseBadIdsAndNameTheExpressionPath) {
    struct Refusal {
        const char* document;
        const char* path;
    };
    const Refusal cases[] = {
        {R"({"label":"L","expression":{"totalTaskCount":{}}})", "id"},
        {R"({"id":"not-a-uuid","label":"L","expression":{"totalTaskCount":{}}})", "id"},
        {R"({"id":"0F8E2B4C-1111-4A2B-9C3D-00000000ABCD","expression":{"totalTaskCount":{}}})", "label"},
        {R"({"id":"0F8E2B4C-1111-4A2B-9C3D-00000000ABCD","label":"L"})", "expression"},
        {R"({"id":"0F8E2B4C-1111-4A2B-9C3D-00000000ABCD","label":"L","expression":{"taskList":{"filter":"x"}}})",
         "expression.taskList.filter"},
        {R"({"id":"0F8E2B4C-1111-4A2B-9C3D-00000000ABCD","label":"L","expression":{"a":{},"b":{}}})", "expression"},
        {R"([1])", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document);
        try {
            QBComputedExpressionJSON::decodeColumn(json::parse(c.document));
            ADD_FAILURE() << "decoded";
        } catch (const QBComputedExpressionError& error) {
            EXPECT_EQ(error.path, c.path);
        }
    }
}

TEST(ComputedJSON, NumbersJSONCannotHoldAreRefusedOnWriting) {
    for (double bad : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_THROW(QBComputedExpressionJSON::encode(Expr{Expr::PropertyMath{"a", MathOp::add, bad}}), QBComputedExpressionError);
        EXPECT_THROW(QBComputedExpressionJSON::encode(Expr{Expr::FieldMath{Operand::constant(bad), MathOp::add, Operand::constant(1)}}),
                     QBComputedExpressionError);
    }
}

TEST(ComputedModel, EqualityLooksAtEveryField) {
    const Expr base{Expr::Comparison{Operand::property("a"), ComparisonOp::equal, Operand::constant(1)}};
    EXPECT_EQ(base, (Expr{Expr::Comparison{Operand::property("a"), ComparisonOp::equal, Operand::constant(1)}}));
    const Expr others[] = {
        {Expr::Comparison{Operand::property("b"), ComparisonOp::equal, Operand::constant(1)}},
        {Expr::Comparison{Operand::property("a"), ComparisonOp::notEqual, Operand::constant(1)}},
        {Expr::Comparison{Operand::property("a"), ComparisonOp::equal, Operand::constant(2)}},
        {Expr::Comparison{Operand::property("a"), ComparisonOp::equal, Operand::builtIn(OperandField::wordCount)}},
        {Expr::FieldMath{Operand::property("a"), MathOp::add, Operand::constant(1)}},
    };
    for (const auto& other : others) EXPECT_NE(base, other);
    QBComputedColumn column{.label = "A", .expression = base};
    QBComputedColumn renamed = column;
    renamed.label = "B";
    EXPECT_NE(column, renamed);
    QBComputedColumn reidentified = column;
    reidentified.id = QBUUID::random();
    EXPECT_NE(column, reidentified);
}

TEST(ComputedModel, LabelsAndSymbolsAreTheBuildersTexts) {
    std::string labels;
    for (Expr::Kind kind : Expr::allKinds()) labels += std::string(Expr::label(kind)) + "|";
    EXPECT_EQ(labels,
              "Days Until Due|Days Since Modified|Total Task Count|Task Completion %|Property Math|Comparison|Field Math|"
              "Aggregate|Task List|Date Difference|Date Offset|");
    std::string fields;
    for (OperandField field : Operand::allBuiltInFields()) fields += std::string(Operand::label(field)) + "|";
    EXPECT_EQ(fields, "Words|Active Tasks|Done Tasks|Overdue Tasks|Total Tasks|Days Since Modified|Days Until Due|Task Completion %|");

    EXPECT_EQ(Expr::symbol(MathOp::add), "+");
    EXPECT_EQ(Expr::symbol(MathOp::subtract), "\u2212");
    EXPECT_EQ(Expr::symbol(MathOp::multiply), "\u00D7");
    EXPECT_EQ(Expr::symbol(MathOp::divide), "\u00F7");
    const std::pair<ComparisonOp, const char*> comparisons[] = {
        {ComparisonOp::equal, "="}, {ComparisonOp::notEqual, "\u2260"}, {ComparisonOp::greaterThan, ">"},
        {ComparisonOp::lessThan, "<"}, {ComparisonOp::greaterOrEqual, "\u2265"}, {ComparisonOp::lessOrEqual, "\u2264"},
    };
    for (auto [op, symbol] : comparisons) EXPECT_EQ(Expr::symbol(op), symbol);
    EXPECT_EQ(Expr::label(AggregateOp::average), "Average");
    EXPECT_EQ(Expr::label(AggregateOp::count), "Count");
    EXPECT_EQ(Expr::label(TaskFilter::completed), "Completed");
    EXPECT_EQ(Expr::label(DateUnit::weeks), "Weeks");
    EXPECT_EQ(Expr{Expr::DateOffset{}}.label(), "Date Offset");
}

}  // namespace

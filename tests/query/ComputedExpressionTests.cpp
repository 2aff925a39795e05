// Computed expressions as cells show them: every case against a pinned clock in a zone with
// daylight saving, the fixed texts ("—", "÷0", "Yes", "No"), number display in any process
// locale, date properties, offsets across clock changes, the 17:00 overdue rule computed from the
// tasks, and aggregates over the rows of a view.
#include "QBCore/platform/QBDateFormat.hpp"
#include "QBCore/query/QBComputedEvaluator.hpp"
#include "QBCore/query/QBQueryValues.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <optional>

namespace {

using namespace std::chrono;
using Expr = QBComputedExpression;
using OperandField = Operand::BuiltInField;
using MathOp = Expr::MathOp;

constexpr const char* kBerlin = "Europe/Berlin";
constexpr const char* kLocale = "en_US";
// Wednesday 15 May 2024.
const local_days kComputedToday{year{2024} / May / 15};

QBInstant computedWallClock(local_days day, hours hour, minutes minute = minutes{0}) {
    return QBDateFormat::instantFromLocal(local_time<milliseconds>{day + hour + minute}, kBerlin);
}
QBInstant computedNow() { return computedWallClock(kComputedToday, hours{10}); }

struct ComputedTaskSpec {
    std::string text = "task";
    std::optional<int> dueIn;  // days from kToday, stored as the start of that day, as indexing writes it
    bool done = false;
};

struct NoteSpec {
    std::int64_t active = 0;
    std::int64_t done = 0;
    std::string text = "Body";
    std::map<std::string, std::string> properties;
    std::vector<ComputedTaskSpec> tasks;
    std::optional<QBInstant> modified;
};

// A note with its task rows and properties, kept together so an input can refer to them.
struct Row {
    QBNote note;
    std::vector<QBTask> tasks;
    std::map<std::string, std::string> properties;

    explicit Row(const NoteSpec& spec) : properties(spec.properties) {
        note.text = spec.text;
        note.activeTaskCount = spec.active;
        note.doneTaskCount = spec.done;
        note.creationDate = note.modifiedDate = spec.modified.value_or(computedNow() - days{30});
        for (const auto& t : spec.tasks) {
            QBTask task;
            task.text = t.text;
            task.isComplete = t.done;
            if (t.dueIn) task.dateDue = QBDateFormat::startOfDay(kComputedToday + days{*t.dueIn}, kBerlin);
            tasks.push_back(task);
        }
    }
    QBComputedInput input() const { return {note, tasks, properties}; }
};

std::string show(const Expr& expression, const NoteSpec& spec = {}) {
    const Row row(spec);
    return QBComputedEvaluator::evaluate(expression, row.input(), kLocale);
}

Expr fieldMath(Operand lhs, MathOp op, Operand rhs) { return {Expr::FieldMath{std::move(lhs), op, std::move(rhs)}}; }
Expr compare(Operand lhs, ComparisonOp op, Operand rhs) { return {Expr::Comparison{std::move(lhs), op, std::move(rhs)}}; }
Expr propertyMath(std::string name, MathOp op, double operand) { return {Expr::PropertyMath{std::move(name), op, operand}}; }
Expr difference(DateOperand from, DateOperand to, DateUnit unit) {
    return {Expr::DateDifference{std::move(from), std::move(to), unit}};
}
Expr offset(DateOperand base, double amount, DateUnit unit) { return {Expr::DateOffset{std::move(base), amount, unit}}; }
Operand constant(double v) { return Operand::constant(v); }
Operand property(std::string name) { return Operand::property(std::move(name)); }

struct Case {
    const char* name;
    Expr expression;
    NoteSpec note;
    const char* shows;
};

void expectShows(std::span<const Case> cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(show(c.expression, c.note), c.shows);
    }
}

TEST(ComputedPresets, CountsPercentagesAndDueDaysShowAsTheBuilderPromises) {
    QBScopedClock clock(computedNow(), kBerlin);
    const Case cases[] = {
        {"one of three done", {Expr::TaskCompletionPercent{}}, {.active = 2, .done = 1}, "33%"},
        {"two of three done truncates", {Expr::TaskCompletionPercent{}}, {.active = 1, .done = 2}, "66%"},
        {"all done", {Expr::TaskCompletionPercent{}}, {.active = 0, .done = 4}, "100%"},
        {"none done", {Expr::TaskCompletionPercent{}}, {.active = 3, .done = 0}, "0%"},
        {"no tasks", {Expr::TaskCompletionPercent{}}, {}, "\u2014"},
        {"total", {Expr::TotalTaskCount{}}, {.active = 2, .done = 3}, "5"},
        {"total of none", {Expr::TotalTaskCount{}}, {}, "0"},
        {"due today", {Expr::DaysUntilDue{}}, {.tasks = {{.dueIn = 0}}}, "Today"},
        {"due in three days", {Expr::DaysUntilDue{}}, {.tasks = {{.dueIn = 3}}}, "3d"},
        {"two days late", {Expr::DaysUntilDue{}}, {.tasks = {{.dueIn = -2}}}, "-2d (overdue)"},
        {"the earliest open task counts", {Expr::DaysUntilDue{}},
         {.tasks = {{.dueIn = 9}, {.dueIn = -5, .done = true}, {.dueIn = 4}, {}}}, "4d"},
        {"only done tasks are due", {Expr::DaysUntilDue{}}, {.tasks = {{.dueIn = 1, .done = true}}}, "\u2014"},
        {"no due dates", {Expr::DaysUntilDue{}}, {.tasks = {{}}}, "\u2014"},
        {"an aggregate has no figure in a row", {Expr::Aggregate{AggregateOp::sum, Operand::builtIn(OperandField::wordCount)}},
         {.text = "three little words"}, "\u2014"},
    };
    expectShows(cases);
}

TEST(ComputedDaysSinceModified, IsTheDayComponentOfTheCalendarDifference) {
    struct DayCase {
        const char* name;
        QBInstant modified;
        QBInstant now;
        const char* shows;
    };
    const local_days yesterday = kComputedToday - days{1};
    const local_days march30{year{2024} / March / 30};  // Berlin springs forward early on the 31st
    const DayCase cases[] = {
        {"23:59 yesterday to 00:01 today", computedWallClock(yesterday, hours{23}, minutes{59}), computedWallClock(kComputedToday, hours{0}, minutes{1}), "0"},
        {"a minute short of two days", computedWallClock(kComputedToday - days{2}, hours{10}), computedWallClock(kComputedToday, hours{9}, minutes{59}), "1"},
        {"two days to the minute", computedWallClock(kComputedToday - days{2}, hours{10}), computedWallClock(kComputedToday, hours{10}), "2"},
        {"a day of 23 hours is a day", computedWallClock(march30, hours{12}), computedWallClock(march30 + days{1}, hours{12}), "1"},
        {"modified in the future", computedWallClock(kComputedToday + days{3}, hours{12}), computedWallClock(kComputedToday, hours{10}), "-3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QBScopedClock clock(c.now, kBerlin);
        EXPECT_EQ(show({Expr::DaysSinceModified{}}, {.modified = c.modified}), c.shows);
        const Row row({.modified = c.modified});
        EXPECT_EQ(QBComputedEvaluator::value(Operand::builtIn(OperandField::daysSinceModified), row.input()), std::stod(c.shows));
    }
}

TEST(ComputedMath, CombinesNumbersAndShowsMissingValuesAndDivisionByZero) {
    QBScopedClock clock(computedNow(), kBerlin);
    const std::map<std::string, std::string> props = {
        {"ten", "10"}, {"price", "12.5"}, {"neg", "-3"}, {"word", "x"}, {"padded", " 3"}, {"tail", "3x"},
        {"comma", "1,5"}, {"big", "1e308"}, {"huge", "1e999"}, {"inf", "inf"},
    };
    const Case cases[] = {
        {"1.5 × 2 is whole", fieldMath(constant(1.5), MathOp::multiply, constant(2)), {}, "3"},
        {"10 ÷ 4", fieldMath(constant(10), MathOp::divide, constant(4)), {}, "2.50"},
        {"1 ÷ 3", fieldMath(constant(1), MathOp::divide, constant(3)), {}, "0.33"},
        {"2 ÷ 3 rounds", fieldMath(constant(2), MathOp::divide, constant(3)), {}, "0.67"},
        {"1 ÷ 0", fieldMath(constant(1), MathOp::divide, constant(0)), {}, "\u00F70"},
        {"0 ÷ 0", fieldMath(constant(0), MathOp::divide, constant(0)), {}, "\u00F70"},
        {"3 − 5 keeps its sign", fieldMath(constant(3), MathOp::subtract, constant(5)), {}, "-2"},
        {"a tiny negative is not -0", fieldMath(constant(-1e-9), MathOp::multiply, constant(0)), {}, "0"},
        {"2 + 0.25", fieldMath(constant(2), MathOp::add, constant(0.25)), {}, "2.25"},
        {"property × constant", fieldMath(property("price"), MathOp::multiply, constant(2)), {.properties = props}, "25"},
        {"overflow has no value", fieldMath(property("big"), MathOp::multiply, constant(10)), {.properties = props}, "\u2014"},
        {"missing property", fieldMath(property("nope"), MathOp::add, constant(1)), {.properties = props}, "\u2014"},
        {"missing beats ÷0", fieldMath(property("nope"), MathOp::divide, constant(0)), {.properties = props}, "\u2014"},
        {"not a number", fieldMath(constant(1), MathOp::add, property("word")), {.properties = props}, "\u2014"},
        {"leading space", fieldMath(property("padded"), MathOp::add, constant(1)), {.properties = props}, "\u2014"},
        {"trailing characters", fieldMath(property("tail"), MathOp::add, constant(1)), {.properties = props}, "\u2014"},
        {"decimal comma", fieldMath(property("comma"), MathOp::add, constant(1)), {.properties = props}, "\u2014"},
        {"exponent past a double", fieldMath(property("huge"), MathOp::add, constant(0)), {.properties = props}, "\u2014"},
        {"the word inf", fieldMath(property("inf"), MathOp::add, constant(0)), {.properties = props}, "\u2014"},
        {"built-in fields", fieldMath(Operand::builtIn(OperandField::doneTaskCount), MathOp::add, Operand::builtIn(OperandField::activeTaskCount)),
         {.active = 4, .done = 3}, "7"},
        {"property − operand", propertyMath("ten", MathOp::subtract, 4), {.properties = props}, "6"},
        {"property ÷ operand", propertyMath("ten", MathOp::divide, 4), {.properties = props}, "2.50"},
        {"property ÷ 0", propertyMath("ten", MathOp::divide, 0), {.properties = props}, "\u00F70"},
        {"negative property", propertyMath("neg", MathOp::multiply, 1.5), {.properties = props}, "-4.50"},
        {"property math without the property", propertyMath("nope", MathOp::add, 1), {.properties = props}, "\u2014"},
        {"property math on text", propertyMath("word", MathOp::add, 1), {.properties = props}, "\u2014"},
    };
    expectShows(cases);
}

TEST(ComputedComparison, SaysYesOrNoOnBothNumbersAndDashWhenOneIsMissing) {
    QBScopedClock clock(computedNow(), kBerlin);
    std::string words500;
    for (int i = 0; i < 500; ++i) words500 += "word ";
    const Operand words = Operand::builtIn(OperandField::wordCount);
    const Case cases[] = {
        {"501 words > 500", compare(words, ComparisonOp::greaterThan, constant(500)), {.text = words500 + "more"}, "Yes"},
        {"500 words > 500", compare(words, ComparisonOp::greaterThan, constant(500)), {.text = words500}, "No"},
        {"2 = 2", compare(constant(2), ComparisonOp::equal, constant(2)), {}, "Yes"},
        {"2 ≠ 2", compare(constant(2), ComparisonOp::notEqual, constant(2)), {}, "No"},
        {"2 ≥ 2", compare(constant(2), ComparisonOp::greaterOrEqual, constant(2)), {}, "Yes"},
        {"2 ≤ 2", compare(constant(2), ComparisonOp::lessOrEqual, constant(2)), {}, "Yes"},
        {"2 < 2", compare(constant(2), ComparisonOp::lessThan, constant(2)), {}, "No"},
        {"1 < 2", compare(constant(1), ComparisonOp::lessThan, constant(2)), {}, "Yes"},
        {"3 ≤ 2", compare(constant(3), ComparisonOp::lessOrEqual, constant(2)), {}, "No"},
        {"property against a constant", compare(property("n"), ComparisonOp::equal, constant(0.5)),
         {.properties = {{"n", ".5"}}}, "Yes"},
        {"missing left side", compare(property("n"), ComparisonOp::lessThan, constant(1)), {}, "\u2014"},
        {"missing right side", compare(constant(1), ComparisonOp::lessThan, property("n")), {}, "\u2014"},
        {"no percentage without tasks", compare(Operand::builtIn(OperandField::taskCompletionPercent), ComparisonOp::lessThan, constant(50)),
         {}, "\u2014"},
        {"an exact third", compare(Operand::builtIn(OperandField::taskCompletionPercent), ComparisonOp::greaterThan, constant(33)),
         {.active = 2, .done = 1}, "Yes"},
        {"days until due", compare(Operand::builtIn(OperandField::daysUntilDue), ComparisonOp::equal, constant(-2)),
         {.tasks = {{.dueIn = -2}}}, "Yes"},
        {"no due day", compare(Operand::builtIn(OperandField::daysUntilDue), ComparisonOp::lessThan, constant(100)), {}, "\u2014"},
    };
    expectShows(cases);
}

TEST(ComputedOverdue, FollowsTheTasksAndTheClockNotTheStoredCount) {
    const NoteSpec spec = {
        .active = 4,
        .done = 1,
        .tasks = {{"late", -1}, {"today", 0}, {"later", 2}, {"finished", -3, true}, {"whenever"}},
    };
    const Expr count = compare(Operand::builtIn(OperandField::overdueTaskCount), ComparisonOp::equal, constant(0));
    struct TimeCase {
        const char* name;
        QBInstant now;
        const char* overdueList;
        double overdueCount;
    };
    const TimeCase cases[] = {
        {"morning", computedWallClock(kComputedToday, hours{10}), "late", 1},
        {"16:59", computedWallClock(kComputedToday, hours{16}, minutes{59}), "late", 1},
        {"17:00", computedWallClock(kComputedToday, hours{17}), "late, today", 2},
        {"days later", computedWallClock(kComputedToday + days{5}, hours{8}), "late, today, later", 3},
        {"days earlier", computedWallClock(kComputedToday - days{5}, hours{8}), "\u2014", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QBScopedClock clock(c.now, kBerlin);
        Row row(spec);
        row.note.overdueTaskCount = 42;  // written long ago; never the answer
        EXPECT_EQ(QBComputedEvaluator::evaluate({Expr::TaskList{TaskFilter::overdue}}, row.input()), c.overdueList);
        EXPECT_EQ(QBComputedEvaluator::value(Operand::builtIn(OperandField::overdueTaskCount), row.input()), c.overdueCount);
    }
}

TEST(ComputedTaskList, JoinsTheTextsOfTheTasksThatPass) {
    QBScopedClock clock(computedNow(), kBerlin);
    const NoteSpec spec = {.tasks = {{"Write", 1}, {"Read", -1, true}, {"Call Bob", -2}, {"Sleep"}}};
    const Case cases[] = {
        {"active", {Expr::TaskList{TaskFilter::active}}, spec, "Write, Call Bob, Sleep"},
        {"completed", {Expr::TaskList{TaskFilter::completed}}, spec, "Read"},
        {"overdue", {Expr::TaskList{TaskFilter::overdue}}, spec, "Call Bob"},
        {"all, in order", {Expr::TaskList{TaskFilter::all}}, spec, "Write, Read, Call Bob, Sleep"},
        {"none pass", {Expr::TaskList{TaskFilter::completed}}, {.tasks = {{"Open"}}}, "\u2014"},
        {"no tasks", {Expr::TaskList{TaskFilter::all}}, {}, "\u2014"},
    };
    expectShows(cases);
}

TEST(ComputedDates, DifferencesDivideElapsedSecondsByTheUnit) {
    QBScopedClock clock(computedNow(), kBerlin);
    const std::map<std::string, std::string> props = {
        {"start", "2024-05-01"},
        {"end", "2024-05-02T12:00"},
        {"spaced", "2024-05-02 12:00"},
        {"utc", "2024-05-01T10:00:00Z"},      // 12:00 in Berlin
        {"offset", "2024-05-01T12:00:00+02:00"},
        {"springStart", "2024-03-31"},
        {"springEnd", "2024-04-01"},  // 31 March has 23 hours in Berlin
        {"bad", "01.05.2024"},
        {"impossible", "2024-02-30"},
    };
    const auto p = [](const char* name) { return DateOperand::property(name); };
    const Case cases[] = {
        {"36 hours in days", difference(p("start"), p("end"), DateUnit::days), {.properties = props}, "1.50"},
        {"36 hours in hours", difference(p("start"), p("spaced"), DateUnit::hours), {.properties = props}, "36"},
        {"36 hours in minutes", difference(p("start"), p("end"), DateUnit::minutes), {.properties = props}, "2160"},
        {"36 hours in weeks", difference(p("start"), p("end"), DateUnit::weeks), {.properties = props}, "0.21"},
        {"backwards is negative", difference(p("end"), p("start"), DateUnit::days), {.properties = props}, "-1.50"},
        {"a zone offset is honoured", difference(p("utc"), p("offset"), DateUnit::minutes), {.properties = props}, "0"},
        {"elapsed, not calendar", difference(p("springStart"), p("springEnd"), DateUnit::hours), {.properties = props}, "23"},
        {"modified to now", difference(DateOperand::builtIn(DateOperand::BuiltInDate::dateModified), DateOperand::now(), DateUnit::hours),
         {.modified = computedNow() - hours{30}}, "30"},
        {"missing from", difference(p("nope"), p("end"), DateUnit::days), {.properties = props}, "\u2014"},
        {"unreadable to", difference(p("start"), p("bad"), DateUnit::days), {.properties = props}, "\u2014"},
        {"impossible day", difference(p("start"), p("impossible"), DateUnit::days), {.properties = props}, "\u2014"},
    };
    expectShows(cases);
}

TEST(ComputedDates, OffsetsAreCalendarDaysAcrossClockChangesAndElapsedHours) {
    QBScopedClock clock(computedNow(), kBerlin);
    const std::map<std::string, std::string> props = {
        {"beforeSpring", "2024-03-30 23:30"},   // Berlin skips 02:00–03:00 on 31 March
        {"springMonday", "2024-03-25 23:30"},
        {"autumnNight", "2024-10-27 00:30"},     // and repeats 02:00–03:00 on 27 October
        {"may", "2024-05-01"},
        {"words", "someday"},
    };
    const auto p = [](const char* name) { return DateOperand::property(name); };
    const Case cases[] = {
        {"a day across spring forward", offset(p("beforeSpring"), 1, DateUnit::days), {.properties = props}, "Mar 31, 2024"},
        {"24 hours across spring forward", offset(p("beforeSpring"), 24, DateUnit::hours), {.properties = props}, "Apr 1, 2024"},
        {"1440 minutes across spring forward", offset(p("beforeSpring"), 1440, DateUnit::minutes), {.properties = props},
         "Apr 1, 2024"},
        {"a week across spring forward", offset(p("springMonday"), 1, DateUnit::weeks), {.properties = props}, "Apr 1, 2024"},
        {"a day across fall back", offset(p("autumnNight"), 1, DateUnit::days), {.properties = props}, "Oct 28, 2024"},
        {"24 hours across fall back", offset(p("autumnNight"), 24, DateUnit::hours), {.properties = props}, "Oct 27, 2024"},
        {"days back", offset(p("may"), -1, DateUnit::days), {.properties = props}, "Apr 30, 2024"},
        {"a day and a half is a day, then twelve hours", offset(p("beforeSpring"), 1.5, DateUnit::days), {.properties = props},
         "Apr 1, 2024"},
        {"half a week", offset(p("may"), 0.5, DateUnit::weeks), {.properties = props}, "May 4, 2024"},
        {"now", offset(DateOperand::now(), 0, DateUnit::days), {}, "May 15, 2024"},
        {"created", offset(DateOperand::builtIn(DateOperand::BuiltInDate::dateCreated), 2, DateUnit::days),
         {.modified = computedNow()}, "May 17, 2024"},
        {"missing base", offset(p("nope"), 1, DateUnit::days), {.properties = props}, "\u2014"},
        {"unreadable base", offset(p("words"), 1, DateUnit::days), {.properties = props}, "\u2014"},
        {"past any calendar", offset(p("may"), 1e300, DateUnit::weeks), {.properties = props}, "\u2014"},
        {"not a number", offset(p("may"), std::numeric_limits<double>::quiet_NaN(), DateUnit::days), {.properties = props},
         "\u2014"},
    };
    expectShows(cases);
}

TEST(ComputedDates, PropertyTextsReadInTheirDocumentedFormsOnly) {
    const local_days may1{year{2024} / May / 1};
    struct ParseCase {
        const char* text;
        std::optional<QBInstant> instant;
    };
    const ParseCase cases[] = {
        {"2024-05-01", QBDateFormat::startOfDay(may1, kBerlin)},
        {"2024-05-01T09:30", computedWallClock(may1, hours{9}, minutes{30})},
        {"2024-05-01 09:30", computedWallClock(may1, hours{9}, minutes{30})},
        {"2024-05-01T09:30:00Z", computedWallClock(may1, hours{11}, minutes{30})},
        {"2024-05-01T09:30:00.500+02:00", computedWallClock(may1, hours{9}, minutes{30}) + milliseconds{500}},
        {"2024-03-31T02:30", computedWallClock(local_days{year{2024} / March / 31}, hours{3})},  // a skipped reading moves on
        {" 2024-05-01", std::nullopt},
        {"2024-05-01 ", std::nullopt},
        {"2024-5-01", std::nullopt},
        {"2024-02-30", std::nullopt},
        {"2024-05-01T24:30", std::nullopt},
        {"2024-05-01T09:30:00", std::nullopt},  // seconds need a zone
        {"01.05.2024", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(QBComputedEvaluator::parseDate(c.text, kBerlin), c.instant);
    }
}

TEST(ComputedAggregate, SkipsRowsWithoutAValueAndCountsNoTasksAsZeroPercent) {
    QBScopedClock clock(computedNow(), kBerlin);
    struct AggregateCase {
        const char* name;
        Operand source;
        std::vector<NoteSpec> rows;
        const char* sum;
        const char* average;
        const char* min;
        const char* max;
        const char* count;
    };
    const auto n = [](const char* value) { return NoteSpec{.properties = {{"n", value}}}; };
    const AggregateCase cases[] = {
        {"3, x and missing", property("n"), {n("3"), n("x"), NoteSpec{}}, "3", "3", "3", "3", "1"},
        {"mixed signs and fractions", property("n"), {n("-2"), n("5"), n("0.5")}, "3.50", "1.17", "-2", "5", "3"},
        {"no values at all", property("n"), {n("x"), NoteSpec{}}, "0", "\u2014", "\u2014", "\u2014", "0"},
        {"no rows", property("n"), {}, "0", "\u2014", "\u2014", "\u2014", "0"},
        {"a note without tasks is 0%", Operand::builtIn(OperandField::taskCompletionPercent),
         {NoteSpec{}, NoteSpec{.active = 1, .done = 1}}, "50", "25", "0", "50", "2"},
        {"words", Operand::builtIn(OperandField::wordCount), {{.text = "one two"}, {.text = ""}, {.text = "a b c d"}}, "6", "2", "0", "4", "3"},
        {"no due day is skipped", Operand::builtIn(OperandField::daysUntilDue), {{.tasks = {{.dueIn = 2}}}, NoteSpec{}},
         "2", "2", "2", "2", "1"},
        {"a constant in every row", constant(2.5), {NoteSpec{}, NoteSpec{}}, "5", "2.50", "2.50", "2.50", "2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Row> storage;
        storage.reserve(c.rows.size());
        for (const auto& spec : c.rows) storage.emplace_back(spec);
        std::vector<QBComputedInput> rows;
        for (const auto& row : storage) rows.push_back(row.input());
        EXPECT_EQ(QBComputedEvaluator::aggregate(AggregateOp::sum, c.source, rows), c.sum);
        EXPECT_EQ(QBComputedEvaluator::aggregate(AggregateOp::average, c.source, rows), c.average);
        EXPECT_EQ(QBComputedEvaluator::aggregate(AggregateOp::min, c.source, rows), c.min);
        EXPECT_EQ(QBComputedEvaluator::aggregate(AggregateOp::max, c.source, rows), c.max);
        EXPECT_EQ(QBComputedEvaluator::aggregate(AggregateOp::count, c.source, rows), c.count);
    }
    // In a single row the same note has no percentage at all.
    const Row empty(NoteSpec{});
    EXPECT_EQ(QBComputedEvaluator::value(Operand::builtIn(OperandField::taskCompletionPercent), empty.input()), std::nullopt);
}

TEST(ComputedNumbers, ShowWholeValuesAsIntegersAndOthersWithTwoDecimals) {
    struct NumberCase {
        double number;
        const char* shows;
    };
    const NumberCase cases[] = {
        {3, "3"},
        {-12, "-12"},
        {-0.0, "0"},
        {2.5, "2.50"},
        {0.125, "0.12"},  // binary 0.125 is exact: ties go to even, as printf does
        {1e20, "100000000000000000000"},
        {std::numeric_limits<double>::infinity(), "\u2014"},
        {-std::numeric_limits<double>::infinity(), "\u2014"},
        {std::numeric_limits<double>::quiet_NaN(), "\u2014"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shows);
        EXPECT_EQ(QBComputedEvaluator::formatNumber(c.number), c.shows);
    }
}

// A process running under a locale that writes "2,50" must still show and read "2.50".
TEST(ComputedNumbers, IgnoreACommaDecimalProcessLocale) {
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    const char* found = nullptr;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "de_DE", "nl_NL.UTF-8"})
        if (std::setlocale(LC_ALL, name)) {
            found = name;
            break;
        }
    if (!found || std::string_view(std::localeconv()->decimal_point) != ",") {
        std::setlocale(LC_ALL, previous.c_str());
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    }
    QBScopedClock clock(computedNow(), kBerlin);
    EXPECT_EQ(QBComputedEvaluator::formatNumber(2.5), "2.50");
    EXPECT_EQ(QBQueryValues::decimal("1.5"), 1.5);
    EXPECT_EQ(QBQueryValues::decimal("1,5"), std::nullopt);
    EXPECT_EQ(show(propertyMath("n", MathOp::divide, 4), {.properties = {{"n", "10.0"}}}), "2.50");
    std::setlocale(LC_ALL, previous.c_str());
}

}  // namespace

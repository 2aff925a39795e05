#pragma once
// Evaluates computed expressions into the text a view cell or a derived property shows. Pure:
// the answer depends only on the expression, the note's facts and the clock's "now" and zone
// (QBClock::current(), read once per call), so it may run on any thread that may read index rows.
//
// Fixed texts: kMissing ("—") when a value is missing, kDivisionByZero ("÷0"), "Yes" / "No" for
// comparisons. Numbers show as an integer when whole and with exactly two decimals otherwise,
// always with "." for the point whatever the process locale is; a result that is not a finite
// number (an overflow, inf − inf) has no value and shows "—".
//
// Facts that depend on the time are worked out here from the note's tasks and the clock, never
// taken from counts stored in the note row: the row's `overdueTaskCount` was true when the row
// was written and goes stale as the day passes 17:00, so "Overdue Tasks" and the `overdue` task
// list count the tasks overdue now (open, and 17:00 on the due day has come in the clock's zone).
//
// Date properties are read in these forms, the first that fits winning: "yyyy-MM-dd" (the start
// of that day), "yyyy-MM-dd'T'HH:mm" and "yyyy-MM-dd HH:mm" (wall-clock time), all in the clock's
// zone; then an ISO 8601 date-time with seconds and a "Z" or ±hh:mm offset
// ("2024-05-01T09:30:00Z", fraction allowed). Anything else, white space around it included, is
// no date.
#include "QBCore/index/store/QBIndexEntities.hpp"
#include "QBCore/platform/QBClock.hpp"
#include "QBCore/query/QBComputedExpression.hpp"

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// One note as an expression sees it. Refers to storage the caller owns, which must outlive the
// call. `properties` are the note's user properties (name to text, as the index keeps them).
struct QBComputedInput {
    const QBNote& note;
    std::span<const QBTask> tasks;  // the note's task rows
    const std::map<std::string, std::string>& properties;
};

struct QBComputedEvaluator {
    static constexpr std::string_view kMissing = "\u2014";
    static constexpr std::string_view kDivisionByZero = "\u00F70";
    static constexpr std::string_view kYes = "Yes";
    static constexpr std::string_view kNo = "No";

    // The display text of `expression` for one note. An `aggregate` shows kMissing here: its
    // figure belongs to the whole view (aggregate below). `localeID` ("en_US", "de_DE") chooses
    // the medium date style of `dateOffset`; empty means ICU's default locale, the user's.
    static std::string evaluate(const QBComputedExpression& expression, const QBComputedInput& input,
                                std::string_view localeID = {});

    // The number an operand stands for in one note; nullopt when it has none (a missing property
    // or one that is not a decimal number, a note without due tasks for `daysUntilDue`, a note
    // without tasks for `taskCompletionPercent`).
    static std::optional<double> value(const Operand& operand, const QBComputedInput& input);
    // The instant a date operand stands for; nullopt for a missing or unreadable date property.
    static std::optional<QBInstant> date(const DateOperand& operand, const QBComputedInput& input);

    // An aggregate over all rows of a view, as its summary shows it. Rows where `source` has no
    // value are skipped, except that `taskCompletionPercent` counts 0 for a note without tasks.
    // `sum` of no values is 0; `average`, `min` and `max` of no values are kMissing; `count` is the
    // number of values.
    static std::string aggregate(AggregateOp op, const Operand& source, std::span<const QBComputedInput> rows);

    // A number as cells show it: "3", "-12", "2.50", "0.33"; kMissing when not finite.
    static std::string formatNumber(double number);
    // A date property's text read in the forms listed above, in `zoneID`.
    static std::optional<QBInstant> parseDate(std::string_view text, std::string_view zoneID);
};

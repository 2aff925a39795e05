#include "QBCore/query/QBComputedEvaluator.hpp"

#include "QBCore/notefile/QBTaskDue.hpp"
#include "QBCore/platform/QBDateFormat.hpp"
#include "QBCore/platform/QBISO8601.hpp"
#include "QBCore/query/QBQueryValues.hpp"
#include "QBCore/query/QBWordCount.hpp"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <charconv>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

using namespace std::chrono;
using Expr = QBComputedExpression;
using BuiltInField = Operand::BuiltInField;

namespace {

// The clock's reading for one call, so every operand of every row sees the same "now".
struct Now {
    QBInstant instant;
    std::string zone;

    Now() {
        const auto clock = QBClock::current();
        instant = clock->now();
        zone = clock->timeZoneID();
    }
};

bool isOpen(const QBTask& task) { return !task.isComplete; }

// Overdue now, whatever the row's stored count says: see the header.
bool isOverdue(const QBTask& task, const Now& now) {
    return isOpen(task) && task.dateDue &&
           QBTaskDue::isOverdue(QBDateFormat::localDay(*task.dateDue, now.zone), now.instant, now.zone);
}

std::optional<int> daysUntilDue(const QBComputedInput& input, const Now& now) {
    std::vector<QBDaysUntilDue::Task> tasks;
    tasks.reserve(input.tasks.size());
    // A task row holds the start of its due day in the zone it was indexed in; its day in the
    // clock's zone is that day.
    for (const QBTask& task : input.tasks)
        tasks.push_back({task.dateDue ? std::optional(QBDateFormat::localDay(*task.dateDue, now.zone)) : std::nullopt,
                         task.isComplete});
    return QBDaysUntilDue::compute(tasks, now.instant, now.zone);
}

// The day component of the calendar difference: whole days of wall-clock time from the
// modification to now, so 23:59 yesterday to 00:01 today is 0, and a day with a clock change is
// still one day.
std::int64_t daysSinceModified(const QBComputedInput& input, const Now& now) {
    const auto from = QBDateFormat::localTime(input.note.modifiedDate, now.zone);
    const auto to = QBDateFormat::localTime(now.instant, now.zone);
    return duration_cast<days>(to - from).count();  // toward zero, either way round
}

std::int64_t totalTaskCount(const QBNote& note) { return note.activeTaskCount + note.doneTaskCount; }

std::optional<double> completionPercent(const QBNote& note) {
    const std::int64_t total = totalTaskCount(note);
    if (total < 1) return std::nullopt;
    // Multiplying first keeps whole percentages exact (29 of 100 is 29, not 28.999…).
    return static_cast<double>(note.doneTaskCount) * 100.0 / static_cast<double>(total);
}

std::optional<double> builtInValue(BuiltInField field, const QBComputedInput& input, const Now& now) {
    const QBNote& note = input.note;
    switch (field) {
    case BuiltInField::wordCount: return static_cast<double>(QBWordCount::count(note.text));
    case BuiltInField::activeTaskCount: return static_cast<double>(note.activeTaskCount);
    case BuiltInField::doneTaskCount: return static_cast<double>(note.doneTaskCount);
    case BuiltInField::overdueTaskCount: {
        std::int64_t overdue = 0;
        for (const QBTask& task : input.tasks) overdue += isOverdue(task, now);
        return static_cast<double>(overdue);
    }
    case BuiltInField::totalTaskCount: return static_cast<double>(totalTaskCount(note));
    case BuiltInField::daysSinceModified: return static_cast<double>(daysSinceModified(input, now));
    case BuiltInField::daysUntilDue: {
        auto days = daysUntilDue(input, now);
        return days ? std::optional<double>(*days) : std::nullopt;
    }
    case BuiltInField::taskCompletionPercent: return completionPercent(note);
    }
    return std::nullopt;
}

std::optional<double> propertyValue(const QBComputedInput& input, const std::string& name) {
    auto it = input.properties.find(name);
    if (it == input.properties.end()) return std::nullopt;
    return QBQueryValues::decimal(it->second);
}

std::optional<double> operandValue(const Operand& operand, const QBComputedInput& input, const Now& now) {
    return std::visit(
        [&](const auto& payload) -> std::optional<double> {
            using T = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<T, BuiltInField>) return builtInValue(payload, input, now);
            else if constexpr (std::is_same_v<T, Operand::Property>) return propertyValue(input, payload.name);
            else return payload.value;
        },
        operand.value);
}

std::optional<QBInstant> dateValue(const DateOperand& operand, const QBComputedInput& input, const Now& now) {
    return std::visit(
        [&](const auto& payload) -> std::optional<QBInstant> {
            using T = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<T, DateOperand::BuiltInDate>)
                return payload == DateOperand::BuiltInDate::dateModified ? input.note.modifiedDate : input.note.creationDate;
            else if constexpr (std::is_same_v<T, DateOperand::Property>) {
                auto it = input.properties.find(payload.name);
                if (it == input.properties.end()) return std::nullopt;
                return QBComputedEvaluator::parseDate(it->second, now.zone);
            } else
                return now.instant;
        },
        operand.value);
}

// A combination of two numbers as a cell shows it.
std::string math(double lhs, Expr::MathOp op, double rhs) {
    switch (op) {
    case Expr::MathOp::add: return QBComputedEvaluator::formatNumber(lhs + rhs);
    case Expr::MathOp::subtract: return QBComputedEvaluator::formatNumber(lhs - rhs);
    case Expr::MathOp::multiply: return QBComputedEvaluator::formatNumber(lhs * rhs);
    case Expr::MathOp::divide:
        if (rhs == 0) return std::string(QBComputedEvaluator::kDivisionByZero);
        return QBComputedEvaluator::formatNumber(lhs / rhs);
    }
    return std::string(QBComputedEvaluator::kMissing);
}

bool holds(double lhs, ComparisonOp op, double rhs) {
    switch (op) {
    case ComparisonOp::equal: return lhs == rhs;
    case ComparisonOp::notEqual: return lhs != rhs;
    case ComparisonOp::greaterThan: return lhs > rhs;
    case ComparisonOp::lessThan: return lhs < rhs;
    case ComparisonOp::greaterOrEqual: return lhs >= rhs;
    case ComparisonOp::lessOrEqual: return lhs <= rhs;
    }
    return false;
}

double seconds(DateUnit unit) {
    switch (unit) {
    case DateUnit::minutes: return 60;
    case DateUnit::hours: return 3600;
    case DateUnit::days: return 86400;
    case DateUnit::weeks: return 604800;
    }
    return 86400;
}

// Offsets beyond some ten thousand years have no date we could show, and would overflow the
// millisecond clock long before that matters.
constexpr double kOffsetLimitSeconds = 3.2e11;

// `base` plus `amount` units. Days and weeks are calendar arithmetic in the zone — the same
// wall-clock time so many days later, which is not a multiple of 24 hours across a clock change;
// a fractional part beyond whole days is added as elapsed time (1.5 days: one calendar day, then
// twelve hours). Minutes and hours are elapsed time.
std::optional<QBInstant> offset(QBInstant base, double amount, DateUnit unit, const std::string& zone) {
    const double totalSeconds = amount * seconds(unit);
    if (!std::isfinite(totalSeconds) || std::fabs(totalSeconds) > kOffsetLimitSeconds) return std::nullopt;
    if (unit == DateUnit::minutes || unit == DateUnit::hours)
        return base + milliseconds{std::llround(totalSeconds * 1000.0)};
    const double dayCount = amount * (unit == DateUnit::weeks ? 7.0 : 1.0);
    const double wholeDays = std::trunc(dayCount);
    const QBInstant shifted = QBDateFormat::addDays(base, static_cast<int>(wholeDays), zone);
    return shifted + milliseconds{std::llround((dayCount - wholeDays) * 86400000.0)};
}

icu::UnicodeString unicode(std::string_view utf8) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
}

// The locale's medium date style without time ("May 15, 2024" in en_US), on the wall clock of
// `zone`. Formatters are slow to make and a view formats one date per row, so each (locale, zone)
// pair is made once; ICU formatters are not safe for concurrent use, hence the one lock.
std::string mediumDate(QBInstant instant, const std::string& zone, std::string_view localeID) {
    static std::mutex lock;
    static std::map<std::string, std::unique_ptr<icu::DateFormat>, std::less<>> formatters;
    const icu::Locale locale = localeID.empty() ? icu::Locale::getDefault() : icu::Locale(std::string(localeID).c_str());
    const std::string key = std::string(locale.getName()) + '\x1f' + zone;
    icu::UnicodeString text;
    {
        std::lock_guard guard(lock);
        auto& formatter = formatters[key];
        if (!formatter) {
            formatter.reset(icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, locale));
            if (!formatter) {
                formatters.erase(key);
                return std::string(QBComputedEvaluator::kMissing);
            }
            formatter->adoptTimeZone(icu::TimeZone::createTimeZone(unicode(zone)));
        }
        formatter->format(static_cast<UDate>(instant.time_since_epoch().count()), text);
    }
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::string taskList(TaskFilter filter, const QBComputedInput& input, const Now& now) {
    std::string out;
    for (const QBTask& task : input.tasks) {
        bool passes = false;
        switch (filter) {
        case TaskFilter::active: passes = isOpen(task); break;
        case TaskFilter::completed: passes = task.isComplete; break;
        case TaskFilter::overdue: passes = isOverdue(task, now); break;
        case TaskFilter::all: passes = true; break;
        }
        if (!passes) continue;
        if (!out.empty()) out += ", ";
        out += task.text;
    }
    // No task passing reads like any other missing value, so an empty list is not a blank cell
    // that looks like a loading error.
    return out.empty() ? std::string(QBComputedEvaluator::kMissing) : out;
}

std::string integerText(std::int64_t value) { return std::to_string(value); }

std::string evaluateWith(const Expr& expression, const QBComputedInput& input, std::string_view localeID, const Now& now) {
    using E = QBComputedEvaluator;
    const std::string missing(E::kMissing);
    return std::visit(
        [&](const auto& c) -> std::string {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, Expr::DaysUntilDue>) {
                return QBDaysUntilDue::label(daysUntilDue(input, now));
            } else if constexpr (std::is_same_v<T, Expr::DaysSinceModified>) {
                return integerText(daysSinceModified(input, now));
            } else if constexpr (std::is_same_v<T, Expr::TotalTaskCount>) {
                return integerText(totalTaskCount(input.note));
            } else if constexpr (std::is_same_v<T, Expr::TaskCompletionPercent>) {
                auto percent = completionPercent(input.note);
                if (!percent) return missing;
                return E::formatNumber(std::trunc(*percent)) + "%";
            } else if constexpr (std::is_same_v<T, Expr::PropertyMath>) {
                auto number = propertyValue(input, c.propertyName);
                if (!number) return missing;
                return math(*number, c.operation, c.operand);
            } else if constexpr (std::is_same_v<T, Expr::Comparison>) {
                auto lhs = operandValue(c.lhs, input, now);
                auto rhs = operandValue(c.rhs, input, now);
                if (!lhs || !rhs) return missing;
                return std::string(holds(*lhs, c.op, *rhs) ? E::kYes : E::kNo);
            } else if constexpr (std::is_same_v<T, Expr::FieldMath>) {
                auto lhs = operandValue(c.lhs, input, now);
                auto rhs = operandValue(c.rhs, input, now);
                if (!lhs || !rhs) return missing;
                return math(*lhs, c.op, *rhs);
            } else if constexpr (std::is_same_v<T, Expr::Aggregate>) {
                return missing;
            } else if constexpr (std::is_same_v<T, Expr::TaskList>) {
                return taskList(c.filter, input, now);
            } else if constexpr (std::is_same_v<T, Expr::DateDifference>) {
                auto from = dateValue(c.from, input, now);
                auto to = dateValue(c.to, input, now);
                if (!from || !to) return missing;
                const double elapsed = static_cast<double>((*to - *from).count()) / 1000.0;
                return E::formatNumber(elapsed / seconds(c.unit));
            } else {
                static_assert(std::is_same_v<T, Expr::DateOffset>);
                auto base = dateValue(c.base, input, now);
                if (!base) return missing;
                auto shifted = offset(*base, c.amount, c.unit, now.zone);
                if (!shifted) return missing;
                return mediumDate(*shifted, now.zone, localeID);
            }
        },
        expression.value);
}

}  // namespace

std::string QBComputedEvaluator::evaluate(const QBComputedExpression& expression, const QBComputedInput& input,
                                          std::string_view localeID) {
    return evaluateWith(expression, input, localeID, Now());
}

std::optional<double> QBComputedEvaluator::value(const Operand& operand, const QBComputedInput& input) {
    return operandValue(operand, input, Now());
}

std::optional<QBInstant> QBComputedEvaluator::date(const DateOperand& operand, const QBComputedInput& input) {
    return dateValue(operand, input, Now());
}

std::string QBComputedEvaluator::aggregate(AggregateOp op, const Operand& source, std::span<const QBComputedInput> rows) {
    const Now now;
    const auto* field = std::get_if<BuiltInField>(&source.value);
    const bool percent = field && *field == BuiltInField::taskCompletionPercent;
    double sum = 0, smallest = 0, largest = 0;
    std::int64_t count = 0;
    for (const QBComputedInput& row : rows) {
        auto value = operandValue(source, row, now);
        if (!value && percent) value = 0.0;  // a note without tasks is 0% done in a summary
        if (!value) continue;
        sum += *value;
        smallest = count == 0 ? *value : std::min(smallest, *value);
        largest = count == 0 ? *value : std::max(largest, *value);
        ++count;
    }
    switch (op) {
    case AggregateOp::sum: return formatNumber(sum);
    case AggregateOp::average: return count == 0 ? std::string(kMissing) : formatNumber(sum / static_cast<double>(count));
    case AggregateOp::min: return count == 0 ? std::string(kMissing) : formatNumber(smallest);
    case AggregateOp::max: return count == 0 ? std::string(kMissing) : formatNumber(largest);
    case AggregateOp::count: return integerText(count);
    }
    return std::string(kMissing);
}

std::string QBComputedEvaluator::formatNumber(double number) {
    if (!std::isfinite(number)) return std::string(kMissing);
    if (number == 0) number = 0;  // no "-0"
    const bool whole = number == std::trunc(number);
    // Fixed notation of the largest double has 309 digits; to_chars never consults the locale.
    char buffer[400];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::fixed, whole ? 0 : 2);
    if (error != std::errc{}) return std::string(kMissing);
    return std::string(buffer, end);
}

std::optional<QBInstant> QBComputedEvaluator::parseDate(std::string_view text, std::string_view zoneID) {
    if (text.size() == 10) {
        auto day = QBISO8601::parseDay(text);
        if (!day) return std::nullopt;
        return QBDateFormat::startOfDay(local_days{*day}, zoneID);
    }
    if (text.size() == 16 && (text[10] == 'T' || text[10] == ' '))
        return QBDateFormat::parse(text, text[10] == 'T' ? "yyyy-MM-dd'T'HH:mm" : "yyyy-MM-dd HH:mm", zoneID);
    return QBISO8601::parse(text);
}

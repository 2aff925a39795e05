#include "QBCore/notefile/QBTaskDue.hpp"
#include "QBCore/notefile/QBTaskMarker.hpp"
#include "QBCore/notefile/QBTaskPriority.hpp"
#include "QBCore/platform/QBISO8601.hpp"
#include "QBCore/platform/QBUnicode.hpp"

#include <gtest/gtest.h>

using namespace std::chrono;
using Kind = QBTaskMarker::Kind;

namespace {
QBInstant utcInstant(const char* iso) { return *QBISO8601::parse(iso); }
}  // namespace

TEST(TaskMarker, PriorityValues) {
    struct Case { const char* value; int priority; };
    const Case cases[] = {
        {"7", 3}, {"-1", 0}, {"HIGH", 3}, {"urgent", 0},
        {"0", 0}, {"1", 1}, {"+2", 2}, {"3", 3}, {"low", 1}, {"Medium", 2}, {"high", 3},
        {"99999999999999999999999", 3}, {"-99999999999999999999999", 0},  // clamped, not overflowed
        {"+", 0}, {"-", 0}, {"", 0}, {"1.5", 0}, {"2x", 0}, {" 2", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(QBTaskPriority::fromMarkerValue(c.value), c.priority) << c.value;

    EXPECT_EQ(QBTaskPriority::markerText(0), std::nullopt);
    EXPECT_EQ(QBTaskPriority::markerText(-4), std::nullopt);
    EXPECT_EQ(QBTaskPriority::markerText(1), "priority:low");
    EXPECT_EQ(QBTaskPriority::markerText(2), "priority:medium");
    EXPECT_EQ(QBTaskPriority::markerText(3), "priority:high");
    EXPECT_EQ(QBTaskPriority::markerText(9), "priority:high");
    // What is written reads back as the same priority.
    for (int p = 1; p <= 3; ++p) EXPECT_EQ(QBTaskPriority::fromMarkerValue(*QBTaskPriority::markerValue(p)), p);
}

TEST(TaskMarker, ScanFindsMarkersAtWordStartsOnly) {
    const auto& terms = QBProjectTermsSnapshot::defaults();
    const std::string line = "- [ ] Send proofs due:2024-05-01 priority:high contexts:Home,work Project:Garden done:2024-05-02";
    const auto markers = QBTaskMarker::scan(line, terms);
    ASSERT_EQ(markers.size(), 5u);
    const Kind kinds[] = {Kind::due, Kind::priority, Kind::context, Kind::project, Kind::done};
    const char* values[] = {"2024-05-01", "high", "Home,work", "Garden", "2024-05-02"};
    for (std::size_t i = 0; i < markers.size(); ++i) {
        EXPECT_EQ(markers[i].kind, kinds[i]) << i;
        EXPECT_EQ(markers[i].value, values[i]) << i;
        EXPECT_EQ(line.substr(markers[i].offset, markers[i].length), markers[i].key + ":" + markers[i].value);
    }
    EXPECT_EQ(markers[3].key, "Project");  // kept as written

    // Not markers: glued to a word, empty value, unknown key, upper-case built-in key, after a tab.
    for (const char* text : {"nodue:2024-05-01", "due: 2024-05-01", "due:", "see http://example.com",
                             "Due:2024-05-01", "overdue:2024-05-01", "a\tdue:2024-05-01", "café:latte"})
        EXPECT_TRUE(QBTaskMarker::scan(text, terms).empty()) << text;

    // A marker at the very start, and one whose value ends at a non-ASCII white space.
    auto first = QBTaskMarker::scan("due:2024-05-01\u2003rest", terms);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].offset, 0u);
    EXPECT_EQ(first[0].value, "2024-05-01");
}

TEST(TaskMarker, ProjectKeywordsComeFromTheProjectTerms) {
    const auto terms = QBProjectTermsSnapshot::make("client", "clients", {"case"}, {"cases"});
    auto markers = QBTaskMarker::scan("Call client:Acme case:Old project:Inner", terms);
    ASSERT_EQ(markers.size(), 3u);
    for (const auto& m : markers) EXPECT_EQ(m.kind, Kind::project) << m.key;
    EXPECT_TRUE(QBTaskMarker::scan("Call client:Acme", QBProjectTermsSnapshot::defaults()).empty());
}

TEST(TaskMarker, ContextsAreTrimmedLowerCasedAndUnique) {
    EXPECT_EQ(QBTaskMarker::contexts("Home,work,home"), (std::vector<std::string>{"home", "work"}));
    EXPECT_EQ(QBTaskMarker::contexts(",, Errands ,,ÉCOLE,"), (std::vector<std::string>{"errands", "école"}));
    EXPECT_TRUE(QBTaskMarker::contexts(",,").empty());
    EXPECT_EQ(QBTaskMarker::text("due", "2024-05-01"), "due:2024-05-01");
}

// The due moment is 17:00 on the wall clock of the due day, also on the days the clocks change.
TEST(TaskMarker, OverdueFromFiveInTheAfternoonOnTheDueDay) {
    struct Case { const char* zone; year_month_day due; const char* at1659; const char* at1700; };
    const Case cases[] = {
        {"Europe/Berlin", 2024y / March / 31, "2024-03-31T14:59:00Z", "2024-03-31T15:00:00Z"},     // CET → CEST
        {"Europe/Berlin", 2024y / October / 27, "2024-10-27T15:59:00Z", "2024-10-27T16:00:00Z"},   // CEST → CET
        {"America/New_York", 2024y / March / 10, "2024-03-10T20:59:00Z", "2024-03-10T21:00:00Z"},
        {"America/New_York", 2024y / November / 3, "2024-11-03T21:59:00Z", "2024-11-03T22:00:00Z"},
        {"Asia/Tokyo", 2024y / May / 1, "2024-05-01T07:59:00Z", "2024-05-01T08:00:00Z"},
    };
    for (const auto& c : cases) {
        const local_days due{c.due};
        EXPECT_EQ(QBISO8601::format(QBTaskDue::dueMoment(due, c.zone)), std::string(c.at1700).replace(17, 2, "00"));
        EXPECT_FALSE(QBTaskDue::isOverdue(due, utcInstant(c.at1659), c.zone)) << c.zone << " " << c.at1659;
        EXPECT_TRUE(QBTaskDue::isOverdue(due, utcInstant(c.at1700), c.zone)) << c.zone << " " << c.at1700;
        // The same clock readings through the pinned clock and through a task line.
        {
            QBScopedClock clock(utcInstant(c.at1659), c.zone);
            EXPECT_FALSE(QBTaskDue::isOverdue(due));
        }
        QBScopedClock clock(utcInstant(c.at1700), c.zone);
        EXPECT_TRUE(QBTaskDue::isOverdue(due));
    }
    // A day earlier is overdue, a day later is not.
    EXPECT_TRUE(QBTaskDue::isOverdue(local_days{2024y / March / 30}, utcInstant("2024-03-31T00:00:00Z"), "Europe/Berlin"));
    EXPECT_FALSE(QBTaskDue::isOverdue(local_days{2024y / April / 1}, utcInstant("2024-03-31T20:00:00Z"), "Europe/Berlin"));
}

TEST(TaskMarker, TaskLinesWithAnOverdueDueMarker) {
    const char* zone = "Europe/Berlin";
    const QBInstant before = utcInstant("2024-03-31T14:59:00Z"), after = utcInstant("2024-03-31T15:00:00Z");
    struct Case { const char* line; bool overdueBefore; bool overdueAfter; };
    const Case cases[] = {
        {"- [ ] \u2615 Coffee with Ana due:2024-03-31", false, true},
        {"due:2024-03-31 at the start", false, true},
        {"- [ ] Old due:2024-03-30 #tag", true, true},
        {"- [ ] Later due:2024-04-01", false, false},
        {"- [ ] Last valid wins due:2024-04-01 due:2024-02-30 due:2024-03-31", false, true},
        {"- [ ] Not a day due:tomorrow", false, false},
        {"- [ ] Glued nodue:2024-03-01", false, false},
        {"- [ ] Nothing due", false, false},
        {"- [ ] Value ends at white space due:2024-03-31\tmore", false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QBTaskDue::hasOverdueDueMarker(std::string_view(c.line), before, zone), c.overdueBefore) << c.line;
        EXPECT_EQ(QBTaskDue::hasOverdueDueMarker(std::string_view(c.line), after, zone), c.overdueAfter) << c.line;
        const std::u16string utf16 = QBUnicode::toUTF16(c.line);
        EXPECT_EQ(QBTaskDue::hasOverdueDueMarker(std::u16string_view(utf16), after, zone), c.overdueAfter) << c.line;
    }
    EXPECT_EQ(QBTaskDue::dueDay("x due:2024-05-01"), local_days{2024y / May / 1});
    EXPECT_EQ(QBTaskDue::dueDay("x due:2024-05-1"), std::nullopt);
}

TEST(TaskMarker, DaysUntilDueCountsCalendarDays) {
    struct Case { const char* zone; const char* now; year_month_day due; int days; };
    const Case cases[] = {
        // Noon on 30 March to 2 April in Berlin is 71 hours but three calendar days.
        {"Europe/Berlin", "2024-03-30T11:00:00Z", 2024y / April / 2, 3},
        {"Europe/Berlin", "2024-03-31T21:59:00Z", 2024y / March / 31, 0},  // 23:59 CEST, still the day
        {"Europe/Berlin", "2024-10-28T10:00:00Z", 2024y / October / 26, -2},
        {"America/New_York", "2024-11-04T04:30:00Z", 2024y / November / 3, 0},  // 23:30 EST on the 3rd
        {"America/New_York", "2024-03-09T23:00:00Z", 2024y / March / 11, 2},
        {"Asia/Tokyo", "2024-05-01T16:00:00Z", 2024y / May / 1, -1},  // already 2 May in Tokyo
    };
    for (const auto& c : cases)
        EXPECT_EQ(QBTaskDue::daysUntil(local_days{c.due}, utcInstant(c.now), c.zone), c.days) << c.zone << " " << c.now;
}

TEST(TaskMarker, DaysUntilDueOfANoteAndItsLabel) {
    const char* zone = "Europe/Berlin";
    const QBInstant now = utcInstant("2024-05-15T10:00:00Z");
    using Task = QBDaysUntilDue::Task;
    const local_days today{2024y / May / 15};

    // The earliest undone due day counts; complete tasks and tasks without a day do not.
    const std::vector<Task> tasks = {{today - days{5}, true}, {today + days{9}, false}, {std::nullopt, false},
                                     {today + days{3}, false}};
    EXPECT_EQ(QBDaysUntilDue::compute(tasks, now, zone), 3);
    EXPECT_EQ(QBDaysUntilDue::compute({{today - days{1}, false}, {today + days{1}, true}}, now, zone), -1);
    EXPECT_EQ(QBDaysUntilDue::label(QBDaysUntilDue::compute({{today - days{1}, false}}, now, zone)), "-1d (overdue)");
    EXPECT_EQ(QBDaysUntilDue::compute({{today, true}, {std::nullopt, false}}, now, zone), std::nullopt);
    EXPECT_EQ(QBDaysUntilDue::compute({}, now, zone), std::nullopt);

    struct Case { std::optional<int> days; const char* label; };
    const Case cases[] = {{std::nullopt, "\u2014"}, {0, "Today"}, {3, "3d"}, {1, "1d"}, {-2, "-2d (overdue)"}};
    for (const auto& c : cases) EXPECT_EQ(QBDaysUntilDue::label(c.days), c.label);
}

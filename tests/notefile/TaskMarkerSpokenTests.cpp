#include "QBCore/notefile/QBSpokenTask.hpp"
#include "QBCore/platform/QBISO8601.hpp"

#include <gtest/gtest.h>

using namespace std::chrono;

namespace {
// Wednesday 15 May 2024, 12:00 in Berlin.
const char* kSpokenZone = "Europe/Berlin";
QBInstant noon() { return *QBISO8601::parse("2024-05-15T10:00:00Z"); }
}  // namespace

TEST(TaskMarkerSpoken, DayWords) {
    struct Case { year_month_day date; const char* word; };
    const Case cases[] = {
        {2024y / May / 15, "today"},      {2024y / May / 16, "tomorrow"},   {2024y / May / 14, "yesterday"},
        {2024y / May / 20, "Monday"},     {2024y / May / 21, "Tuesday"},    {2024y / May / 9, "Thursday"},
        {2024y / May / 22, "22 May"},     {2024y / May / 8, "8 May"},       {2024y / December / 31, "31 December"},
        {2025y / January / 3, "3 January 2025"}, {2023y / December / 31, "31 December 2023"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QBSpokenTask::dayWord(local_days{c.date}, noon(), kSpokenZone), c.word) << c.word;
    // Today is Berlin's today: at 01:30 on 16 May there, the 16th is "today".
    EXPECT_EQ(QBSpokenTask::dayWord(local_days{2024y / May / 16}, *QBISO8601::parse("2024-05-15T23:30:00Z"), kSpokenZone), "today");
}

TEST(TaskMarkerSpoken, Summaries) {
    using Item = QBSpokenTask::Item;
    const std::vector<Item> three = {{"Send proofs", local_days{2024y / May / 14}},
                                     {"Call  Bob about https://example.com/x?y=1  today.", std::nullopt},
                                     {"Water plants", local_days{2024y / May / 17}}};
    struct Case { std::vector<Item> items; int read; bool overdue; const char* full; const char* supporting; };
    const Case cases[] = {
        {three, 2, true, "3 tasks overdue. Send proofs, due yesterday. Call Bob about link today. 1 more.",
         "Send proofs \u00B7 Call Bob about link today \u00B7 +1 more"},
        {three, 3, false, "3 tasks. Send proofs, due yesterday. Call Bob about link today. Water plants, due Friday.",
         "Send proofs \u00B7 Call Bob about link today \u00B7 Water plants"},
        {{three[2]}, 1, false, "One task. Water plants, due Friday.", "Water plants"},
        {three, 0, false, "3 tasks. Send proofs, due yesterday. 2 more.", "Send proofs \u00B7 +2 more"},  // reads at least one
        {{}, 2, true, "0 tasks overdue.", "0 tasks overdue"},
    };
    for (const auto& c : cases) {
        const auto answer = QBSpokenTask::summary(c.items, c.read, c.overdue, noon(), kSpokenZone);
        EXPECT_EQ(answer.full, c.full);
        EXPECT_EQ(answer.supporting, c.supporting);
    }
}

TEST(TaskMarkerSpoken, SpeechCleanUp) {
    struct Case { const char* text; const char* spoken; };
    const Case cases[] = {
        {"Read https://example.com/a?b=1 and http://x.org", "Read link and link"},
        {"Tabs\t\tand\n\nlines   collapse", "Tabs and lines collapse"},
        {"ftp://files.example stays", "ftp://files.example stays"},
        {"single space\tstays", "single space\tstays"},
    };
    for (const auto& c : cases) EXPECT_EQ(QBSpokenTask::cleanedForSpeech(c.text), c.spoken);
}

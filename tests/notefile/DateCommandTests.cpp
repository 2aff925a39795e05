#include "support/QBTestSupport.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace {
// Runs the quillbook binary with a pinned zone and locale, capturing stdout and stderr together.
QBCommandRun quillbook(const std::string& arguments, const char* zone = "UTC") {
    return QBRunShell(std::string("TZ=") + zone + " LC_ALL=C LANG=C " + QB_QUILLBOOK_BINARY + " " + arguments + " 2>&1");
}
}  // namespace

TEST(DateCommand, ParsePrintsTheDayOrFails) {
    EXPECT_EQ(quillbook("date parse 13/4/25").out, "2025-04-13\n");
    EXPECT_EQ(quillbook("date parse 3/4/25 --order day").out, "2025-04-03\n");
    EXPECT_EQ(quillbook("date parse 3/4/25 --order month").out, "2025-03-04\n");
    const QBCommandRun json = quillbook("date parse 2025.4.3 --json");
    EXPECT_EQ(json.status, 0);
    EXPECT_NE(json.out.find("\"date\": \"2025-04-03\""), std::string::npos) << json.out;

    const QBCommandRun bad = quillbook("date parse 31/4/25");
    EXPECT_NE(bad.status, 0);
    EXPECT_EQ(bad.out, "quillbook: \u201C31/4/25\u201D is not a date\n");
}

TEST(DateCommand, DueUsesTheClockZone) {
    const QBCommandRun past = quillbook("date due 2000-01-01 --json", "Europe/Berlin");
    EXPECT_EQ(past.status, 0);
    EXPECT_NE(past.out.find("\"dueMoment\": \"2000-01-01T16:00:00Z\""), std::string::npos) << past.out;
    EXPECT_NE(past.out.find("\"overdue\": true"), std::string::npos) << past.out;
    EXPECT_NE(past.out.find("d (overdue)\""), std::string::npos) << past.out;

    const QBCommandRun future = quillbook("date due 2999-01-01");
    EXPECT_EQ(future.status, 0);
    EXPECT_NE(future.out.find("overdue: no\n"), std::string::npos) << future.out;

    const QBCommandRun bad = quillbook("date due 2024-02-30");
    EXPECT_NE(bad.status, 0);
    EXPECT_NE(bad.out.find("2024-02-30"), std::string::npos);
}

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace {
struct CommandRun {
    int status;
    std::string output;
};

// Runs the quillbook binary with a pinned zone and locale, capturing stdout and stderr together.
CommandRun quillbook(const std::string& arguments, const char* zone = "UTC") {
    const std::string command = std::string("TZ=") + zone + " LC_ALL=C LANG=C " + QB_QUILLBOOK_BINARY + " " + arguments + " 2>&1";
    CommandRun run{0, {}};
    FILE* pipe = popen(command.c_str(), "r");
    std::array<char, 512> buf;
    while (std::size_t n = std::fread(buf.data(), 1, buf.size(), pipe)) run.output.append(buf.data(), n);
    run.status = WEXITSTATUS(pclose(pipe));
    return run;
}
}  // namespace

TEST(DateCommand, ParsePrintsTheDayOrFails) {
    EXPECT_EQ(quillbook("date parse 13/4/25").output, "2025-04-13\n");
    EXPECT_EQ(quillbook("date parse 3/4/25 --order day").output, "2025-04-03\n");
    EXPECT_EQ(quillbook("date parse 3/4/25 --order month").output, "2025-03-04\n");
    const CommandRun json = quillbook("date parse 2025.4.3 --json");
    EXPECT_EQ(json.status, 0);
    EXPECT_NE(json.output.find("\"date\": \"2025-04-03\""), std::string::npos) << json.output;

    const CommandRun bad = quillbook("date parse 31/4/25");
    EXPECT_NE(bad.status, 0);
    EXPECT_EQ(bad.output, "quillbook: \u201C31/4/25\u201D is not a date\n");
}

TEST(DateCommand, DueUsesTheClockZone) {
    const CommandRun past = quillbook("date due 2000-01-01 --json", "Europe/Berlin");
    EXPECT_EQ(past.status, 0);
    EXPECT_NE(past.output.find("\"dueMoment\": \"2000-01-01T16:00:00Z\""), std::string::npos) << past.output;
    EXPECT_NE(past.output.find("\"overdue\": true"), std::string::npos) << past.output;
    EXPECT_NE(past.output.find("d (overdue)\""), std::string::npos) << past.output;

    const CommandRun future = quillbook("date due 2999-01-01");
    EXPECT_EQ(future.status, 0);
    EXPECT_NE(future.output.find("overdue: no\n"), std::string::npos) << future.output;

    const CommandRun bad = quillbook("date due 2024-02-30");
    EXPECT_NE(bad.status, 0);
    EXPECT_NE(bad.output.find("2024-02-30"), std::string::npos);
}

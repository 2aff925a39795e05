#include "QBCore/notefile/QBLooseDate.hpp"

#include <gtest/gtest.h>

using namespace std::chrono;
using Order = QBLooseDate::Order;

namespace {
std::string show(std::optional<local_days> day) {
    if (!day) return "none";
    const year_month_day ymd{*day};
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                  static_cast<unsigned>(ymd.day()));
    return buf;
}
}  // namespace

TEST(DateLoose, ExplicitOrders) {
    struct Case { const char* text; const char* dayFirst; const char* monthFirst; };
    const Case cases[] = {
        {"3/4/25", "2025-04-03", "2025-03-04"},
        {"13/4/25", "2025-04-13", "2025-04-13"},   // 13 cannot be a month
        {"4/13/25", "2025-04-13", "2025-04-13"},
        {"13/14/25", "none", "none"},
        {"2025.4.3", "2025-04-03", "2025-04-03"},  // a leading year fixes the order
        {"2025-04-03", "2025-04-03", "2025-04-03"},
        {"31/4/25", "none", "none"},
        {"29/2/2023", "none", "none"},
        {"29/2/2024", "2024-02-29", "2024-02-29"},
        {"1/1/29", "2029-01-01", "2029-01-01"},    // two-digit years pivot at 29
        {"1/1/30", "1930-01-01", "1930-01-01"},
        {"1/1/0", "2000-01-01", "2000-01-01"},
        {"1/1/999", "0999-01-01", "0999-01-01"},   // three digits are taken as written
        {" \t3.4.2025\n", "2025-04-03", "2025-03-04"},
        {"3//4--25", "2025-04-03", "2025-03-04"},  // separator runs count as one
        {"/3/4/25/", "2025-04-03", "2025-03-04"},
        {"0/4/25", "none", "none"}, {"3/0/25", "none", "none"},
        {"3/4", "none", "none"}, {"3/4/25/1", "none", "none"}, {"", "none", "none"}, {"   ", "none", "none"},
        {"3/4/20251", "none", "none"}, {"a/4/25", "none", "none"}, {"3 /4/25", "none", "none"},
        {"\xD9\xA3/4/25", "none", "none"},         // an Arabic-Indic three is not an ASCII digit
        {"2025-13-01", "none", "none"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(show(QBLooseDate::parse(c.text, Order::dayFirst)), c.dayFirst) << c.text;
        EXPECT_EQ(show(QBLooseDate::parse(c.text, Order::monthFirst)), c.monthFirst) << c.text;
    }
}

TEST(DateLoose, TextLongerThanTwentyFourCharactersIsRefused) {
    const std::string at24 = "3" + std::string(17, '/') + "4/2025";
    const std::string at25 = "3" + std::string(18, '/') + "4/2025";
    ASSERT_EQ(at24.size(), 24u);
    ASSERT_EQ(at25.size(), 25u);
    EXPECT_EQ(show(QBLooseDate::parse(at24, Order::dayFirst)), "2025-04-03");
    EXPECT_EQ(show(QBLooseDate::parse(at25, Order::dayFirst)), "none");
    // Surrounding white space does not count towards the length.
    EXPECT_EQ(show(QBLooseDate::parse("      " + at24 + "      ", Order::dayFirst)), "2025-04-03");
}

TEST(DateLoose, LocaleDecidesAmbiguousOrder) {
    struct Case { const char* locale; bool dayFirst; const char* date; };
    const Case cases[] = {
        {"de_DE", true, "2025-04-03"},
        {"en_GB", true, "2025-04-03"},
        {"fr_FR", true, "2025-04-03"},
        {"en_US", false, "2025-03-04"},
        {"ja_JP", false, "2025-03-04"},  // y/M/d
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QBLooseDate::localePutsDayFirst(c.locale), c.dayFirst) << c.locale;
        EXPECT_EQ(show(QBLooseDate::parse("3/4/25", Order::fromLocale, c.locale)), c.date) << c.locale;
        // Values that rule out one reading win over the locale.
        EXPECT_EQ(show(QBLooseDate::parse("13/4/25", Order::fromLocale, c.locale)), "2025-04-13") << c.locale;
    }
}

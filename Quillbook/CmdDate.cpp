// quillbook date parse TEXT [--order day|month|locale] [--json]
// quillbook date due YYYY-MM-DD [--json]
#include "Quillbook/QBCommand.hpp"

#include "QBCore/notefile/QBDateOnly.hpp"
#include "QBCore/notefile/QBLooseDate.hpp"
#include "QBCore/notefile/QBTaskDue.hpp"
#include "QBCore/platform/QBISO8601.hpp"

#include <iostream>
#include <map>

namespace QBCmdDate {

namespace {

struct DateOptions {
    std::string text;
    std::string order = "locale";
    std::string day;
    bool json = false;
};

void runParse(const DateOptions& o) {
    static const std::map<std::string, QBLooseDate::Order> orders = {
        {"day", QBLooseDate::Order::dayFirst},
        {"month", QBLooseDate::Order::monthFirst},
        {"locale", QBLooseDate::Order::fromLocale}};
    auto day = QBLooseDate::parse(o.text, orders.at(o.order));
    if (!day) throw QBCommandError("“" + o.text + "” is not a date");
    const std::string text = QBDateOnly::formatDay(*day);
    if (o.json) QBCLI::printJSON({{"input", o.text}, {"date", text}});
    else std::cout << text << "\n";
}

void runDue(const DateOptions& o) {
    auto day = QBDateOnly::parseDay(o.day);
    if (!day) throw QBCommandError("“" + o.day + "” is not a day in the form yyyy-MM-dd");
    const auto clock = QBClock::current();
    const QBInstant now = clock->now();
    const std::string zone = clock->timeZoneID();
    const int days = QBTaskDue::daysUntil(*day, now, zone);
    const bool overdue = QBTaskDue::isOverdue(*day, now, zone);
    const std::string label = QBDaysUntilDue::label(days);
    if (o.json) {
        QBCLI::printJSON({{"due", QBDateOnly::formatDay(*day)},
                          {"dueMoment", QBISO8601::format(QBTaskDue::dueMoment(*day, zone))},
                          {"daysUntilDue", days},
                          {"label", label},
                          {"overdue", overdue},
                          {"timeZone", zone}});
        return;
    }
    std::cout << "days until due: " << days << "\n"
              << "label: " << label << "\n"
              << "overdue: " << (overdue ? "yes" : "no") << "\n";
}

QBCommandRegistration reg(60, [](CLI::App& app) {
    auto options = std::make_shared<DateOptions>();
    auto* date = app.add_subcommand("date", "Read typed dates and due days");
    date->require_subcommand(1);

    auto* parse = date->add_subcommand("parse", "Read a typed date (3/4/25, 2025.4.3, 13-4-2025) and print it as yyyy-MM-dd");
    parse->add_option("text", options->text, "The date as typed")->required();
    parse->add_option("--order", options->order, "Day and month order when both could be either")
        ->check(CLI::IsMember({"day", "month", "locale"}))
        ->capture_default_str();
    parse->add_flag("--json", options->json, "Print JSON");
    parse->callback([options] { runParse(*options); });

    auto* due = date->add_subcommand("due", "Days until a due day, its label, and whether it is overdue now");
    due->add_option("day", options->day, "The due day, yyyy-MM-dd")->required();
    due->add_flag("--json", options->json, "Print JSON");
    due->callback([options] { runDue(*options); });
});

}  // namespace

}  // namespace QBCmdDate

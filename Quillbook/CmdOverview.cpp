// `quillbook` without a command, and `quillbook overview [--json]`: the main job (QBOverview) —
// the default collection made and, on the first run, given its welcome notes; the active
// collection's index brought up to date; a summary of it printed.
#include "Quillbook/QBCommand.hpp"
#include "Quillbook/QBOverview.hpp"

#include <iostream>

namespace QBCmdOverview {

namespace {

void runOverview(bool asJSON) {
    const auto startup = QBOverview::start(QBCLI::stdoutIsTerminal() && !asJSON);
    if (asJSON) return QBCLI::printJSON(QBOverview::json(startup));
    std::cout << QBOverview::text(startup);
}

QBCommandRegistration reg(10, [](CLI::App& app) {
    auto* overview = app.add_subcommand(
        "overview", "Bring the active collection's index up to date and sum it up (what `quillbook` alone runs)");
    auto json = std::make_shared<bool>(false);
    overview->add_flag("--json", *json, "Print the overview as JSON");
    overview->callback([json] { runOverview(*json); });
    // The app's own callback runs after parsing; without a command, it is the main job.
    app.callback([&app] {
        if (app.get_subcommands().empty()) runOverview(false);
    });
});

}  // namespace

}  // namespace QBCmdOverview

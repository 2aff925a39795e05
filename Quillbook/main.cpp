#include "QBCore/platform/QBMemory.hpp"
#include "Quillbook/QBCommand.hpp"
#include "Quillbook/QBLocalHistory.hpp"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <vector>

namespace {
std::vector<std::pair<int, std::function<void(CLI::App&)>>>& registry() {
    static std::vector<std::pair<int, std::function<void(CLI::App&)>>> r;
    return r;
}
}  // namespace

QBCommandRegistration::QBCommandRegistration(int order, std::function<void(CLI::App&)> setup) {
    registry().emplace_back(order, std::move(setup));
}

int main(int argc, char** argv) {
    QBKeepLargeBuffersForReuse();
    CLI::App app{"Quillbook — plain markdown notes, outlines, tasks and links", "quillbook"};
    app.set_version_flag("--version", std::string("quillbook ") + QB_VERSION);
    app.require_subcommand(0, 1);
    auto& commands = registry();
    std::stable_sort(commands.begin(), commands.end(), [](auto& a, auto& b) { return a.first < b.first; });
    for (auto& [order, setup] : commands) setup(app);

    QBKeepOwnSavesInHistory();
    // Versions handed to the history writers are kept before the process ends, however it ends.
    struct HistoryCloser {
        ~HistoryCloser() { QBCloseHistories(); }
    } closer;
    try {
        // Without a command, the app's own callback runs the main job (Quillbook/CmdOverview.cpp).
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e);
    } catch (const QBCommandError& e) {
        std::cerr << "quillbook: " << e.what() << "\n";
        return e.exitCode;
    } catch (const std::exception& e) {
        std::cerr << "quillbook: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

#include "Quillbook/QBCommand.hpp"

#include "QBCore/platform/QBAtomicFile.hpp"
#include "QBCore/platform/QBJSON.hpp"
#include "QBCore/platform/QBUnicode.hpp"

#include <unistd.h>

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

std::string QBCLI::readTextFile(const std::filesystem::path& path) {
    std::string text;
    try {
        text = QBAtomicFile::read(path);
    } catch (const QBFileError& e) {
        throw QBCommandError(e.what());
    }
    if (auto bad = QBUnicode::firstInvalidUTF8(text))
        throw QBCommandError("“" + path.string() + "” is not valid UTF-8 text (bad byte at offset " +
                             std::to_string(*bad) + ")");
    return text;
}

void QBCLI::printJSON(const nlohmann::json& value) { std::cout << QBJSON::write(value); }

bool QBCLI::stdoutIsTerminal() { return ::isatty(STDOUT_FILENO); }

int main(int argc, char** argv) {
    CLI::App app{"Quillbook — plain markdown notes, outlines, tasks and links", "quillbook"};
    app.set_version_flag("--version", std::string("quillbook ") + QB_VERSION);
    app.require_subcommand(0, 1);
    auto& commands = registry();
    std::stable_sort(commands.begin(), commands.end(), [](auto& a, auto& b) { return a.first < b.first; });
    for (auto& [order, setup] : commands) setup(app);

    try {
        app.parse(argc, argv);
        if (app.get_subcommands().empty()) std::cout << app.help();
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

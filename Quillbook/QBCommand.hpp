#pragma once
// The command line is thin: each Quillbook/*.cpp registers its subcommands here, parses flags,
// calls the core and prints. Failures are thrown as QBCommandError (or any std::exception) and
// main() prints them on stderr with a non-zero exit.
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

struct QBCommandError : std::runtime_error {
    explicit QBCommandError(const std::string& message, int exitCode = 1)
        : std::runtime_error(message), exitCode(exitCode) {}
    int exitCode;
};

// Runs `f`, turning the core's refusals (any other exception) into the command's error: its
// message on stderr and exit 1.
template <class F>
auto QBCommandRefusing(F&& f) {
    try {
        return f();
    } catch (const QBCommandError&) {
        throw;
    } catch (const std::exception& e) {
        throw QBCommandError(e.what());
    }
}

// Commands register in file order of static initialisation; `order` sorts them in --help.
struct QBCommandRegistration {
    QBCommandRegistration(int order, std::function<void(CLI::App&)> setup);
};

namespace QBCLI {
// Reads a text file named on the command line; refuses undecodable bytes with the file's name
// and the byte offset, so nothing downstream ever sees them.
std::string readTextFile(const std::filesystem::path& path);
// Writes JSON the house way (sorted keys, pretty) to stdout.
void printJSON(const nlohmann::json& value);
bool stdoutIsTerminal();
// "--path DIR": the collection's folder, for commands that default to the active collection.
void addPathOption(CLI::App* command, std::shared_ptr<std::optional<std::filesystem::path>> path);
}  // namespace QBCLI

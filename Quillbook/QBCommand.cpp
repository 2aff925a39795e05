// The command line's shared helpers, apart from main() so the shell's tests link them too.
#include "Quillbook/QBCommand.hpp"

#include "QBCore/platform/QBAtomicFile.hpp"
#include "QBCore/platform/QBJSON.hpp"
#include "QBCore/platform/QBUnicode.hpp"

#include <unistd.h>

#include <iostream>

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

void QBCLI::addPathOption(CLI::App* command, std::shared_ptr<std::optional<std::filesystem::path>> path) {
    command->add_option_function<std::string>("--path", [path](const std::string& p) { *path = std::filesystem::path(p); },
                                              "The collection's folder (default: the active collection)")
        ->type_name("DIR");
}

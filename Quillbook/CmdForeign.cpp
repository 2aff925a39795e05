// quillbook foreign list | import | ignore — the files in a collection's root that are not notes:
// list them, import the text files as notes, or stop being told about them.
#include "Quillbook/QBCommand.hpp"

#include "QBCore/index/registry/QBForeignFileImport.hpp"
#include "QBCore/index/collection/QBForeignFiles.hpp"
#include "QBCore/notefile/QBSyncError.hpp"
#include "QBCore/platform/QBAtomicFile.hpp"
#include "Quillbook/QBCollectionFolder.hpp"

#include <iostream>

namespace QBCmdForeign {

namespace fs = std::filesystem;

namespace {

struct Options {
    std::optional<fs::path> path;
    std::vector<std::string> names;
    bool json = false;
};

void list(const Options& o) {
    const auto found = QBForeignFiles::find(resolveCollection(o.path).path);
    if (o.json) return QBCLI::printJSON({{"textFiles", found.textFiles}, {"otherFiles", found.otherFiles}});
    const auto section = [](const char* title, const std::vector<std::string>& names) {
        std::cout << title << " (" << names.size() << "):\n";
        for (const auto& n : names) std::cout << "  " << n << "\n";
    };
    section("Text files that can be imported", found.textFiles);
    section("Non-text files that do not belong", found.otherFiles);
}

void import(const Options& o) {
    const auto collection = resolveCollection(o.path);
    std::vector<QBForeignFileImport::Imported> imported;
    try {
        imported = QBForeignFileImport::importTextFiles(collection.path, o.names, collection.mode);
    } catch (const QBForeignFilesError& e) {
        throw QBCommandError(e.what());
    } catch (const QBSyncError& e) {
        throw QBCommandError(e.what());
    } catch (const QBFileError& e) {
        throw QBCommandError(e.what());
    }
    if (imported.empty()) std::cout << "No text files to import.\n";
    const fs::path root = collection.path;
    for (const auto& i : imported)
        std::cout << i.name << " → " << i.note.filename().string() << "  (original in "
                  << i.trashed.lexically_relative(root).string() << ")\n";
}

void ignore(const Options& o) {
    std::vector<std::string> added;
    try {
        added = QBForeignFiles::ignore(resolveCollection(o.path).path, o.names);
    } catch (const QBForeignFilesError& e) {
        throw QBCommandError(e.what());
    }
    if (added.empty()) std::cout << "Nothing new to ignore.\n";
    for (const auto& name : added) std::cout << "ignored " << name << "\n";
}

QBCommandRegistration reg(45, [](CLI::App& app) {
    auto* cmd = app.add_subcommand("foreign", "Files in the collection's folder that are not notes: list, import, ignore");
    cmd->require_subcommand(1);
    static Options options;
    const auto withPath = [](CLI::App* sub) {
        sub->add_option("--path", options.path, "The collection's folder (default: the active collection)");
    };

    auto* listCmd = cmd->add_subcommand("list", "List the text files that can be imported and the files that do not belong");
    listCmd->add_flag("--json", options.json, "Print JSON");
    withPath(listCmd);
    listCmd->callback([] { list(options); });

    auto* importCmd = cmd->add_subcommand(
        "import", "Turn text files into notes (the originals go to the collection's .trash); all of them when none is named");
    importCmd->add_option("NAME", options.names, "File names in the collection's folder");
    withPath(importCmd);
    importCmd->callback([] { import(options); });

    auto* ignoreCmd = cmd->add_subcommand(
        "ignore", "Stop listing these files (the setting \"ignoredForeignFiles\"); every listed one when none is named");
    ignoreCmd->add_option("NAME", options.names, "File names in the collection's folder");
    withPath(ignoreCmd);
    ignoreCmd->callback([] { ignore(options); });
});

}  // namespace

}  // namespace QBCmdForeign

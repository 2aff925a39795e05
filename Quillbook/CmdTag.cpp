// quillbook tag check NAME: whether a name can be a tag.
// quillbook tag rename OLD NEW [--descendants] PATH...: renames a tag in note files in place.
#include "Quillbook/QBCollectionFolder.hpp"
#include "Quillbook/QBCommand.hpp"

#include "QBCore/notefile/QBTagNameRules.hpp"
#include "QBCore/notefile/QBTagRewriter.hpp"

#include <filesystem>
#include <iostream>
#include <map>
#include <memory>

namespace QBCmdTag {

namespace {

// The answer goes to stdout either way; a refused name also exits 1.
void check(const std::string& name) {
    if (auto message = QBTagNameRules::validate(name)) {
        std::cout << *message << "\n";
        throw CLI::RuntimeError(1);
    }
    std::cout << "ok\n";
}

// Every file is tried; a failure is reported and the others still renamed.
void rename(const std::string& from, const std::string& to, bool descendants, const std::vector<std::string>& paths) {
    if (from.empty()) throw QBCommandError("Enter the name of the tag to rename.");
    if (auto message = QBTagNameRules::validate(to)) throw QBCommandError(*message);
    std::size_t failed = 0;
    // Files of one folder belong to one collection: its words are looked up once, not per file.
    std::map<std::filesystem::path, std::shared_ptr<const QBProjectTermsSnapshot>> termsByFolder;
    for (const std::string& path : paths) {
        try {
            auto& terms = termsByFolder[std::filesystem::absolute(path).parent_path()];
            if (!terms) terms = projectTermsOf(path);
            const auto result = QBTagRewriter::renameInFile(path, from, to, descendants, terms);
            if (result.renamed > 0)
                std::cout << std::filesystem::path(path).filename().string() << ": " << result.renamed
                          << (result.renamed == 1 ? " tag renamed" : " tags renamed") << "\n";
        } catch (const std::exception& e) {
            ++failed;
            std::cerr << "quillbook: " << e.what() << "\n";
        }
    }
    if (failed > 0)
        throw QBCommandError(std::to_string(failed) + (failed == 1 ? " file was" : " files were") + " not renamed");
}

QBCommandRegistration reg(64, [](CLI::App& app) {
    auto* tag = app.add_subcommand("tag", "Check tag names and rename tags in note files");
    tag->require_subcommand(1);

    auto* c = tag->add_subcommand("check", "Say whether NAME can be a tag, or why not");
    auto name = std::make_shared<std::string>();
    c->add_option("NAME", *name, "The proposed tag name, without \"#\"")->required();
    c->callback([=] { check(*name); });

    auto* r = tag->add_subcommand("rename", "Rename a tag in the given note files, in place");
    auto from = std::make_shared<std::string>(), to = std::make_shared<std::string>();
    auto descendants = std::make_shared<bool>(false);
    auto paths = std::make_shared<std::vector<std::string>>();
    r->add_option("OLD", *from, "The tag to rename, without \"#\"")->required();
    r->add_option("NEW", *to, "The new name, without \"#\"")->required();
    r->add_option("PATH", *paths, "Note files")->required();
    r->add_flag("--descendants", *descendants, "Move the tags below OLD as well (OLD/x becomes NEW/x)");
    r->callback([=] { rename(*from, *to, *descendants, *paths); });
});

}  // namespace

}  // namespace QBCmdTag

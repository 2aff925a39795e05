// quillbook collections — the registry of collections: list, add, remove, use, check.
#include "Quillbook/QBCommand.hpp"

#include "QBCore/index/QBCollectionStore.hpp"
#include "QBCore/platform/QBISO8601.hpp"

#include <iostream>

namespace fs = std::filesystem;

namespace {

QBUUID parseID(const std::string& text) {
    auto id = QBUUID::parse(text);
    if (!id) throw QBCommandError("“" + text + "” is not a collection id.");
    return *id;
}

QBCollectionStore& loadedStore() {
    auto& store = QBCollectionStore::shared();
    store.load();
    store.ensureDefaultCollection();
    return store;
}

void list(bool asJSON) {
    auto& store = loadedStore();
    auto active = store.activeCollectionID();
    auto records = store.collections();
    if (asJSON) {
        nlohmann::json j = nlohmann::json::array();
        for (const auto& r : records) {
            auto row = r.toJSON();
            row["isActive"] = active == r.id;
            j.push_back(row);
        }
        QBCLI::printJSON(j);
        return;
    }
    for (const auto& r : records)
        std::cout << (active == r.id ? "* " : "  ") << r.id.string() << "  " << r.name << "  " << r.path
                  << (r.isDefault ? "  (default)" : "") << "\n";
}

void add(const std::string& pathText, const std::string& name, bool acceptRisk) {
    std::error_code ec;
    fs::path path = fs::absolute(pathText, ec);
    if (ec || !fs::is_directory(path, ec)) throw QBCommandError("“" + pathText + "” is not a folder.");
    path = fs::weakly_canonical(path, ec);
    if (auto rejection = QBCollectionStore::validate(path); rejection && !acceptRisk)
        throw QBCommandError(rejection->description() + " (use --accept-risk to add it anyway)");
    else if (rejection)
        std::cerr << "quillbook: warning: " << rejection->description() << "\n";
    auto& store = loadedStore();
    QBCollectionRecord record;
    record.name = name.empty() ? path.filename().string() : name;
    record.path = path.string();
    record.isCloudSynced = QBFolderCheck::isCloudSynced(path);
    record.userAcceptedRisk = acceptRisk;
    try {
        store.add(record);
    } catch (const QBCollectionStoreError& e) {
        throw QBCommandError(e.what());
    }
    std::cout << record.id.string() << "\n";
}

}  // namespace

static QBCommandRegistration reg(40, [](CLI::App& app) {
    auto* cmd = app.add_subcommand("collections", "List, add, remove and switch collections");
    cmd->require_subcommand(0, 1);

    static bool listJSON = false;
    auto* listCmd = cmd->add_subcommand("list", "List registered collections (* marks the active one)");
    listCmd->add_flag("--json", listJSON, "Print JSON");
    listCmd->callback([] { list(listJSON); });
    cmd->callback([cmd] {
        if (cmd->get_subcommands().empty()) list(false);
    });

    static std::string addPath, addName;
    static bool acceptRisk = false;
    auto* addCmd = cmd->add_subcommand("add", "Register a folder as a collection");
    addCmd->add_option("PATH", addPath, "The folder")->required();
    addCmd->add_option("--name", addName, "Display name (default: the folder's name)");
    addCmd->add_flag("--accept-risk", acceptRisk, "Add the folder even when the folder check warns against it");
    addCmd->callback([] { add(addPath, addName, acceptRisk); });

    static std::string removeID;
    auto* removeCmd = cmd->add_subcommand("remove", "Forget a collection (its notes stay; its index is deleted)");
    removeCmd->add_option("ID", removeID, "Collection id")->required();
    removeCmd->callback([] {
        auto& store = loadedStore();
        try {
            store.remove(parseID(removeID));
        } catch (const QBCollectionStoreError& e) {
            throw QBCommandError(e.what());
        }
    });

    static std::string useID;
    auto* useCmd = cmd->add_subcommand("use", "Make a collection the active one");
    useCmd->add_option("ID", useID, "Collection id")->required();
    useCmd->callback([] {
        auto& store = loadedStore();
        try {
            store.switchToCollection(parseID(useID));
        } catch (const QBCollectionStoreError& e) {
            throw QBCommandError(e.what());
        }
        std::cout << store.collectionRoot().string() << "\n";
    });

    static std::string checkPath;
    auto* checkCmd = cmd->add_subcommand("check", "Tell whether a folder may become a collection");
    checkCmd->add_option("PATH", checkPath, "The folder")->required();
    checkCmd->callback([] {
        if (auto rejection = QBCollectionStore::validate(checkPath)) throw QBCommandError(rejection->description());
        std::cout << "ok\n";
    });
});

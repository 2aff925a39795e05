// quillbook collections — the registry of collections: list, add, remove, use, check, mode.
#include "Quillbook/QBCommand.hpp"

#include "QBCore/index/registry/QBCollectionModeChoice.hpp"
#include "QBCore/index/registry/QBCollectionStore.hpp"
#include "Quillbook/QBIndexSession.hpp"
#include "QBCore/platform/QBISO8601.hpp"

#include <iostream>

namespace QBCmdCollections {

namespace fs = std::filesystem;

namespace {

QBUUID parseID(const std::string& text) {
    auto id = QBUUID::parse(text);
    if (!id) throw QBCommandError("“" + text + "” is not a collection id.");
    return *id;
}

QBCollectionMode parseMode(const std::string& text) {
    if (auto mode = QBCollectionModeName::parse(text)) return *mode;
    throw QBCommandError("“" + text + "” is not a collection mode; use quillbook, compatible or readOnly");
}

std::string counted(std::size_t n, const char* noun) { return std::to_string(n) + " " + noun + (n == 1 ? "" : "s"); }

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
                  << (r.isDefault ? "  (default)" : "")
                  << (r.mode == QBCollectionMode::quillbook ? "" : "  [" + QBCollectionModeName::name(r.mode) + "]") << "\n";
}

void add(const std::string& pathText, const std::string& name, const std::string& modeName, bool acceptRisk) {
    std::optional<QBCollectionMode> chosenMode;
    if (!modeName.empty()) chosenMode = parseMode(modeName);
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
    QBCollectionModeChoice::Survey survey;
    if (chosenMode) {
        record.mode = *chosenMode;
    } else {
        survey = QBCollectionModeChoice::survey(path);
        record.mode = QBCollectionModeChoice::defaultMode(survey);
    }
    try {
        store.add(record);
    } catch (const QBCollectionStoreError& e) {
        throw QBCommandError(e.what());
    }
    // The id alone on stdout, for scripts; the word about the mode goes beside it.
    std::cout << record.id.string() << std::endl;
    if (!chosenMode && record.mode == QBCollectionMode::compatible)
        std::cerr << "quillbook: added “" << record.name << "” as a compatible collection: "
                  << survey.withoutIdentity.size() + survey.foreignIdentity.size() << " of its " << counted(survey.notes, "note")
                  << " carry no Quillbook identity, and compatible mode leaves every file as it is.\n"
                  << "To let Quillbook give them front matter, run: quillbook collections mode " << record.id.string()
                  << " quillbook\n";
}

// Compatible and read-only collections write nothing; switching to quillbook lets the engine
// adopt every note without an identity, so it is refused until the user has seen how many.
void setMode(const std::string& idText, const std::string& modeName, bool yes) {
    const QBCollectionMode mode = parseMode(modeName);
    auto& store = loadedStore();
    auto record = store.collection(parseID(idText));
    if (!record) throw QBCommandError("No collection has the id " + idText + ".");
    const std::string name = QBCollectionModeName::name(mode);
    if (record->mode == mode) {
        std::cout << "“" << record->name << "” is already " << name << "\n";
        return;
    }
    std::size_t pending = 0;
    if (mode == QBCollectionMode::quillbook) {
        pending = QBCollectionModeChoice::survey(record->path).withoutIdentity.size();
        if (pending > 0 && !yes)
            throw QBCommandError("switching “" + record->name + "” to quillbook gives " + counted(pending, "file") +
                                 " front matter (an identity of its own); pass --yes to go ahead");
    }
    record->mode = mode;
    try {
        store.update(*record);
    } catch (const QBCollectionStoreError& e) {
        throw QBCommandError(e.what());
    }
    std::cout << "“" << record->name << "” is now " << name << "\n";
    if (pending == 0) return;
    // Unchanged files are not read again by a warm launch, so only a rebuild adopts them now.
    QBIndexSession session(std::filesystem::path(record->path));
    session.launch({.rebuild = true});
    const auto left = QBCollectionModeChoice::survey(record->path).withoutIdentity.size();
    std::cout << counted(pending - std::min(pending, left), "file") << " got front matter\n";
    if (left > 0) std::cerr << "quillbook: " << counted(left, "file") << " could not be given front matter (see the log)\n";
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

    static std::string addPath, addName, addMode;
    static bool acceptRisk = false;
    auto* addCmd = cmd->add_subcommand("add", "Register a folder as a collection (prints its id)");
    addCmd->add_option("PATH", addPath, "The folder")->required();
    addCmd->add_option("--name", addName, "Display name (default: the folder's name)");
    addCmd->add_option("--mode", addMode,
                       "quillbook, compatible or readOnly (default: compatible when notes there carry no Quillbook "
                       "identity, else quillbook)");
    addCmd->add_flag("--accept-risk", acceptRisk, "Add the folder even when the folder check warns against it");
    addCmd->callback([] { add(addPath, addName, addMode, acceptRisk); });

    static std::string modeID, modeName;
    static bool modeYes = false;
    auto* modeCmd = cmd->add_subcommand("mode", "Change how Quillbook may treat a collection's files");
    modeCmd->add_option("ID", modeID, "Collection id")->required();
    modeCmd->add_option("MODE", modeName, "quillbook (notes get front matter), compatible or readOnly")->required();
    modeCmd->add_flag("--yes", modeYes, "Switch to quillbook even though files will get front matter");
    modeCmd->callback([] { setMode(modeID, modeName, modeYes); });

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

}  // namespace QBCmdCollections

// quillbook conflicts [list] | show ID | resolve ID --take mine|theirs|merge: the conflicting
// copies sync tools left beside the notes of a collection (QBConflictCopies), listed, compared
// with their note and resolved. A copy's ID is eight hex digits derived from its path in the
// collection; its path or (when unique) its file name work as well.
#include "Quillbook/QBCommand.hpp"

#include "QBCore/index/conflicts/QBConflictCopies.hpp"
#include "QBCore/platform/QBISO8601.hpp"
#include "Quillbook/QBCollectionFolder.hpp"
#include "Quillbook/QBDiffPrinter.hpp"

#include <iostream>

namespace QBCmdConflicts {

namespace fs = std::filesystem;

namespace {

using nlohmann::json;

std::string inCollection(const fs::path& root, const fs::path& path) {
    return path.lexically_normal().lexically_relative(root.lexically_normal()).generic_string();
}

fs::path collectionRoot(const std::optional<fs::path>& path) { return fs::path(resolveCollection(path).path); }

// The fields of a pending conflict that a listing can give without reading the files.
json copyJSON(const fs::path& root, const QBConflictCopies::Copy& copy) {
    json j = {{"id", copy.id},
              {"noteTitle", copy.note.stem().string()},
              {"fileURL", inCollection(root, copy.note)},
              {"theirURL", inCollection(root, copy.location)}};
    if (copy.deviceName) j["theirDevice"] = *copy.deviceName;
    if (copy.modificationDate) j["theirModDate"] = QBISO8601::format(*copy.modificationDate);
    return j;
}

void list(const std::optional<fs::path>& path, bool asJSON) {
    const fs::path root = collectionRoot(path);
    const auto notes = QBConflictCopies::list(root);
    if (asJSON) {
        json out = json::array();
        for (const auto& note : notes)
            for (const auto& copy : note.versions) out.push_back(copyJSON(root, copy));
        QBCLI::printJSON(out);
        return;
    }
    if (notes.empty()) {
        std::cout << "No conflicts.\n";
        return;
    }
    for (const auto& note : notes) {
        std::cout << inCollection(root, note.note) << "\n";
        for (const auto& copy : note.versions) {
            std::cout << "  " << copy.id << "  " << copy.location.filename().string();
            if (copy.deviceName) std::cout << "  device " << *copy.deviceName;
            if (copy.modificationDate) std::cout << "  modified " << QBISO8601::format(*copy.modificationDate);
            std::cout << "\n";
        }
    }
}

void show(const std::optional<fs::path>& path, const std::string& id, bool asJSON) {
    const fs::path root = collectionRoot(path);
    const auto copy = QBConflictCopies::find(root, id);
    const auto comparison = QBConflictCopies::compare(root, copy);
    const auto& c = comparison.conflict;
    if (asJSON) {
        json j = copyJSON(root, copy);
        j["diffLines"] = QBDiffPrinter::linesJSON(c.diffLines);
        j["diffSummary"] = QBDiffPrinter::summaryJSON(c.diffSummary);
        json properties = json::array();
        for (const auto& change : c.propertyChanges) properties.push_back(QBDiffPrinter::propertyChangeJSON(change));
        j["propertyChanges"] = std::move(properties);
        j["propertySummary"] = QBDiffPrinter::propertySummaryJSON(c.propertySummary);
        j["conflictCount"] = comparison.mergeConflicts;
        QBCLI::printJSON(j);
        return;
    }
    if (c.diffSummary.identical) std::cout << "The texts are the same.\n";
    else QBDiffPrinter::printUnified(std::cout, {c.diffLines, c.diffSummary}, inCollection(root, copy.note), inCollection(root, copy.location));
    if (!c.propertySummary.identical) {
        std::cout << "Properties:\n";
        QBDiffPrinter::printPropertyChanges(std::cout, c.propertyChanges);
    }
    if (comparison.mergeConflicts > 0)
        std::cout << "A merge has " << comparison.mergeConflicts << " conflicting region"
                  << (comparison.mergeConflicts == 1 ? "" : "s") << ".\n";
}

void resolve(const std::optional<fs::path>& path, const std::string& id, const std::string& take,
             const std::optional<std::string>& conflictTake) {
    const QBCollectionRecord record = resolveCollection(path);
    if (record.mode == QBCollectionMode::readOnly)
        throw QBCommandError("“" + record.name + "” is a read-only collection: its notes are never written");
    const fs::path root(record.path);
    const auto copy = QBConflictCopies::find(root, id);
    const auto how = take == "theirs"  ? QBConflictCopies::Take::theirs
                     : take == "merge" ? QBConflictCopies::Take::merge
                                       : QBConflictCopies::Take::mine;
    if (conflictTake && how != QBConflictCopies::Take::merge)
        throw QBCommandError("--conflict-take only goes with --take merge");
    const auto result = QBConflictCopies::resolve(root, copy, how, conflictTake);
    std::cout << inCollection(root, copy.note) << (result.noteChanged ? " updated" : " kept as it was") << "; "
              << copy.location.filename().string() << " moved to " << inCollection(root, result.trashedCopy) << "\n";
}

}  // namespace

static QBCommandRegistration registration(375, [](CLI::App& app) {
    struct Options {
        std::optional<fs::path> path;
        bool json = false;
        std::string id, take;
        std::optional<std::string> conflictTake;
    };
    auto options = std::make_shared<Options>();
    auto* cmd = app.add_subcommand(
        "conflicts",
        "List, compare and resolve the conflicting copies sync tools left beside notes (Syncthing, Dropbox, "
        "Nextcloud). A copy's ID (eight hex digits from its path, shown by list) or its file name names it");
    cmd->require_subcommand(0, 1);
    auto addPath = [&](CLI::App* c) {
        c->add_option("--path", options->path, "A registered collection's folder (default: the active collection)");
    };
    addPath(cmd);
    cmd->add_flag("--json", options->json, "Print JSON");

    auto* listCmd = cmd->add_subcommand("list", "Every note with conflicting copies, each copy with its ID, device and date");
    addPath(listCmd);
    listCmd->add_flag("--json", options->json, "Print JSON");
    listCmd->callback([options] { list(options->path, options->json); });

    auto* showCmd = cmd->add_subcommand("show", "The line and property differences between a note and one copy");
    showCmd->add_option("ID", options->id, "The copy (ID, path or file name)")->required();
    addPath(showCmd);
    showCmd->add_flag("--json", options->json, "Print JSON");
    showCmd->callback([options] { show(options->path, options->id, options->json); });

    auto* resolveCmd = cmd->add_subcommand(
        "resolve", "Keep the note (mine), take the copy (theirs) or merge the two; the copy then goes to .trash");
    resolveCmd->add_option("ID", options->id, "The copy (ID, path or file name)")->required();
    resolveCmd->add_option("--take", options->take, "mine keeps the note as it is, theirs replaces it with the copy, merge joins the two line by line")
        ->required()
        ->check(CLI::IsMember({"mine", "theirs", "merge"}));
    resolveCmd->add_option("--conflict-take", options->conflictTake,
                           "With --take merge: settle every conflicting line with mine, theirs or both")
        ->check(CLI::IsMember({"mine", "theirs", "both"}));
    addPath(resolveCmd);
    resolveCmd->callback([options] { resolve(options->path, options->id, options->take, options->conflictTake); });

    cmd->callback([cmd, options] {
        if (cmd->get_subcommands().empty()) list(options->path, options->json);
    });
});

}  // namespace QBCmdConflicts

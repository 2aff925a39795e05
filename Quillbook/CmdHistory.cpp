// quillbook history NOTE | show NOTE VERSION | diff NOTE VERSION [VERSION2] | restore NOTE VERSION:
// the earlier texts of a note kept in the collection's local history (QBNoteHistory). A version
// is "@N" (the N-th newest) or a prefix of its id; NOTE is a note file, or a note's title or id
// in the collection — a note no longer in the index is still found by the title or id its
// versions carry. Every subcommand refreshes the index first, so a change made while nothing
// watched is kept before it is listed.
#include "Quillbook/QBCollectionFolder.hpp"
#include "Quillbook/QBCommand.hpp"
#include "Quillbook/QBDiffPrinter.hpp"
#include "Quillbook/QBIndexSession.hpp"
#include "Quillbook/QBLocalHistory.hpp"
#include "Quillbook/QBNoteBody.hpp"

#include "QBCore/index/lookup/QBIndexListing.hpp"
#include "QBCore/index/sync/QBOwnNoteWrite.hpp"
#include "QBCore/notefile/QBFrontMatter.hpp"
#include "QBCore/platform/QBAtomicFile.hpp"
#include "QBCore/platform/QBDigest.hpp"
#include "QBCore/platform/QBISO8601.hpp"

#include <iostream>

namespace QBCmdHistory {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using OptionalPath = std::optional<fs::path>;

struct Request {
    OptionalPath path;
    std::string note, version, version2;
    bool json = false;
};

// The note a command names, with its history; `file` is none for a note that has no file now.
struct Target {
    std::unique_ptr<QBIndexSession> session;
    std::shared_ptr<QBNoteHistory> history;
    QBUUID noteID;
    std::string title;
    std::optional<fs::path> file;
};

Target target(const Request& r) {
    Target t;
    std::error_code ec;
    OptionalPath path = r.path;
    if (!path && fs::is_regular_file(r.note, ec))
        if (auto folder = collectionFolderOf(r.note)) path = folder;
    t.session = std::make_unique<QBIndexSession>(path);
    t.session->refresh();
    t.history = QBCommandRefusing([&] { return QBHistoryOf(t.session->record()); });
    std::optional<QBNote> row;
    if (fs::is_regular_file(r.note, ec)) {
        const std::string wanted = fs::weakly_canonical(fs::absolute(r.note), ec).string();
        for (auto& n : t.session->context().allNotes())
            if (n.fileURL && fs::weakly_canonical(*n.fileURL, ec).string() == wanted) row = n;
        if (!row) throw QBCommandError(r.note + " is not a note of the collection at " + t.session->record().path);
    } else {
        try {
            row = QBIndexListing::findNote(t.session->context(), r.note);
        } catch (const std::exception& e) {
            // Gone from the collection (deleted, renamed away): its versions still know it.
            auto id = QBUUID::parse(r.note);
            if (!id || t.history->versions(*id).empty()) id = t.history->noteTitled(r.note);
            if (!id) throw QBCommandError(e.what());
            t.noteID = *id;
            t.title = r.note;
            return t;
        }
    }
    t.noteID = row->id;
    t.title = row->title;
    if (row->fileURL) t.file = fs::path(*row->fileURL);
    return t;
}

std::string shortID(const QBUUID& id) { return id.string().substr(0, 8); }

json versionJSON(const QBNoteHistory::Version& v) {
    return {{"id", v.version.id.string()},
            {"noteID", v.noteID.string()},
            {"title", v.version.title},
            {"dateCreated", QBISO8601::format(v.version.dateCreated)},
            {"lineCount", v.version.lineCount},
            {"source", QBNoteHistory::name(v.source)},
            {"linesAdded", v.linesAdded},
            {"linesRemoved", v.linesRemoved}};
}

QBNoteHistory::Version found(Target& t, const std::string& spec) {
    return QBCommandRefusing([&] { return t.history->find(t.noteID, spec); });
}

std::string currentBody(const Target& t) {
    if (!t.file) throw QBCommandError("“" + t.title + "” has no file now; compare two versions instead");
    return noteBodyOf(QBCommandRefusing([&] { return QBAtomicFile::read(*t.file); }));
}

void list(const Request& r) {
    Target t = target(r);
    const auto versions = t.history->versions(t.noteID);
    if (r.json) {
        json out = json::array();
        for (const auto& v : versions) out.push_back(versionJSON(v));
        return QBCLI::printJSON(out);
    }
    if (versions.empty()) {
        std::cout << "No earlier versions of “" << t.title << "”.\n";
        return;
    }
    int n = 0;
    for (const auto& v : versions)
        std::cout << "@" << ++n << "\t" << shortID(v.version.id) << "\t" << QBISO8601::format(v.version.dateCreated) << "\t"
                  << QBNoteHistory::name(v.source) << "\t+" << v.linesAdded << " -" << v.linesRemoved << "\t" << v.version.lineCount
                  << (v.version.lineCount == 1 ? " line" : " lines") << "\n";
}

void show(const Request& r) {
    Target t = target(r);
    const auto v = found(t, r.version);
    const std::string text = QBCommandRefusing([&] { return t.history->text(v); });
    if (!r.json) {
        std::cout << text;
        return;
    }
    json j = versionJSON(v);
    j["noteText"] = text;
    json tasks = json::array();
    for (const auto& task : v.taskVersions) {
        json tj = {{"id", task.id.string()}, {"text", task.text}, {"isComplete", task.isComplete}, {"priority", task.priority}};
        if (task.dateDue) tj["dateDue"] = QBISO8601::format(*task.dateDue);
        tasks.push_back(std::move(tj));
    }
    j["taskVersions"] = std::move(tasks);
    QBCLI::printJSON(j);
}

void diff(const Request& r) {
    Target t = target(r);
    const auto v = found(t, r.version);
    const std::string older = QBCommandRefusing([&] { return t.history->text(v); });
    std::string newer, newerName;
    if (r.version2.empty()) {
        newer = currentBody(t);
        newerName = "current";
    } else {
        const auto v2 = found(t, r.version2);
        newer = QBCommandRefusing([&] { return t.history->text(v2); });
        newerName = shortID(v2.version.id);
    }
    const auto result = QBLineDiff::diffLines(older, newer);
    if (r.json) {
        QBCLI::printJSON({{"diffLines", QBDiffPrinter::linesJSON(result.lines)}, {"diffSummary", QBDiffPrinter::summaryJSON(result.summary)}});
        return;
    }
    if (result.summary.identical) std::cout << "The texts are the same.\n";
    else QBDiffPrinter::printUnified(std::cout, result, shortID(v.version.id), newerName);
}

void restore(const Request& r) {
    Target t = target(r);
    if (t.session->record().mode == QBCollectionMode::readOnly)
        throw QBCommandError("“" + t.session->record().name + "” is a read-only collection: its notes are never written");
    if (!t.file) throw QBCommandError("“" + t.title + "” has no file now to restore into");
    const auto v = found(t, r.version);
    const std::string text = QBCommandRefusing([&] { return t.history->text(v); });
    const std::string bytes = QBCommandRefusing([&] { return QBAtomicFile::read(*t.file); });
    const auto parsed = QBCommandRefusing([&] { return QBFrontMatter::parse(bytes); });
    if (parsed.body == text) {
        std::cout << t.file->filename().string() << " already holds that text.\n";
        return;
    }
    // The text about to be replaced is a version too, so a restore is itself undone the same way.
    QBCommandRefusing([&] {
        t.history->keep({{t.noteID, t.title, parsed.body, {}, QBNoteHistory::Source::own, false}});
    });
    QBCommandRefusing([&] {
        return QBOwnNoteWrite::write(*t.file, parsed.frontMatter, text, QBNoteWriteMode::update(QBDigest::content(bytes)),
                                     projectTermsOf(*t.file)->metadataKeywords);
    });
    std::cout << t.file->filename().string() << " restored to " << shortID(v.version.id) << " of "
              << QBISO8601::format(v.version.dateCreated) << "\n";
}

QBCommandRegistration registration(376, [](CLI::App& app) {
    auto r = std::make_shared<Request>();
    auto* cmd = app.add_subcommand(
        "history",
        "The earlier texts of a note kept in this machine's local history: what outside changes (sync tools, other "
        "editors, git) replaced, and own saves at most every five minutes. VERSION is @N (the N-th newest) or a prefix "
        "of a version's id");
    cmd->require_subcommand(0, 1);
    auto addCommon = [r](CLI::App* c) {
        c->add_option("--path", r->path, "A registered collection's folder (default: the active collection)")->type_name("DIR");
    };
    addCommon(cmd);
    cmd->add_option("NOTE", r->note, "A note file, or a note's title or id in the collection");
    cmd->add_flag("--json", r->json, "Print JSON");

    auto* showCmd = cmd->add_subcommand("show", "Print the text of one version");
    showCmd->add_option("NOTE", r->note, "A note file, or a note's title or id")->required();
    showCmd->add_option("VERSION", r->version, "@N or an id prefix")->required();
    showCmd->add_flag("--json", r->json, "Print JSON: the version's fields with noteText and taskVersions");
    addCommon(showCmd);
    showCmd->callback([r] { show(*r); });

    auto* diffCmd = cmd->add_subcommand("diff", "Compare a version with the note as it is now, or with a second version");
    diffCmd->add_option("NOTE", r->note, "A note file, or a note's title or id")->required();
    diffCmd->add_option("VERSION", r->version, "@N or an id prefix: the older side")->required();
    diffCmd->add_option("VERSION2", r->version2, "@N or an id prefix: the newer side (default: the note now)");
    diffCmd->add_flag("--json", r->json, "Print JSON");
    addCommon(diffCmd);
    diffCmd->callback([r] { diff(*r); });

    auto* restoreCmd =
        cmd->add_subcommand("restore", "Put a version's text back into the note; the text it replaces is kept as a version first");
    restoreCmd->add_option("NOTE", r->note, "A note file, or a note's title or id")->required();
    restoreCmd->add_option("VERSION", r->version, "@N or an id prefix")->required();
    addCommon(restoreCmd);
    restoreCmd->callback([r] { restore(*r); });

    cmd->callback([cmd, r] {
        if (!cmd->get_subcommands().empty()) return;
        if (r->note.empty()) throw QBCommandError("history: name a note (a file, title or id)");
        list(*r);
    });
});

}  // namespace

}  // namespace QBCmdHistory

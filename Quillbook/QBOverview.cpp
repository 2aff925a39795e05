#include "Quillbook/QBOverview.hpp"

#include "QBCore/index/registry/QBCollectionStore.hpp"
#include "QBCore/index/indexing/QBForeignIdentities.hpp"
#include "QBCore/platform/QBDateFormat.hpp"
#include "QBCore/platform/QBDefaults.hpp"
#include "Quillbook/QBIndexRows.hpp"
#include "Quillbook/QBIndexSession.hpp"
#include "Quillbook/QBWelcomeNotes.hpp"

#include <algorithm>
#include <set>
#include <sstream>

namespace {
std::string counted(std::int64_t n, const char* noun) {
    return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

// Set once the first run has offered the default collection its welcome notes.
constexpr const char* kWelcomeNotesSeeded = "qbWelcomeNotesSeeded";

// Only where adoption would otherwise happen: in the other modes every note without our front
// matter is indexed by path, and that is the mode's rule, not something to explain.
std::int64_t keptForeignIdentities(QBIndexSession& session) {
    if (session.record().mode != QBCollectionMode::quillbook) return 0;
    return QBForeignIdentities::countIndexedByPath(session.engine().cachedReferences(), session.engine().containerURL());
}
}  // namespace

QBOverview::Summary QBOverview::summarize(QBIndexContext& context, QBInstant now, const std::string& zoneID,
                                          std::int64_t recentCount) {
    Summary s;
    for (const auto& note : context.allNotes()) {
        if (note.isTrashed) continue;
        ++s.notes;
        s.tasks += static_cast<std::int64_t>(context.tasksForNote(note.rowID).size());
        for (auto& link : context.linksFromNote(note.rowID)) {
            ++s.links;
            if (!link.targetNoteID) s.unresolvedLinks.push_back({std::move(link), note.id, note.title});
        }
    }
    std::stable_sort(s.unresolvedLinks.begin(), s.unresolvedLinks.end(), [](const auto& a, const auto& b) {
        if (a.sourceNoteTitle != b.sourceNoteTitle) return a.sourceNoteTitle < b.sourceNoteTitle;
        return a.link.sourceParagraphIndex < b.link.sourceParagraphIndex;
    });
    s.tags = static_cast<std::int64_t>(QBIndexListing::tags(context).size());

    using Filter = QBIndexListing::TaskFilter;
    s.overdue = QBIndexListing::tasks(context, {.filter = Filter::overdue}, now, zoneID);
    std::set<QBUUID> overdue;
    for (const auto& r : s.overdue) overdue.insert(r.task.id);
    for (auto& r : QBIndexListing::tasks(context, {.filter = Filter::today}, now, zoneID))
        if (!overdue.contains(r.task.id)) s.dueToday.push_back(std::move(r));

    s.recentNotes = QBIndexListing::notes(context, {.sort = QBIndexListing::NoteSort::modified, .limit = recentCount});
    return s;
}

QBOverview::Startup QBOverview::start(bool progressBar) {
    Startup out;
    auto& collections = QBCollectionStore::shared();
    collections.load();
    const QBCollectionRecord defaultCollection = collections.ensureDefaultCollection();
    if (!QBDefaults::boolValue(kWelcomeNotesSeeded)) {
        out.welcomeNotes = QBWelcomeNotes::seedIfEmpty(defaultCollection.path);
        out.welcomed = defaultCollection;
        QBDefaults::set(kWelcomeNotesSeeded, true);
    }

    QBIndexSession session;
    const auto report = session.launch({.progress = progressBar});
    out.collection = session.record();
    out.kind = report.kind;
    out.filesRead = session.contentReads();
    out.keptForeignIdentities = keptForeignIdentities(session);
    out.summary = summarize(session.context());
    out.foreignFiles = QBForeignFiles::find(out.collection.path);
    return out;
}

nlohmann::json QBOverview::json(const Startup& startup) {
    using nlohmann::json;
    const Summary& s = startup.summary;
    json out = {{"collection", startup.collection.path},
                {"collectionName", startup.collection.name},
                {"kind", QBIndexSession::kindName(startup.kind)},
                {"filesRead", startup.filesRead},
                {"keptForeignIdentities", startup.keptForeignIdentities},
                {"welcomeNotes", startup.welcomeNotes},
                {"notes", s.notes},
                {"tasks", s.tasks},
                {"tags", s.tags},
                {"links", s.links},
                {"overdue", json::array()},
                {"dueToday", json::array()},
                {"recentNotes", json::array()},
                {"unresolvedLinks", json::array()}};
    for (const auto& r : s.overdue) out["overdue"].push_back(QBIndexRows::taskJSON(r));
    for (const auto& r : s.dueToday) out["dueToday"].push_back(QBIndexRows::taskJSON(r));
    for (const auto& n : s.recentNotes) out["recentNotes"].push_back(QBIndexRows::noteJSON(n));
    for (const auto& r : s.unresolvedLinks) {
        json j = QBIndexRows::linkJSON(r.link, r.sourceNoteID);
        j["noteTitle"] = r.sourceNoteTitle;
        out["unresolvedLinks"].push_back(j);
    }
    if (!startup.foreignFiles.empty())
        out["foreignFiles"] = {{"textFiles", startup.foreignFiles.textFiles}, {"otherFiles", startup.foreignFiles.otherFiles}};
    return out;
}

std::string QBOverview::text(const Startup& startup, const std::string& zoneID) {
    const Summary& s = startup.summary;
    std::ostringstream out;
    out << startup.collection.name << " — " << startup.collection.path << "\n";
    if (startup.welcomeNotes > 0) {
        // The welcome notes only ever go to the default collection, which need not be this one.
        if (startup.welcomed.id == startup.collection.id)
            out << "New collection: added " << counted(startup.welcomeNotes, "welcome note") << ".\n";
        else
            out << "Added " << counted(startup.welcomeNotes, "welcome note") << " to the new default collection “"
                << startup.welcomed.name << "” (" << startup.welcomed.path << ").\n";
    }
    out << counted(s.notes, "note") << ", " << counted(s.tasks, "task") << ", " << counted(s.tags, "tag") << ", "
        << counted(s.links, "link") << " (" << QBIndexSession::kindName(startup.kind) << ", "
        << counted(startup.filesRead, "file") << " read)\n";
    if (startup.keptForeignIdentities > 0)
        out << counted(startup.keptForeignIdentities, "note")
            << (startup.keptForeignIdentities == 1 ? " keeps another tool's id or created date and is indexed by path.\n"
                                                   : " keep another tool's id or created date and are indexed by path.\n");

    // A section shows its first rows and counts the rest: a collection brought from another tool
    // can have thousands of links that lead nowhere, and the summary must stay a summary.
    const auto section = [&](const char* title, const auto& rows, const auto& line) {
        out << "\n" << title;
        if (rows.empty()) out << ": none";
        out << "\n";
        std::size_t shown = 0;
        for (const auto& row : rows) {
            if (shown++ == kRowsPerSection) break;
            out << "  " << line(row) << "\n";
        }
        if (rows.size() > kRowsPerSection)
            out << "  … and " << (rows.size() - kRowsPerSection) << " more (quillbook overview --json lists them all)\n";
    };
    const auto task = [&](const QBIndexListing::TaskRow& r) { return QBIndexRows::taskLine(r, zoneID); };
    section("Overdue", s.overdue, task);
    section("Due today", s.dueToday, task);
    section("Recently modified", s.recentNotes, [&](const QBNote& n) {
        return QBDateFormat::format(n.modifiedDate, "yyyy-MM-dd HH:mm", zoneID) + "  " + n.title;
    });
    section("Unresolved links", s.unresolvedLinks, [](const QBIndexListing::LinkRow& r) {
        return r.sourceNoteTitle + " → [[" + r.link.targetNoteReference + "]]";
    });
    if (!startup.foreignFiles.empty()) {
        out << "\n" << QBForeignFiles::kTitle << "\n" << startup.foreignFiles.alertMessage() << "\n";
        out << "(quillbook foreign import: the text files become notes; quillbook foreign ignore: stop showing these)\n";
    }
    return out.str();
}

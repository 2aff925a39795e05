// quillbook notes | search | tags | tasks | backlinks | links — the lists of the active
// collection's index. Each command brings the index up to date, runs one query of it
// (QBIndexListing) and prints.
#include "Quillbook/QBCommand.hpp"

#include "QBCore/index/lookup/QBBacklinkSnippet.hpp"
#include "QBCore/index/lookup/QBIndexListing.hpp"
#include "Quillbook/QBIndexRows.hpp"
#include "Quillbook/QBIndexSession.hpp"

#include <iostream>

namespace QBCmdLinks {

namespace {

using nlohmann::json;

// The active collection's index, brought up to date first (a quiet warm launch; cold when the
// index is empty or must be rebuilt), so a listing never shows data older than the files.
std::unique_ptr<QBIndexSession> activeIndex() {
    auto session = std::make_unique<QBIndexSession>();
    session->refresh();
    return session;
}

using QBIndexRows::linkJSON;
using QBIndexRows::noteJSON;

// MARK: Commands

void notes(const QBIndexListing::NotesQuery& query, bool asJSON) {
    auto rows = QBIndexListing::notes(activeIndex()->context(), query);
    if (asJSON) {
        json out = json::array();
        for (const auto& n : rows) out.push_back(noteJSON(n));
        return QBCLI::printJSON(out);
    }
    for (const auto& n : rows) std::cout << n.id.string() << "  " << n.title << "\n";
}

void search(const std::string& text, int limit, bool asJSON) {
    auto hits = QBIndexListing::search(activeIndex()->context(), text, limit);
    if (asJSON) {
        json out = json::array();
        for (const auto& h : hits) out.push_back({{"id", h.id.string()}, {"title", h.title}, {"rank", h.rank}});
        return QBCLI::printJSON(out);
    }
    for (const auto& h : hits) std::cout << h.id.string() << "  " << h.title << "\n";
}

void tags(bool tree, bool asJSON) {
    auto index = activeIndex();
    auto& context = index->context();
    if (tree) {
        auto counts = QBIndexListing::tagTree(context);
        if (asJSON) return QBCLI::printJSON(json(counts));
        for (const auto& [path, count] : counts) {
            auto depth = std::count(path.begin(), path.end(), '/');
            auto slash = path.rfind('/');
            std::cout << std::string(static_cast<std::size_t>(depth) * 2, ' ')
                      << (slash == std::string::npos ? path : path.substr(slash + 1)) << "  " << count << "\n";
        }
        return;
    }
    auto rows = QBIndexListing::tags(context);
    if (asJSON) {
        json out = json::array();
        for (const auto& r : rows) out.push_back(QBIndexRows::tagJSON(r));
        return QBCLI::printJSON(out);
    }
    for (const auto& r : rows) std::cout << "#" << r.tag.text << "  " << r.noteCount << "\n";
}

void tasks(const QBIndexListing::TasksQuery& query, bool asJSON) {
    auto rows = QBIndexListing::tasks(activeIndex()->context(), query);
    if (asJSON) {
        json out = json::array();
        for (const auto& r : rows) out.push_back(QBIndexRows::taskJSON(r));
        return QBCLI::printJSON(out);
    }
    const std::string zone = QBClock::current()->timeZoneID();
    for (const auto& r : rows) std::cout << QBIndexRows::taskLine(r, zone) << "\n";
}

QBNote namedNote(QBIndexContext& context, const std::string& note) {
    try {
        return QBIndexListing::findNote(context, note);
    } catch (const QBListingError& e) {
        throw QBCommandError(e.what());
    }
}

// JSON carries the whole line; text shows the part around the link (the whole line with
// `full`), the link in bold reverse video when a person is reading.
void backlinks(const std::string& noteName, bool full, bool asJSON) {
    auto index = activeIndex();
    auto& context = index->context();
    auto rows = QBIndexListing::backlinks(context, namedNote(context, noteName));
    if (asJSON) {
        json out = json::array();
        for (const auto& r : rows) {
            json j = linkJSON(r.link, r.sourceNoteID);
            j["noteTitle"] = r.sourceNoteTitle;
            out.push_back(j);
        }
        return QBCLI::printJSON(out);
    }
    const bool terminal = QBCLI::stdoutIsTerminal();
    for (const auto& r : rows) {
        const auto snippet = QBBacklinkSnippet::make(r.link.sourceParagraph, r.link.targetNoteReference,
                                                     full ? QBBacklinkSnippet::kWholeLine : QBBacklinkSnippet::kWidth);
        std::cout << r.sourceNoteTitle << ":" << r.link.sourceParagraphIndex + 1 << ": "
                  << (terminal ? QBBacklinkSnippet::highlighted(snippet, "\x1b[1;7m", "\x1b[0m") : snippet.text) << "\n";
    }
}

void links(const std::string& noteName, bool unresolvedOnly, bool asJSON) {
    auto index = activeIndex();
    auto& context = index->context();
    QBNote note = namedNote(context, noteName);
    auto rows = QBIndexListing::links(context, note, unresolvedOnly);
    if (asJSON) {
        json out = json::array();
        for (const auto& l : rows) out.push_back(linkJSON(l, note.id));
        return QBCLI::printJSON(out);
    }
    for (const auto& l : rows) {
        std::cout << l.sourceParagraphIndex + 1 << ": [[" << l.targetNoteReference << "]]  ";
        if (!l.targetNoteID) {
            std::cout << "(unresolved)\n";
            continue;
        }
        auto target = context.firstNote(*l.targetNoteID);
        std::cout << "→ " << (target ? target->title : l.targetNoteID->string()) << "\n";
    }
}

}  // namespace

static QBCommandRegistration reg(200, [](CLI::App& app) {
    static QBIndexListing::NotesQuery notesQuery;
    static std::string tag, sort = "modified";
    static std::int64_t limit = -1;
    static bool notesJSON = false;
    auto* notesCmd = app.add_subcommand("notes", "List the notes of the active collection");
    notesCmd->add_option("--tag", tag, "Only notes with this tag or a tag below it");
    notesCmd->add_option("--sort", sort, "modified (newest first), title or created (newest first)")
        ->check(CLI::IsMember({"modified", "title", "created"}));
    notesCmd->add_option("--limit", limit, "At most this many notes")->check(CLI::NonNegativeNumber);
    notesCmd->add_flag("--json", notesJSON, "Print JSON");
    notesCmd->callback([] {
        if (!tag.empty()) notesQuery.tag = tag;
        notesQuery.sort = sort == "title"     ? QBIndexListing::NoteSort::title
                          : sort == "created" ? QBIndexListing::NoteSort::created
                                              : QBIndexListing::NoteSort::modified;
        if (limit >= 0) notesQuery.limit = limit;
        notes(notesQuery, notesJSON);
    });

    static std::string searchText;
    static int searchLimit = 50;
    static bool searchJSON = false;
    auto* searchCmd = app.add_subcommand("search", "Search titles and text of the active collection, best match first");
    searchCmd->add_option("TEXT", searchText, "Words to find (the last also as a prefix)")->required();
    searchCmd->add_option("--limit", searchLimit, "At most this many notes")->check(CLI::PositiveNumber);
    searchCmd->add_flag("--json", searchJSON, "Print JSON");
    searchCmd->callback([] { search(searchText, searchLimit, searchJSON); });

    static bool tree = false, tagsJSON = false;
    auto* tagsCmd = app.add_subcommand("tags", "List tags with their note counts");
    tagsCmd->add_flag("--tree", tree, "Count every level of nested tags");
    tagsCmd->add_flag("--json", tagsJSON, "Print JSON");
    tagsCmd->callback([] { tags(tree, tagsJSON); });

    static QBIndexListing::TasksQuery tasksQuery;
    static bool open = false, done = false, overdue = false, today = false, week = false, tasksJSON = false;
    static std::string project, taskContext;
    auto* tasksCmd = app.add_subcommand("tasks", "List task lines of the active collection, soonest due first");
    auto* group = tasksCmd->add_option_group("filter", "Which tasks");
    group->add_flag("--open", open, "Open and in-progress tasks");
    group->add_flag("--done", done, "Done and cancelled tasks");
    group->add_flag("--overdue", overdue, "Open tasks past 17:00 on their due day");
    group->add_flag("--today", today, "Open tasks due today");
    group->add_flag("--week", week, "Open tasks due today or in the next six days");
    group->require_option(0, 1);
    tasksCmd->add_option("--project", project, "Only tasks of this project");
    tasksCmd->add_option("--context", taskContext, "Only tasks with this context");
    tasksCmd->add_flag("--json", tasksJSON, "Print JSON");
    tasksCmd->callback([] {
        using F = QBIndexListing::TaskFilter;
        tasksQuery.filter = open ? F::open : done ? F::done : overdue ? F::overdue : today ? F::today : week ? F::week : F::all;
        if (!project.empty()) tasksQuery.project = project;
        if (!taskContext.empty()) tasksQuery.context = taskContext;
        tasks(tasksQuery, tasksJSON);
    });

    static std::string backlinksNote;
    static bool backlinksJSON = false, backlinksFull = false;
    auto* backlinksCmd = app.add_subcommand(
        "backlinks", "List the links that lead to a note, each with about 100 characters of its line around it");
    backlinksCmd->add_option("NOTE", backlinksNote, "The note's title or id")->required();
    backlinksCmd->add_flag("--full", backlinksFull, "Print each linking line whole");
    backlinksCmd->add_flag("--json", backlinksJSON, "Print JSON (always with the whole line)");
    backlinksCmd->callback([] { backlinks(backlinksNote, backlinksFull, backlinksJSON); });

    static std::string linksNote;
    static bool unresolved = false, linksJSON = false;
    auto* linksCmd = app.add_subcommand("links", "List the links written in a note");
    linksCmd->add_option("NOTE", linksNote, "The note's title or id")->required();
    linksCmd->add_flag("--unresolved", unresolved, "Only links that lead to no note");
    linksCmd->add_flag("--json", linksJSON, "Print JSON");
    linksCmd->callback([] { links(linksNote, unresolved, linksJSON); });
});

}  // namespace QBCmdLinks

// The app's reads and its note and task writes. Every function runs on the main queue with the
// main index context; field names are those `--json` prints for the same rows.
#include "QBCore/index/lookup/QBBacklinkSnippet.hpp"
#include "QBCore/index/lookup/QBIndexListing.hpp"
#include "QBCore/index/lookup/QBTitleResolution.hpp"
#include "QBCore/index/indexing/QBNoteRowSync.hpp"
#include "QBCore/index/sync/QBSyncFileReader.hpp"
#include "QBCore/platform/QBAtomicFile.hpp"
#include "QBCore/platform/QBCollectionFolders.hpp"
#include "QBCore/platform/QBFileMove.hpp"
#include "QBCore/platform/QBUnicode.hpp"
#include "QBCore/projects/QBProjectTerms.hpp"
#include "QBCore/publish/QBHTMLEscape.hpp"
#include "QBCore/tasks/QBTaskFileSurgeon.hpp"
#include "QBCore/templates/QBNewNote.hpp"
#include "Quillbook/QBAppState.hpp"
#include "Quillbook/QBIndexRows.hpp"
#include "Quillbook/QBIndexSession.hpp"
#include "Quillbook/QBOverview.hpp"

#include <algorithm>
#include <set>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

std::string relativePath(const fs::path& root, const std::string& file) {
    return fs::path(file).lexically_normal().lexically_relative(root.lexically_normal()).generic_string();
}

bool inside(const fs::path& root, const fs::path& file) {
    const fs::path relative = file.lexically_normal().lexically_relative(root.lexically_normal());
    return !relative.empty() && *relative.begin() != ".." && relative.is_relative();
}

json appNoteJSON(const fs::path& root, const QBNote& note) {
    json j = QBIndexRows::noteJSON(note);
    if (note.fileURL) j["path"] = relativePath(root, *note.fileURL);
    return j;
}

// Words of a search as the full-text query reads them, for marking hits in the snippet.
std::vector<std::string> searchWords(std::string_view query) {
    std::vector<std::string> words;
    std::string word;
    for (char c : query) {
        const bool part = static_cast<unsigned char>(c) >= 0x80 || std::isalnum(static_cast<unsigned char>(c)) || c == '_';
        if (part) word += c;
        else if (!word.empty()) words.push_back(std::exchange(word, {}));
    }
    if (!word.empty()) words.push_back(word);
    for (auto& w : words) w = QBUnicode::asciiLower(w);
    return words;
}

// About `width` bytes of the note around its first hit, HTML-escaped, each hit in <mark>.
std::string searchSnippet(const std::string& text, const std::vector<std::string>& words, std::size_t width = 160) {
    const std::string lower = QBUnicode::asciiLower(text);
    std::size_t first = std::string::npos;
    for (const auto& w : words) first = std::min(first, lower.find(w));
    std::size_t from = first == std::string::npos || first < width / 3 ? 0 : first - width / 3;
    std::size_t to = std::min(text.size(), from + width);
    // Whole UTF-8 characters only.
    while (from > 0 && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80) --from;
    while (to < text.size() && (static_cast<unsigned char>(text[to]) & 0xC0) == 0x80) ++to;
    std::string out = from > 0 ? "…" : "";
    std::size_t at = from;
    while (at < to) {
        std::size_t hit = std::string::npos, length = 0;
        for (const auto& w : words) {
            const std::size_t h = lower.find(w, at);
            if (h < hit && h + w.size() <= to) hit = h, length = w.size();
        }
        if (hit == std::string::npos || length == 0) break;
        out += QBHTMLEscape::text(std::string_view(text).substr(at, hit - at));
        out += "<mark>" + QBHTMLEscape::text(std::string_view(text).substr(hit, length)) + "</mark>";
        at = hit + length;
    }
    out += QBHTMLEscape::text(std::string_view(text).substr(at, to - at));
    if (to < text.size()) out += "…";
    for (char& c : out)
        if (c == '\n' || c == '\t') c = ' ';
    return out;
}

json tagTreeJSON(const std::map<std::string, std::int64_t>& counts) {
    json roots = json::array();
    json tree = json::object();  // path → node, children filled after
    for (const auto& [path, count] : counts) {
        const auto slash = path.rfind('/');
        tree[path] = {{"name", slash == std::string::npos ? path : path.substr(slash + 1)},
                      {"path", path},
                      {"count", count},
                      {"children", json::array()}};
    }
    // Deepest first, so a child is complete before it is moved into its parent.
    std::vector<std::string> paths;
    for (const auto& [path, _] : counts) paths.push_back(path);
    std::sort(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) {
        const auto da = std::count(a.begin(), a.end(), '/'), db = std::count(b.begin(), b.end(), '/');
        return da != db ? da > db : a > b;
    });
    for (const auto& path : paths) {
        const auto slash = path.rfind('/');
        const std::string parent = slash == std::string::npos ? std::string() : path.substr(0, slash);
        if (!parent.empty() && tree.contains(parent)) {
            auto& children = tree[parent]["children"];
            children.insert(children.begin(), std::move(tree[path]));
        } else {
            roots.insert(roots.begin(), std::move(tree[path]));
        }
    }
    return roots;
}

QBIndexListing::TaskFilter taskFilter(const std::optional<std::string>& name) {
    using F = QBIndexListing::TaskFilter;
    if (!name) return F::all;
    static const std::map<std::string, F> filters{
        {"all", F::all}, {"open", F::open}, {"done", F::done}, {"overdue", F::overdue}, {"today", F::today}, {"week", F::week}};
    auto it = filters.find(*name);
    if (it == filters.end()) throw QBAppError(400, "“filter” must be open, done, overdue, today or week, not “" + *name + "”.");
    return it->second;
}

json appTaskJSON(const QBIndexListing::TaskRow& row) {
    json j = QBIndexRows::taskJSON(row);
    j["noteID"] = row.noteID.string();
    return j;
}

}  // namespace

QBAppAPI::QBAppAPI(QBIndexSession& index, QBAppEvents& events) : index_(index), events_(events) {
    observations_.emplace_back("com.quillbook.noteRemotelyDeleted", [this](const QBNotification& n) {
        if (n.userInfo.contains("noteID")) events_.publish("notes", {{"added", json::array()}, {"changed", json::array()},
                                                                      {"removed", json::array({n.userInfo["noteID"]})}});
    });
    observations_.emplace_back("com.quillbook.tasksChanged", [this](const QBNotification& n) {
        if (n.userInfo.contains("noteID")) events_.publish("tasks", {{"notes", json::array({n.userInfo["noteID"]})}});
    });
}

QBAppAPI::~QBAppAPI() = default;

fs::path QBAppAPI::root() const { return fs::path(index_.record().path); }

std::vector<std::string> QBAppAPI::projectKeywords() const { return QBProjectTerms::of(root())->snapshot()->metadataKeywords; }

QBNote QBAppAPI::noteNamed(const std::string& id, bool withText) {
    const auto uuid = QBUUID::parse(id);
    if (!uuid) throw QBAppError(404, "No note has the id “" + id + "”.");
    auto note = index_.context().firstNote(*uuid, withText);
    if (!note || note->isTrashed || !note->fileURL || !inside(root(), *note->fileURL))
        throw QBAppError(404, "No note has the id “" + id + "”.");
    return *note;
}

void QBAppAPI::indexWritten(const fs::path& file, bool added) {
    auto& context = index_.context();
    const auto read = QBSyncFileReader::read(file, root());
    const auto row = context.noteAtFileURL(file.string());
    json ids = json::array();
    if (row) {
        // The rows follow the bytes we wrote; the engine's later event for them is then an echo.
        QBNoteRowSync::Result result;
        context.performWrite([&] {
            QBNote target = *row;
            QBNoteIndexing::LinkPass links(context, false);
            result = QBNoteRowSync::apply(context, target, *read.document, {root(), QBProjectTerms::of(root())->snapshot()},
                                          links, QBNow());
        });
        ids.push_back(row->id.string());
        if (result.tasksChanged) events_.publish("tasks", {{"notes", ids}});
    } else {
        // A new file, or one moved (into the trash): the consumer finds its row by id or makes one.
        const QBDocumentReference reference = QBDocumentReference::from(*read.document);
        const auto change = added ? QBSyncChange::added(reference, read.document) : QBSyncChange::modified(reference, read.document);
        index_.consumer().apply(change);
        if (const auto now = context.noteAtFileURL(file.string())) ids.push_back(now->id.string());
    }
    // A note moved into the trash has left every list the page shows.
    const bool trashed = !added && QBNoteRowSync::isInTrash(file, root());
    events_.publish("notes", {{"added", added ? ids : json::array()},
                              {"changed", added || trashed ? json::array() : ids},
                              {"removed", trashed ? ids : json::array()}});
}

// MARK: Reads

QBAppResponse QBAppAPI::overview(const QBAppRequest&) {
    QBOverview::Startup startup;
    startup.collection = index_.record();
    startup.summary = QBOverview::summarize(index_.context());
    return {200, QBOverview::json(startup)};
}

QBAppResponse QBAppAPI::notes(const QBAppRequest& r) {
    QBIndexListing::NotesQuery query;
    query.tag = QBAppQueryParam(r, "tag");
    const auto sort = QBAppQueryParam(r, "sort").value_or("modified");
    if (sort == "title") query.sort = QBIndexListing::NoteSort::title;
    else if (sort == "created") query.sort = QBIndexListing::NoteSort::created;
    else if (sort != "modified") throw QBAppError(400, "“sort” must be modified, title or created, not “" + sort + "”.");
    const auto limit = QBAppNumberParam(r, "limit", -1, 0, std::numeric_limits<std::int32_t>::max());
    const auto offset = QBAppNumberParam(r, "offset", 0, 0, std::numeric_limits<std::int32_t>::max());
    if (limit >= 0) query.limit = limit;
    const auto page = QBIndexListing::notesPage(index_.context(), query, offset);
    json out = json::array();
    const fs::path base = root();
    for (const auto& row : page.notes) out.push_back(appNoteJSON(base, row));
    return {200, json{{"notes", std::move(out)}, {"total", page.total}}};
}

QBAppResponse QBAppAPI::search(const QBAppRequest& r) {
    const auto q = QBAppQueryParam(r, "q");
    if (!q) return {200, json{{"results", json::array()}}};
    const auto limit = QBAppNumberParam(r, "limit", 50, 1, 1000);
    auto& context = index_.context();
    const auto hits = QBIndexListing::search(context, *q, static_cast<int>(limit));
    const auto words = searchWords(*q);
    const fs::path base = root();
    json out = json::array();
    for (const auto& hit : hits) {
        const auto note = context.note(hit.rowID);
        if (!note) continue;
        json j = {{"id", hit.id.string()}, {"title", hit.title}, {"snippet", searchSnippet(note->text, words)}};
        if (note->fileURL) j["path"] = relativePath(base, *note->fileURL);
        out.push_back(std::move(j));
    }
    return {200, json{{"results", std::move(out)}}};
}

json QBAppAPI::tagsJSON() {
    auto& context = index_.context();
    const std::int64_t version = context.dataVersion();
    const std::int64_t changes = context.ownChangeCount();
    if (!tagsCache_ || tagsCache_->dataVersion != version || tagsCache_->changes != changes)
        tagsCache_ = CachedTags{version, changes, tagTreeJSON(QBIndexListing::tagTree(context))};
    return tagsCache_->tags;
}

QBAppResponse QBAppAPI::tags(const QBAppRequest&) { return {200, json{{"tags", tagsJSON()}}}; }

void QBAppAPI::warmSidebar() { tagsJSON(); }

QBAppResponse QBAppAPI::tasks(const QBAppRequest& r) {
    QBIndexListing::TasksQuery query;
    query.filter = taskFilter(QBAppQueryParam(r, "filter"));
    query.project = QBAppQueryParam(r, "project");
    query.context = QBAppQueryParam(r, "context");
    json out = json::array();
    for (const auto& row : QBIndexListing::tasks(index_.context(), query)) out.push_back(appTaskJSON(row));
    return {200, json{{"tasks", std::move(out)}}};
}

QBAppResponse QBAppAPI::note(const QBAppRequest& r) {
    const QBNote note = noteNamed(r.args.at(0), false);  // the text, when asked for, comes from the file
    auto& context = index_.context();
    json backlinks = json::array();
    for (const auto& row : QBIndexListing::backlinks(context, note)) {
        if (row.sourceNoteID == note.id) continue;
        backlinks.push_back({{"id", row.sourceNoteID.string()},
                             {"title", row.sourceNoteTitle},
                             {"snippet", QBBacklinkSnippet::make(row.link.sourceParagraph, row.link.targetNoteReference).text}});
    }
    json outgoing = json::array();
    json unresolved = json::array();
    std::set<std::string> seen;
    for (const auto& link : QBIndexListing::links(context, note)) {
        if (!link.targetNoteID) {
            if (seen.insert("?" + link.targetNoteReference).second) unresolved.push_back(link.targetNoteReference);
            continue;
        }
        if (!seen.insert(link.targetNoteID->string()).second) continue;
        const auto target = context.firstNote(*link.targetNoteID, false);
        outgoing.push_back({{"id", link.targetNoteID->string()}, {"title", target ? target->title : link.targetNoteReference}});
    }
    json properties = json::object();
    for (const auto& [k, v] : note.userProperties()) properties[k] = v;
    json out = {{"note", appNoteJSON(root(), note)},
                {"properties", std::move(properties)},
                {"backlinks", std::move(backlinks)},
                {"outgoing", std::move(outgoing)},
                {"unresolved", std::move(unresolved)}};
    // The note page edits through a session, which carries the text; a megabyte sent twice (and
    // parsed as a whole note only for its properties, which the row holds) was half of opening it.
    if (QBAppQueryParam(r, "text").value_or("1") != "0") out["text"] = QBAtomicFile::read(*note.fileURL);
    return {200, std::move(out)};
}

QBAppResponse QBAppAPI::titles(const QBAppRequest& r) {
    const std::string prefix = QBUnicode::foldCase(QBAppQueryParam(r, "prefix").value_or(""));
    const auto limit = QBAppNumberParam(r, "limit", 20, 1, 1000);
    std::vector<std::pair<std::string, std::string>> found;  // title, id
    for (const auto& note : index_.context().allNotes()) {
        if (note.isTrashed) continue;
        if (QBUnicode::foldCase(note.title).rfind(prefix, 0) == 0) found.emplace_back(note.title, note.id.string());
    }
    std::sort(found.begin(), found.end());
    json out = json::array();
    for (std::size_t i = 0; i < found.size() && static_cast<std::int64_t>(i) < limit; ++i)
        out.push_back({{"id", found[i].second}, {"title", found[i].first}});
    return {200, json{{"titles", std::move(out)}}};
}

QBAppResponse QBAppAPI::resolve(const QBAppRequest& r) {
    const auto title = QBAppQueryParam(r, "title");
    if (!title) throw QBAppError(400, "Give the link's “title”.");
    const auto resolution = QBTitleResolution::resolve({*title}, index_.context());
    const auto id = resolution.find(*title);
    if (!id) throw QBAppError(404, "No note is called “" + *title + "”.");
    return {200, json{{"id", id->string()}}};
}

// MARK: Writes

QBAppResponse QBAppAPI::createNote(const QBAppRequest& r) {
    const json body = QBAppParseBody(r.body);
    if (!body.contains("title") || !body["title"].is_string())
        throw QBAppError(400, "Give the new note's “title” as a string.");
    const std::string title = body["title"].get<std::string>();
    QBNoteFileName::Created created;
    try {
        created = QBNewNote::titled(title).create(root(), projectKeywords());
    } catch (const std::exception& e) {
        throw QBAppError(400, e.what());
    }
    indexWritten(created.file, true);
    const auto row = index_.context().noteAtFileURL(created.file.string());
    if (!row) throw QBAppError(500, "The note “" + created.file.string() + "” was written but is not in the index.");
    return {201, json{{"note", appNoteJSON(root(), *row)}}};
}

QBAppResponse QBAppAPI::trashNote(const QBAppRequest& r) {
    const QBNote note = noteNamed(r.args.at(0));
    for (const auto& [id, s] : sessions_)
        if (s->noteID == note.id && s->dirty)
            throw QBAppError(409, "“" + note.title + "” has unsaved edits in an open editor.");
    const fs::path from = *note.fileURL;
    fs::path to;
    try {
        to = QBFileMove::moveIntoFolder(from, root() / QBCollectionFolders::trash);
    } catch (const std::exception& e) {
        throw QBAppError(500, e.what());
    }
    // The note keeps its identity in the trash: the consumer sees the rename.
    indexWritten(to, false);
    return {200, json{{"trashed", relativePath(root(), to.string())}}};
}

QBAppResponse QBAppAPI::taskStatus(const QBAppRequest& r) {
    const json body = QBAppParseBody(r.body);
    static const std::map<std::string, int> statuses{{"open", 0}, {"started", 1}, {"done", 2}, {"cancelled", 3}};
    const auto status = body.contains("status") && body["status"].is_string() ? statuses.find(body["status"].get<std::string>())
                                                                               : statuses.end();
    if (status == statuses.end()) throw QBAppError(400, "“status” must be open, started, done or cancelled.");
    auto& context = index_.context();
    const auto id = QBUUID::parse(r.args.at(0));
    const auto task = id ? context.task(*id) : std::nullopt;
    const auto note = task ? context.note(task->note) : std::nullopt;
    if (!note || note->isTrashed || !note->fileURL || !inside(root(), *note->fileURL))
        throw QBAppError(404, "No task has the id “" + r.args.at(0) + "”.");
    QBTaskFileSurgeon::Collection collection{root(), index_.record().mode, QBProjectTerms::of(root())->snapshot(), &context, {}};
    QBTaskFileSurgeon::Result result;
    try {
        result = QBTaskFileSurgeon::setStatus(collection, *note->fileURL,
                                              QBTaskReference::fromIndex(context, *task, collection.projectKeywords()),
                                              status->second);
    } catch (const std::exception& e) {
        throw QBAppError(409, e.what());
    }
    if (result.outcome == QBTaskFileSurgeon::Outcome::notFound)
        throw QBAppError(404, "The task is no longer in “" + note->title + "”.");
    const auto after = context.task(*id);
    if (!after) throw QBAppError(404, "The task is no longer in “" + note->title + "”.");
    events_.publish("notes", {{"added", json::array()}, {"changed", json::array({note->id.string()})}, {"removed", json::array()}});
    return {200, json{{"task", appTaskJSON({*after, note->id, note->title})}}};
}

std::optional<std::string> QBAppQueryParam(const QBAppRequest& r, const std::string& key) {
    auto it = r.query.find(key);
    if (it == r.query.end() || it->second.empty()) return std::nullopt;
    return it->second;
}

std::int64_t QBAppNumberParam(const QBAppRequest& r, const std::string& key, std::int64_t fallback, std::int64_t min, std::int64_t max) {
    const auto text = QBAppQueryParam(r, key);
    if (!text) return fallback;
    std::size_t used = 0;
    std::int64_t value = 0;
    try {
        value = std::stoll(*text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used != text->size() || value < min || value > max)
        throw QBAppError(400, "“" + key + "” must be a whole number from " + std::to_string(min) + " to " +
                                  std::to_string(max) + ", not “" + *text + "”.");
    return value;
}

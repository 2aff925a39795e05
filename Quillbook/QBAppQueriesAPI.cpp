// The app's saved queries (list, run, save, delete) and the task edits every page offers (due
// day, priority, comments; the status has its own route beside the tasks list). Queries run over
// the candidates kept in memory, so re-running the sidebar's query on every change costs the
// evaluation only; task edits go through QBTaskFileSurgeon, which writes the one line and brings
// the index rows up to date.
#include "QBCore/notefile/QBSyncError.hpp"
#include "QBCore/platform/QBExecutor.hpp"
#include "QBCore/platform/QBISO8601.hpp"
#include "QBCore/projects/QBProjectTerms.hpp"
#include "QBCore/query/QBQueryCandidates.hpp"
#include "QBCore/query/QBQueryExecutor.hpp"
#include "QBCore/query/QBQueryStore.hpp"
#include "QBCore/query/QBSavedQueryJSON.hpp"
#include "Quillbook/QBAppState.hpp"
#include "Quillbook/QBIndexRows.hpp"
#include "Quillbook/QBIndexSession.hpp"

#include <algorithm>
#include <limits>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

bool queriesInside(const fs::path& root, const fs::path& file) {
    const fs::path relative = file.lexically_normal().lexically_relative(root.lexically_normal());
    return !relative.empty() && *relative.begin() != ".." && relative.is_relative();
}

json queriesNoteJSON(const fs::path& root, const QBNote& note) {
    json j = QBIndexRows::noteJSON(note);
    if (note.fileURL) j["path"] = fs::path(*note.fileURL).lexically_normal().lexically_relative(root.lexically_normal()).generic_string();
    return j;
}

json queriesTaskJSON(const QBTask& task, const QBNote& note) {
    json j = QBIndexRows::taskJSON({task, note.id, note.title});
    j["noteID"] = note.id.string();
    return j;
}

// A saved query as the page shows it: the stored form, plus the icon it shows (`symbol`: its own or
// the default) and whether it is one of the three built-ins (`builtIn`: their rules are fixed).
// Neither is written back when the page saves the query.
json queryEntryJSON(const QBSavedQuery& query) {
    json j = QBSavedQueryJSON::encode(query);
    j["symbol"] = query.symbolName.value_or(QBSavedQuery::defaultSymbolName(query.id));
    j["builtIn"] = QBSavedQuery::builtIn(query.id) != nullptr;
    return j;
}

bool isTaskField(QBQueryRule::Field field) {
    using F = QBQueryRule::Field;
    return field == F::taskDueDate || field == F::taskPriority || field == F::taskCompletion || field == F::taskProject ||
           field == F::taskContext;
}

// Which of a matching note's tasks the page lists: those that satisfy the query's task rules, as
// one task (the group's rules, and the note-level task rules combined as the query combines them).
// A query without task rules lists notes only.
struct QueryTaskTest {
    std::vector<QBQueryRule> group, rules;
    bool any = false;

    explicit QueryTaskTest(const QBSavedQuery& query) : any(query.combiner == QBSavedQuery::Combiner::any) {
        if (query.taskGroup) group = query.taskGroup->rules;
        for (const auto& rule : query.rules)
            if (isTaskField(rule.field)) rules.push_back(rule);
    }
    bool empty() const { return group.empty() && rules.empty(); }
    bool operator()(const QBTask& task) const {
        for (const auto& rule : group)
            if (!QBQueryExecutor::ruleHolds(rule, task)) return false;
        if (rules.empty()) return true;
        if (any) return std::any_of(rules.begin(), rules.end(), [&](const auto& r) { return QBQueryExecutor::ruleHolds(r, task); });
        return std::all_of(rules.begin(), rules.end(), [&](const auto& r) { return QBQueryExecutor::ruleHolds(r, task); });
    }
};

// The body's query in its stored form; a new query gets its id and creation date here.
QBSavedQuery queryFromBody(const json& body) {
    json stored = body.contains("query") && body["query"].is_object() ? body["query"] : body;
    stored.erase("symbol");
    stored.erase("builtIn");
    if (!stored.contains("id")) stored["id"] = QBUUID::random().string();
    if (!stored.contains("createdDate"))
        stored["createdDate"] = QBISO8601::format(std::chrono::floor<std::chrono::seconds>(QBNow()));
    if (!stored.contains("name")) stored["name"] = "";
    try {
        return QBSavedQueryJSON::decode(stored);
    } catch (const std::exception& e) {
        throw QBAppError(400, std::string("The query does not read: ") + e.what());
    }
}

}  // namespace

struct QBAppAPI::EditedTask {
    QBTaskFileSurgeon::Collection collection;
    fs::path file;
    QBTaskReference reference;
};

std::span<const QBQueryExecutor::Candidate> QBAppAPI::queryCandidates(bool withText) {
    auto& cache = withText ? textCandidates_ : leanCandidates_;
    if (!cache) cache = std::make_unique<QBQueryCandidateCache>(index_.store()->newContext(), QBQueryCandidateCache::Options{withText});
    cache->refresh();
    return cache->all();
}

QBAppResponse QBAppAPI::queryVocabulary(const QBAppRequest&) {
    json fields = json::array(), operators = json::array();
    for (auto f : QBQueryRule::allFields()) fields.push_back({{"name", QBQueryRule::caseName(f)}, {"label", QBQueryRule::label(f)}});
    for (auto o : QBQueryRule::allOperators()) operators.push_back({{"name", QBQueryRule::caseName(o)}, {"label", QBQueryRule::label(o)}});
    return {200, json{{"fields", std::move(fields)}, {"operators", std::move(operators)}}};
}

QBAppResponse QBAppAPI::listQueries(const QBAppRequest&) {
    QBQueryStore store(root());
    store.seedDefaults();
    json out = json::array();
    for (const auto& query : store.loadAll()) out.push_back(queryEntryJSON(query));
    return {200, json{{"queries", std::move(out)}}};
}

QBAppResponse QBAppAPI::warmQueries(const QBAppRequest&) {
    // Asked by the page a moment after it opens, once its first screen is in: the candidates are
    // read then, so the first query the person opens runs over notes already in memory. Read
    // right after the sidebar's list (as before), they held up the next request by a tenth of a
    // second on 10,000 notes; the server answers one request at a time.
    if (!leanCandidates_) {
        try {
            queryCandidates(false);
        } catch (const std::exception&) {
            // The first run reads them again and reports what fails.
        }
    }
    return {204, std::nullopt};
}

QBAppResponse QBAppAPI::getQuery(const QBAppRequest& r) {
    const auto id = QBUUID::parse(r.args.at(0));
    const auto query = id ? QBQueryStore(root()).load(*id) : std::nullopt;
    if (!query) throw QBAppError(404, "No saved query has the id “" + r.args.at(0) + "”.");
    return {200, json{{"query", queryEntryJSON(*query)}}};
}

QBAppResponse QBAppAPI::queryResults(const QBSavedQuery& query, const QBAppRequest& r) {
    // A page of the matching notes, newest first: the page shows the first and asks for more as
    // the person scrolls, so a query that matches most of a large collection answers at once.
    const auto limit = QBAppNumberParam(r, "limit", 1000, 1, 100000);
    const auto offset = QBAppNumberParam(r, "offset", 0, 0, std::numeric_limits<std::int32_t>::max());
    const auto candidates = queryCandidates(QBQueryCandidates::scanFor(query).withText);
    const auto found = QBQueryExecutor::filter(candidates, query);
    std::vector<const QBQueryExecutor::Candidate*> matches;
    for (const auto& m : found) matches.push_back(&m);
    std::stable_sort(matches.begin(), matches.end(), [](const auto* a, const auto* b) {
        if (a->note.modifiedDate != b->note.modifiedDate) return a->note.modifiedDate > b->note.modifiedDate;
        return a->note.title < b->note.title;
    });
    const fs::path base = root();
    const QueryTaskTest taskTest(query);
    json notes = json::array(), tasks = json::array();
    const std::size_t from = std::min(matches.size(), static_cast<std::size_t>(offset));
    const std::size_t to = std::min(matches.size(), from + static_cast<std::size_t>(limit));
    for (std::size_t i = from; i < to; ++i) {
        const auto& c = *matches[i];
        notes.push_back(queriesNoteJSON(base, c.note));
        if (taskTest.empty()) continue;
        for (const auto& task : c.tasks)
            if (taskTest(task)) tasks.push_back(queriesTaskJSON(task, c.note));
    }
    return {200, json{{"query", queryEntryJSON(query)}, {"notes", std::move(notes)}, {"tasks", std::move(tasks)}, {"total", matches.size()}}};
}

QBAppResponse QBAppAPI::runQuery(const QBAppRequest& r) {
    const auto id = QBUUID::parse(r.args.at(0));
    const auto query = id ? QBQueryStore(root()).load(*id) : std::nullopt;
    if (!query) throw QBAppError(404, "No saved query has the id “" + r.args.at(0) + "”.");
    return queryResults(*query, r);
}

QBAppResponse QBAppAPI::runDraftQuery(const QBAppRequest& r) { return queryResults(queryFromBody(QBAppParseBody(r.body)), r); }

QBAppResponse QBAppAPI::saveQuery(const QBAppRequest& r) {
    QBSavedQuery query = queryFromBody(QBAppParseBody(r.body));
    if (auto problem = QBQueryStore::savingProblem(query))
        throw QBAppError(422, problem->message, json{{"title", problem->title}});
    if (query.name.find_first_not_of(" \t") == std::string::npos) throw QBAppError(422, "Give the query a name.", json{{"title", "Cannot Save Query"}});
    try {
        QBQueryStore(root()).save(query);
    } catch (const QBSavedQueryError& e) {
        throw QBAppError(422, e.what(), json{{"title", "Cannot Save Query"}});
    } catch (const std::exception& e) {
        throw QBAppError(500, e.what());
    }
    // Read back: a built-in keeps its own rules whatever was sent.
    const auto saved = QBQueryStore(root()).load(query.id);
    return {200, json{{"query", queryEntryJSON(saved.value_or(query))}}};
}

QBAppResponse QBAppAPI::deleteQuery(const QBAppRequest& r) {
    const auto id = QBUUID::parse(r.args.at(0));
    if (!id || !QBQueryStore(root()).remove(*id)) throw QBAppError(404, "No saved query has the id “" + r.args.at(0) + "”.");
    return {204, std::nullopt};
}

// MARK: Task edits

QBAppResponse QBAppAPI::editTask(const QBAppRequest& r, const std::function<QBTaskFileSurgeon::Result(const EditedTask&)>& edit) {
    auto& context = index_.context();
    const auto id = QBUUID::parse(r.args.at(0));
    const auto task = id ? context.task(*id) : std::nullopt;
    const auto note = task ? context.note(task->note) : std::nullopt;
    if (!note || note->isTrashed || !note->fileURL || !queriesInside(root(), *note->fileURL))
        throw QBAppError(404, "No task has the id “" + r.args.at(0) + "”.");
    EditedTask target{{root(), index_.record().mode, QBProjectTerms::of(root())->snapshot(), &context, {}}, *note->fileURL, {}};
    target.reference = QBTaskReference::fromIndex(context, *task, target.collection.projectKeywords());
    QBTaskFileSurgeon::Result result;
    try {
        result = edit(target);
    } catch (const QBSyncError& e) {
        throw QBAppError(409, e.what());
    }
    if (result.outcome == QBTaskFileSurgeon::Outcome::notFound) throw QBAppError(404, "The task is no longer in “" + note->title + "”.");
    if (result.outcome == QBTaskFileSurgeon::Outcome::unknownStatus)
        throw QBAppError(409, "The task's checkbox in “" + note->title + "” holds no status the app knows.");
    const auto after = context.task(*id);
    if (!after) throw QBAppError(404, "The task is no longer in “" + note->title + "”.");
    if (result.changed())
        events_.publish("notes", {{"added", json::array()}, {"changed", json::array({note->id.string()})}, {"removed", json::array()}});
    return {200, json{{"task", queriesTaskJSON(*after, *note)}, {"line", result.line}, {"comments", result.comments}, {"changed", result.changed()}}};
}

QBAppResponse QBAppAPI::taskDue(const QBAppRequest& r) {
    const json body = QBAppParseBody(r.body);
    std::optional<std::chrono::local_days> day;
    if (body.contains("due") && body["due"].is_string() && !body["due"].get<std::string>().empty()) {
        const auto parsed = QBISO8601::parseDay(body["due"].get<std::string>());
        if (!parsed || !parsed->ok()) throw QBAppError(400, "“due” must be a day as yyyy-MM-dd, not “" + body["due"].get<std::string>() + "”.");
        day = std::chrono::local_days(*parsed);
    } else if (!body.contains("due") || !(body["due"].is_null() || body["due"].is_string())) {
        throw QBAppError(400, "Give “due” as a day (yyyy-MM-dd), or null to remove it.");
    }
    return editTask(r, [&](const EditedTask& t) { return QBTaskFileSurgeon::setDue(t.collection, t.file, t.reference, day); });
}

QBAppResponse QBAppAPI::taskPriority(const QBAppRequest& r) {
    const json body = QBAppParseBody(r.body);
    if (!body.contains("priority") || !body["priority"].is_number_integer() || body["priority"].get<std::int64_t>() < 0 ||
        body["priority"].get<std::int64_t>() > 3)
        throw QBAppError(400, "“priority” must be 0 (none), 1 (low), 2 (medium) or 3 (high).");
    const int priority = body["priority"].get<int>();
    return editTask(r, [&](const EditedTask& t) { return QBTaskFileSurgeon::setPriority(t.collection, t.file, t.reference, priority); });
}

QBAppResponse QBAppAPI::taskComment(const QBAppRequest& r) {
    const json body = QBAppParseBody(r.body);
    if (!body.contains("text") || !body["text"].is_string()) throw QBAppError(400, "Give the comment's “text” as a string.");
    std::string text = body["text"].get<std::string>();
    // One detail line: a line break would start a line that is no longer the task's comment.
    if (text.find_first_of("\r\n") != std::string::npos) throw QBAppError(400, "A comment is one line; it cannot hold a line break.");
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) throw QBAppError(400, "The comment is empty.");
    text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
    return editTask(r, [&](const EditedTask& t) { return QBTaskFileSurgeon::addComment(t.collection, t.file, t.reference, text); });
}

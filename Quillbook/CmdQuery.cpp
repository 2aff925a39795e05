// quillbook query list | show | run | save | delete — the collection's saved queries, and
// queries written on the command line.
//
// Queries live in the collection's ".queries" folder (--path DIR, or the active collection). Every
// subcommand seeds the built-in queries first: seeding happens once per collection, so running
// "Overdue" works on a new collection, and a built-in the user deleted stays deleted. `run`
// brings the index up to date and evaluates over index rows, never reading note files.
#include "Quillbook/QBCollectionFolder.hpp"
#include "Quillbook/QBCommand.hpp"
#include "Quillbook/QBIndexRows.hpp"
#include "Quillbook/QBIndexSession.hpp"

#include "QBCore/platform/QBDateFormat.hpp"
#include "QBCore/platform/QBUnicode.hpp"
#include "QBCore/query/QBQueryCandidates.hpp"
#include "QBCore/query/QBQueryExecutor.hpp"
#include "QBCore/query/QBQueryStore.hpp"
#include "QBCore/query/QBSavedQueryJSON.hpp"

#include <algorithm>
#include <iostream>

namespace QBCmdQuery {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using OptionalPath = std::optional<fs::path>;
using Field = QBQueryRule::Field;
using Operator = QBQueryRule::Operator;

std::string inQuotes(const std::string& s) { return "'" + s + "'"; }

QBQueryStore seededStore(const OptionalPath& path) {
    QBQueryStore store(resolveCollectionFolder(path));
    store.seedDefaults();
    return store;
}

// MARK: Describing queries

// "Task Due Date is overdue", "Tag is under "work"", "Date Modified within last 7 days": a count
// takes the place of the label's N, any other value follows in quotes.
std::string describe(const QBQueryRule& rule) {
    std::string text = std::string(QBQueryRule::label(rule.field)) + " ";
    std::string op(QBQueryRule::label(rule.op));
    if (rule.value.empty()) return text + op;
    if (auto n = op.find(" N "); n != std::string::npos) return text + op.replace(n + 1, 1, rule.value);
    return text + op + " \"" + rule.value + "\"";
}

std::string joined(const std::vector<QBQueryRule>& rules, std::string_view separator) {
    std::string out;
    for (const auto& rule : rules) out += (out.empty() ? "" : std::string(separator)) + describe(rule);
    return out;
}

std::string summary(const QBSavedQuery& query) {
    const bool group = query.taskGroup && !query.taskGroup->rules.empty();
    const bool any = query.combiner == QBSavedQuery::Combiner::any;
    std::string out;
    if (query.rules.size() == 1) out = describe(query.rules.front());
    else if (query.rules.size() > 1) out = (any ? "any of: " : "all of: ") + joined(query.rules, ", ");
    // With a task group and no rules the group alone decides, whatever the combiner.
    else if (!group) out = any ? "no note (no rules)" : "every note (no rules)";
    if (group) out += (out.empty() ? "" : "; and ") + std::string("has a task where ALL of: ") + joined(query.taskGroup->rules, ", ");
    return out;
}

// MARK: Finding a query

// A query by id, or by name without regard to case. Two queries may share a name; then only the
// id says which one is meant.
QBSavedQuery named(const QBQueryStore& store, const std::string& nameOrID) {
    const std::string wanted = QBUnicode::trimmed(nameOrID);
    if (auto id = QBUUID::parse(wanted)) {
        if (auto query = store.load(*id)) return *query;
        throw QBCommandError("No saved query has the id " + id->string() + ".");
    }
    const std::string folded = QBUnicode::foldCase(wanted);
    std::vector<QBSavedQuery> matches;
    for (auto& query : store.loadAll())
        if (QBUnicode::foldCase(query.name) == folded) matches.push_back(std::move(query));
    if (matches.empty()) throw QBCommandError("No saved query is named " + inQuotes(wanted) + " (see: quillbook query list).");
    if (matches.size() > 1) {
        std::string message = "Several saved queries are named " + inQuotes(wanted) + "; name one by id:";
        for (const auto& query : matches) message += " " + query.id.string();
        throw QBCommandError(message);
    }
    return matches.front();
}

// MARK: Rules written on the command line

template <class Case>
std::string caseNames(std::span<const Case> cases) {
    std::string out;
    for (auto c : cases) out += (out.empty() ? "" : ", ") + std::string(QBQueryRule::caseName(c));
    return out;
}

// A case name in any letter case ("taskduedate"); no two case names differ only in case, so this
// never guesses. Labels are not taken: "tag is today" could then be `is` with the value "today" or
// `isToday`, and a rule must not quietly mean something else than what was typed.
template <class Case>
std::optional<Case> caseNamed(std::string_view word, std::span<const Case> cases) {
    const std::string lower = QBUnicode::asciiLower(word);
    for (auto c : cases)
        if (QBUnicode::asciiLower(QBQueryRule::caseName(c)) == lower) return c;
    return std::nullopt;
}

// "FIELD OPERATOR [VALUE…]": the value is the rest of the text, spaces and all.
QBQueryRule parseRule(const std::string& flag, const std::string& text) {
    std::string_view rest = text;
    auto nextWord = [&rest] {
        const auto start = rest.find_first_not_of(" \t");
        if (start == std::string_view::npos) {
            rest = {};
            return std::string_view{};
        }
        rest.remove_prefix(start);
        const auto end = std::min(rest.find_first_of(" \t"), rest.size());
        const auto word = rest.substr(0, end);
        rest.remove_prefix(end);
        return word;
    };
    const std::string field(nextWord()), op(nextWord());
    const std::string where = " in " + flag + " " + inQuotes(text);
    if (field.empty() || op.empty())
        throw QBCommandError(flag + " takes \"FIELD OPERATOR [VALUE]\", such as 'tag isUnder work', not " + inQuotes(text) + ".");
    QBQueryRule rule;
    auto parsedField = caseNamed(field, QBQueryRule::allFields());
    if (!parsedField)
        throw QBCommandError(inQuotes(field) + " is not a rule field" + where + "; use one of: " + caseNames(QBQueryRule::allFields()) + ".");
    auto parsedOp = caseNamed(op, QBQueryRule::allOperators());
    if (!parsedOp)
        throw QBCommandError(inQuotes(op) + " is not a rule operator" + where + "; use one of: " + caseNames(QBQueryRule::allOperators()) + ".");
    rule.field = *parsedField;
    rule.op = *parsedOp;
    rule.value = QBUnicode::trimmed(rest);
    return rule;
}

// MARK: list, show

void list(const OptionalPath& path, bool asJSON) {
    const auto queries = seededStore(path).loadAll();
    if (asJSON) {
        json out = json::array();
        for (const auto& query : queries) out.push_back(QBSavedQueryJSON::encode(query));
        return QBCLI::printJSON(out);
    }
    for (const auto& query : queries) std::cout << query.name << "  " << query.id.string() << "  " << summary(query) << "\n";
}

void show(const OptionalPath& path, const std::string& name, bool asJSON) {
    const QBSavedQuery query = named(seededStore(path), name);
    if (asJSON) return QBCLI::printJSON(QBSavedQueryJSON::encode(query));
    std::cout << query.name << "\nid " << query.id.string() << "\n";
    const bool group = query.taskGroup && !query.taskGroup->rules.empty();
    if (!query.rules.empty() || !group)
        std::cout << (query.combiner == QBSavedQuery::Combiner::any ? "any of:" : "all of:") << (query.rules.empty() ? " (no rules)" : "") << "\n";
    for (const auto& rule : query.rules) std::cout << "  " << describe(rule) << "\n";
    if (!group) return;
    std::cout << "has a task where ALL of:\n";
    for (const auto& rule : query.taskGroup->rules) std::cout << "  " << describe(rule) << "\n";
}

// MARK: run

struct RunRequest {
    std::string name;
    std::vector<std::string> rules, taskRules;
    bool any = false, asJSON = false;
    std::optional<std::int64_t> limit;
};

QBSavedQuery queryToRun(const OptionalPath& path, const RunRequest& r) {
    const bool adHoc = !r.rules.empty() || !r.taskRules.empty();
    if (r.name.empty() == !adHoc)
        throw QBCommandError(adHoc ? "Run either a saved query by NAME or rules given with --rule/--task-rule, not both."
                                   : "Name a saved query, or give rules with --rule or --task-rule.");
    if (!adHoc) {
        if (r.any) throw QBCommandError("--any combines rules given with --rule; a saved query has its own combiner.");
        return named(seededStore(path), r.name);
    }
    QBSavedQuery query;
    query.name = "Command line";
    query.combiner = r.any ? QBSavedQuery::Combiner::any : QBSavedQuery::Combiner::all;
    for (const auto& text : r.rules) query.rules.push_back(parseRule("--rule", text));
    if (!r.taskRules.empty()) {
        query.taskGroup.emplace();
        for (const auto& text : r.taskRules) query.taskGroup->rules.push_back(parseRule("--task-rule", text));
    }
    return query;
}

void run(const OptionalPath& path, const RunRequest& r) {
    const QBSavedQuery query = queryToRun(path, r);
    QBIndexSession session(path);
    session.refresh();
    const auto candidates = QBQueryCandidates::load(session.context(), QBQueryCandidates::scanFor(query));
    const auto found = QBQueryExecutor::filter(candidates.all(), query);
    // Candidates hold references, so the notes are ordered through pointers to them.
    std::vector<const QBNote*> matches;
    for (const auto& m : found) matches.push_back(&m.note);
    std::stable_sort(matches.begin(), matches.end(), [](const QBNote* a, const QBNote* b) {
        if (a->modifiedDate != b->modifiedDate) return a->modifiedDate > b->modifiedDate;
        return a->title < b->title;
    });
    const std::size_t total = matches.size();
    if (r.limit && static_cast<std::size_t>(*r.limit) < total) matches.resize(static_cast<std::size_t>(*r.limit));

    if (r.asJSON) {
        json out = json::array();
        for (const QBNote* note : matches) out.push_back(QBIndexRows::noteJSON(*note));
        return QBCLI::printJSON(out);
    }
    const std::string zone = QBClock::current()->timeZoneID();
    const fs::path root(session.record().path);
    for (const QBNote* note : matches) {
        std::cout << note->title << "  " << QBDateFormat::format(note->modifiedDate, "yyyy-MM-dd HH:mm", zone);
        if (note->fileURL) std::cout << "  " << fs::path(*note->fileURL).lexically_relative(root).string();
        std::cout << "\n";
    }
    const std::string notes = total == 1 ? " note" : " notes";
    if (matches.size() < total) std::cout << matches.size() << " of " << total << notes << "\n";
    else std::cout << total << notes << "\n";
}

// MARK: save, delete

void save(const OptionalPath& path, const fs::path& file) {
    QBSavedQuery query;
    try {
        query = QBSavedQueryJSON::parse(QBCLI::readTextFile(file));
    } catch (const QBSavedQueryError& e) {
        throw QBCommandError("“" + file.string() + "”: " + e.what());
    }
    if (auto problem = QBQueryStore::savingProblem(query)) throw QBCommandError(problem->title + ": " + problem->message);
    const QBQueryStore store = seededStore(path);
    try {
        store.save(query);
    } catch (const std::exception& e) {
        throw QBCommandError(e.what());
    }
    std::cout << query.id.string() << "\n";
}

void remove(const OptionalPath& path, const std::string& name) {
    const QBQueryStore store = seededStore(path);
    const QBSavedQuery query = named(store, name);
    try {
        store.remove(query.id);
    } catch (const std::exception& e) {
        throw QBCommandError(e.what());
    }
    std::cout << "Deleted " << inQuotes(query.name) << " (" << query.id.string() << ").\n";
}

QBCommandRegistration registration(215, [](CLI::App& app) {
    auto* query = app.add_subcommand("query", "Saved queries: list, show, run, save and delete them, or run rules given here");
    query->require_subcommand(1);

    auto* l = query->add_subcommand("list", "List the saved queries, oldest first, each with a summary of its rules");
    auto listPath = std::make_shared<OptionalPath>();
    auto listJSON = std::make_shared<bool>(false);
    QBCLI::addPathOption(l, listPath);
    l->add_flag("--json", *listJSON, "Print the queries in their stored JSON form");
    l->callback([=] { list(*listPath, *listJSON); });

    auto* s = query->add_subcommand("show", "Show a saved query's rules");
    auto showPath = std::make_shared<OptionalPath>();
    auto showName = std::make_shared<std::string>();
    auto showJSON = std::make_shared<bool>(false);
    QBCLI::addPathOption(s, showPath);
    s->add_option("NAME", *showName, "The query's name (letter case ignored) or id")->required();
    s->add_flag("--json", *showJSON, "Print the query in its stored JSON form");
    s->callback([=] { show(*showPath, *showName, *showJSON); });

    auto* r = query->add_subcommand("run", "List the notes a query finds, newest modified first");
    auto runPath = std::make_shared<OptionalPath>();
    auto request = std::make_shared<RunRequest>();
    QBCLI::addPathOption(r, runPath);
    r->add_option("NAME", request->name, "A saved query's name or id (or give --rule/--task-rule instead)");
    r->add_option("--rule", request->rules, "A rule \"FIELD OPERATOR [VALUE]\" with case names, e.g. 'tag isUnder work' (repeatable)")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->type_name("RULE");
    r->add_option("--task-rule", request->taskRules,
                  "A rule that must hold for one and the same task as the other task rules, e.g. 'taskProject is garden' (repeatable)")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->type_name("RULE");
    r->add_flag("--any", request->any, "A note matches when any --rule holds (default: all of them)");
    r->add_option_function<std::int64_t>("--limit", [request](std::int64_t n) { request->limit = n; }, "At most this many notes")
        ->check(CLI::NonNegativeNumber)
        ->type_name("N");
    r->add_flag("--json", request->asJSON, "Print the notes' index rows as JSON (without their text)");
    r->callback([=] { run(*runPath, *request); });

    auto* v = query->add_subcommand("save", "Save a query from a file in the stored JSON form; prints its id");
    auto savePath = std::make_shared<OptionalPath>();
    auto saveFile = std::make_shared<std::string>();
    QBCLI::addPathOption(v, savePath);
    v->add_option("FILE", *saveFile, "The query as JSON (id, name, combiner, rules, createdDate, …)")->required();
    v->callback([=] { save(*savePath, *saveFile); });

    auto* d = query->add_subcommand("delete", "Delete a saved query (a built-in one is not seeded again)");
    auto deletePath = std::make_shared<OptionalPath>();
    auto deleteName = std::make_shared<std::string>();
    QBCLI::addPathOption(d, deletePath);
    d->add_option("NAME", *deleteName, "The query's name (letter case ignored) or id")->required();
    d->callback([=] { remove(*deletePath, *deleteName); });
});

}  // namespace

}  // namespace QBCmdQuery

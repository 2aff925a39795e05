// quillbook template list | show | save | delete — the collection's note templates;
// quillbook new [TITLE] [--template NAME --param k=v …] — a new note, from a template or not;
// quillbook daily [DATE] [--seed …] [--refresh …] [--open] — the note of a day, made when missing.
//
// Templates live in the collection's ".templates" folder (--path DIR, or the active collection).
// `new` and `daily` print the note file's path, so scripts can hand it on ("$EDITOR $(quillbook
// new Ideas)"). Notes are only ever created, never written over: a taken name gets a number.
// A collection registered as read-only gets no new notes.
#include "Quillbook/QBCollectionFolder.hpp"
#include "Quillbook/QBCommand.hpp"
#include "Quillbook/QBIndexSession.hpp"

#include "QBCore/index/registry/QBCollectionStore.hpp"
#include "QBCore/notefile/QBDateOnly.hpp"
#include "QBCore/notefile/QBLooseDate.hpp"
#include "QBCore/platform/QBISO8601.hpp"
#include "QBCore/platform/QBLog.hpp"
#include "QBCore/platform/QBUnicode.hpp"
#include "QBCore/projects/QBProjectTerms.hpp"
#include "QBCore/query/QBPropertySchemaStore.hpp"
#include "QBCore/templates/QBDailyNoteService.hpp"
#include "QBCore/templates/QBNewNote.hpp"
#include "QBCore/templates/QBTemplateJSON.hpp"
#include "QBCore/templates/QBTemplateStore.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <iostream>

namespace QBCmdTemplate {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using OptionalPath = std::optional<fs::path>;

std::string inQuotes(const std::string& s) { return "'" + s + "'"; }

// Whether the registry holds the folder as a read-only collection. A folder it does not know is
// the user's own to write in.
bool isReadOnly(const fs::path& root) {
    auto& store = QBCollectionStore::shared();
    try {
        store.load();
    } catch (const std::exception& e) {
        QB_LOG_ERROR("collections", "could not read the registry: %{public}s", e.what());
        return false;
    }
    std::error_code ec;
    for (const auto& r : store.collections())
        if (fs::equivalent(r.path, root, ec)) return r.mode == QBCollectionMode::readOnly;
    return false;
}

std::vector<std::string> keywordsOf(const fs::path& root) { return QBProjectTerms::of(root)->snapshot()->metadataKeywords; }

// MARK: Finding a template

// A template by id, or by name without regard to case; two may share a name, then only the id
// says which.
QBTemplate named(const QBTemplateStore& store, const std::string& nameOrID) {
    const std::string wanted = QBUnicode::trimmed(nameOrID);
    if (auto id = QBUUID::parse(wanted)) {
        if (auto t = store.load(*id)) return *t;
        throw QBCommandError("No template has the id " + id->string() + ".");
    }
    const std::string folded = QBUnicode::foldCase(wanted);
    std::vector<QBTemplate> matches;
    for (auto& t : store.loadAll())
        if (QBUnicode::foldCase(t.name) == folded) matches.push_back(std::move(t));
    if (matches.empty()) throw QBCommandError("No template is named " + inQuotes(wanted) + " (see: quillbook template list).");
    if (matches.size() > 1) {
        std::string message = "Several templates are named " + inQuotes(wanted) + "; name one by id:";
        for (const auto& t : matches) message += " " + t.id.string();
        throw QBCommandError(message);
    }
    return matches.front();
}

// MARK: template list, show

void list(const OptionalPath& path, bool asJSON) {
    const auto templates = QBTemplateStore(resolveCollectionFolder(path)).loadAll();
    if (asJSON) {
        json out = json::array();
        for (const auto& t : templates) out.push_back(QBTemplateJSON::encode(t));
        return QBCLI::printJSON(out);
    }
    for (const auto& t : templates) {
        std::cout << t.name << "  " << t.id.string();
        if (t.category) std::cout << "  [" << *t.category << "]";
        if (t.description) std::cout << "  " << *t.description;
        std::cout << "\n";
    }
}

void show(const OptionalPath& path, const std::string& name, bool asJSON) {
    const QBTemplate t = named(QBTemplateStore(resolveCollectionFolder(path)), name);
    if (asJSON) return QBCLI::printJSON(QBTemplateJSON::encode(t));
    std::cout << t.name << "\nid " << t.id.string() << "\n";
    if (t.description) std::cout << "description: " << *t.description << "\n";
    if (t.category) std::cout << "category: " << *t.category << "\n";
    for (const auto& p : t.parameters) {
        std::cout << "parameter " << p.name << " (" << QBPropertyTypeName::caseName(p.type) << ")";
        if (p.label != p.name) std::cout << " \"" << p.label << "\"";
        if (p.required) std::cout << " required";
        if (p.autoTagNote) std::cout << " tags the note";
        if (!p.defaultValue.empty()) std::cout << " default " << inQuotes(p.defaultValue);
        if (!p.options.empty()) {
            std::cout << " options:";
            for (const auto& o : p.options) std::cout << " " << inQuotes(o);
        }
        std::cout << "\n";
    }
    for (const auto& tag : t.tags) std::cout << "tag #" << tag << "\n";
    for (const auto& [key, value] : t.propertyDefaults) std::cout << "property " << key << ": " << value << "\n";
    std::cout << "title: " << t.titleTemplate << "\nbody:\n" << t.bodyTemplate;
    if (!t.bodyTemplate.empty() && !t.bodyTemplate.ends_with('\n')) std::cout << "\n";
}

// MARK: template save, delete

void save(const OptionalPath& path, const fs::path& file) {
    const QBTemplateStore store(resolveCollectionFolder(path));
    json document;
    try {
        document = json::parse(QBCLI::readTextFile(file));
    } catch (const json::exception& e) {
        throw QBCommandError("“" + file.string() + "” is not valid JSON: " + e.what());
    }
    if (!document.is_object()) throw QBCommandError("“" + file.string() + "” does not hold a template (a JSON object).");
    // A hand-written file may leave out what the store can supply: an id, its parameters' ids
    // and the dates. A template saved again keeps its creation date.
    const std::string now = QBISO8601::format(QBNow());
    if (!document.contains("id")) document["id"] = QBUUID::random().string();
    if (document.contains("parameters") && document["parameters"].is_array())
        for (auto& p : document["parameters"])
            if (p.is_object() && !p.contains("id")) p["id"] = QBUUID::random().string();
    if (!document.contains("createdDate")) {
        std::optional<QBTemplate> existing;
        if (document["id"].is_string())
            if (auto id = QBUUID::parse(document["id"].get<std::string>())) existing = store.load(*id);
        document["createdDate"] = existing ? QBISO8601::format(existing->createdDate) : now;
    }
    document["modifiedDate"] = now;
    QBTemplate t;
    try {
        t = QBTemplateJSON::decode(document);
    } catch (const QBTemplateError& e) {
        throw QBCommandError("“" + file.string() + "”: " + e.what());
    }
    QBCommandRefusing([&] { store.save(t); });
    std::cout << t.id.string() << "\n";
}

void remove(const OptionalPath& path, const std::string& name) {
    const QBTemplateStore store(resolveCollectionFolder(path));
    const QBTemplate t = named(store, name);
    QBCommandRefusing([&] { return store.remove(t.id); });
    std::cout << "Deleted " << inQuotes(t.name) << " (" << t.id.string() << ").\n";
}

// MARK: new

struct NewRequest {
    std::optional<std::string> title;
    std::optional<std::string> templateName;
    std::vector<std::string> params;
    std::string locale;
};

std::map<std::string, std::string> parameterValues(const std::vector<std::string>& params) {
    std::map<std::string, std::string> values;
    for (const auto& param : params) {
        const auto eq = param.find('=');
        if (eq == std::string::npos || eq == 0)
            throw QBCommandError("--param takes NAME=VALUE, such as topic=Budget, not " + inQuotes(param) + ".");
        const std::string name = param.substr(0, eq);
        if (!values.emplace(name, param.substr(eq + 1)).second)
            throw QBCommandError("--param " + inQuotes(name) + " is given twice.");
    }
    return values;
}

void makeNote(const OptionalPath& path, const NewRequest& r) {
    const fs::path root = resolveCollectionFolder(path);
    if (!r.templateName && !r.params.empty()) throw QBCommandError("--param fills in a template's parameters; name the template with --template.");
    if (isReadOnly(root)) throw QBCommandError("This collection is read-only. Notes cannot be created in it.");
    QBNewNote note;
    if (r.templateName) {
        const QBTemplate t = named(QBTemplateStore(root, r.locale), *r.templateName);
        auto& schema = QBPropertySchemaStore::forCollection(root);
        QBNewNote::Context context;
        context.localeID = r.locale;
        context.definitions = [&](const std::string& name) { return schema.definition(name); };
        context.terms = QBProjectTerms::of(root)->snapshot();
        // A title given here is the note's, whatever the template's pattern makes.
        if (r.title && !QBUnicode::trimmed(*r.title).empty()) context.title = r.title;
        note = QBCommandRefusing([&] { return QBNewNote::fromTemplate(t, parameterValues(r.params), context); });
    } else {
        note = QBNewNote::titled(r.title.value_or(""));
    }
    const auto created = QBCommandRefusing([&] { return note.create(root, keywordsOf(root)); });
    std::cout << created.file.string() << "\n";
}

// MARK: daily

// "today", "tomorrow", "yesterday", "2026-12-24", or a date as typed in forms ("24.12.2026").
std::chrono::local_days dayNamed(const std::string& text) {
    const std::chrono::local_days today = QBDailyNoteService::day(QBNow());
    const std::string word = QBUnicode::asciiLower(QBUnicode::trimmed(text));
    if (word.empty() || word == "today") return today;
    if (word == "tomorrow") return today + std::chrono::days{1};
    if (word == "yesterday") return today - std::chrono::days{1};
    if (auto day = QBDateOnly::parseDay(word)) return *day;
    if (auto day = QBLooseDate::parse(word)) return *day;
    throw QBCommandError(inQuotes(text) + " is not a day; use today, tomorrow, yesterday or a date such as 2026-12-24.");
}

void openInEditor(const fs::path& file) {
    const char* editor = std::getenv("VISUAL");
    if (!editor || !*editor) editor = std::getenv("EDITOR");
    if (!editor || !*editor) throw QBCommandError("--open needs $EDITOR (or $VISUAL) to name an editor.");
    // The shell splits $EDITOR ("code --wait"); the file name is passed apart, never parsed.
    const pid_t child = ::fork();
    if (child < 0) throw QBCommandError("Could not start the editor.");
    if (child == 0) {
        const std::string script = std::string(editor) + " \"$1\"";
        ::execl("/bin/sh", "sh", "-c", script.c_str(), "sh", file.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw QBCommandError("The editor " + inQuotes(editor) + " did not finish cleanly (" + file.string() + ").");
}

void daily(const OptionalPath& path, const std::string& date, const std::string& seedName, const std::string& refreshName, bool open) {
    const fs::path root = resolveCollectionFolder(path);
    const std::chrono::local_days day = dayNamed(date);
    const auto seed = seedName == "overdue"    ? QBDailyNoteService::DailySeed::overdueTasks
                      : seedName == "activity" ? QBDailyNoteService::DailySeed::overdueTasksAndActivity
                                               : QBDailyNoteService::DailySeed::blank;
    QBDailyNoteService::Collection collection{root, isReadOnly(root), keywordsOf(root), nullptr};
    std::unique_ptr<QBIndexSession> session;
    std::error_code ec;
    // The lists come from the index, brought up to date first; a note that exists needs none
    // unless a block of it is refreshed.
    const bool seeds = seed != QBDailyNoteService::DailySeed::blank && !fs::exists(QBDailyNoteService::url(root, day), ec);
    if (seeds || !refreshName.empty()) {
        session = std::make_unique<QBIndexSession>(path);
        session->refresh();
        collection.index = &session->context();
    }
    const QBDailyNoteService service(collection);
    const fs::path file = QBCommandRefusing([&] { return service.openOrCreate(day, seed); });
    if (!refreshName.empty())
        QBCommandRefusing([&] { return service.refresh(file, refreshName == "tasks" ? QBDailyNoteService::Block::tasks : QBDailyNoteService::Block::activity); });
    std::cout << file.string() << "\n";
    std::cout.flush();
    if (open) openInEditor(file);
}

QBCommandRegistration registration(225, [](CLI::App& app) {
    auto* tmpl = app.add_subcommand("template", "Note templates: list, show, save and delete them");
    tmpl->require_subcommand(1);

    auto* l = tmpl->add_subcommand("list", "List the templates by name");
    auto listPath = std::make_shared<OptionalPath>();
    auto listJSON = std::make_shared<bool>(false);
    QBCLI::addPathOption(l, listPath);
    l->add_flag("--json", *listJSON, "Print the templates in their stored JSON form");
    l->callback([=] { list(*listPath, *listJSON); });

    auto* s = tmpl->add_subcommand("show", "Show a template: its parameters, tags, properties and patterns");
    auto showPath = std::make_shared<OptionalPath>();
    auto showName = std::make_shared<std::string>();
    auto showJSON = std::make_shared<bool>(false);
    QBCLI::addPathOption(s, showPath);
    s->add_option("NAME", *showName, "The template's name (letter case ignored) or id")->required();
    s->add_flag("--json", *showJSON, "Print the template in its stored JSON form");
    s->callback([=] { show(*showPath, *showName, *showJSON); });

    auto* v = tmpl->add_subcommand("save", "Save a template from a file in the stored JSON form; prints its id");
    auto savePath = std::make_shared<OptionalPath>();
    auto saveFile = std::make_shared<std::string>();
    QBCLI::addPathOption(v, savePath);
    v->add_option("FILE", *saveFile, "The template as JSON (name, titleTemplate, bodyTemplate, parameters, tags, …; id and dates may be left out)")
        ->required();
    v->callback([=] { save(*savePath, *saveFile); });

    auto* d = tmpl->add_subcommand("delete", "Delete a template");
    auto deletePath = std::make_shared<OptionalPath>();
    auto deleteName = std::make_shared<std::string>();
    QBCLI::addPathOption(d, deletePath);
    d->add_option("NAME", *deleteName, "The template's name (letter case ignored) or id")->required();
    d->callback([=] { remove(*deletePath, *deleteName); });

    auto* n = app.add_subcommand("new", "Create a note, from a template or with a title; prints the new file's path");
    auto newPath = std::make_shared<OptionalPath>();
    auto request = std::make_shared<NewRequest>();
    QBCLI::addPathOption(n, newPath);
    n->add_option_function<std::string>("TITLE", [request](const std::string& v) { request->title = v; },
                                        "The note's title and file name (default: the template's title, else Untitled)");
    n->add_option_function<std::string>("--template", [request](const std::string& v) { request->templateName = v; },
                                        "The template's name or id")
        ->type_name("NAME");
    n->add_option("--param", request->params, "A parameter's value, NAME=VALUE (repeat for each)")->type_name("NAME=VALUE");
    n->add_option("--locale", request->locale, "The locale of dates the template writes, such as de_DE (default: the system's)")
        ->type_name("ID");
    n->callback([=] { makeNote(*newPath, *request); });

    auto* y = app.add_subcommand("daily", "The note of a day, created when missing; prints its path");
    auto dailyPath = std::make_shared<OptionalPath>();
    auto date = std::make_shared<std::string>("today");
    auto seed = std::make_shared<std::string>("blank");
    auto open = std::make_shared<bool>(false);
    auto refresh = std::make_shared<std::string>();
    QBCLI::addPathOption(y, dailyPath);
    y->add_option("DATE", *date, "today, tomorrow, yesterday or a date such as 2026-12-24")->capture_default_str();
    y->add_option("--seed", *seed, "What a new note starts with: blank, overdue (overdue and due tasks) or activity (those and the day's notes)")
        ->check(CLI::IsMember({"blank", "overdue", "activity"}))
        ->capture_default_str();
    y->add_option("--refresh", *refresh, "Bring a list of the note up to date, or add it: tasks (overdue and due) or activity")
        ->check(CLI::IsMember({"tasks", "activity"}));
    y->add_flag("--open", *open, "Open the note in $EDITOR");
    y->callback([=] { daily(*dailyPath, *date, *seed, *refresh, *open); });
});

}  // namespace

}  // namespace QBCmdTemplate

// The app's database views (list, run as a table, save, delete), a note's property set from a
// view's cell, and the collection's property schema. A view runs over the same in-memory
// candidates as the queries; a cell's value is checked against the property's definition
// (QBPropertyValue) and written by QBNoteProperties, the only writer of note properties.
#include "QBCore/notefile/QBSyncError.hpp"
#include "QBCore/platform/QBISO8601.hpp"
#include "QBCore/query/QBBuiltInProperties.hpp"
#include "QBCore/query/QBDatabaseViewEvaluator.hpp"
#include "QBCore/query/QBDatabaseViewJSON.hpp"
#include "QBCore/query/QBDatabaseViewStore.hpp"
#include "QBCore/query/QBNoteProperties.hpp"
#include "QBCore/query/QBPropertyDefinitionJSON.hpp"
#include "QBCore/query/QBPropertySchemaError.hpp"
#include "QBCore/query/QBPropertySchemaStore.hpp"
#include "QBCore/query/QBPropertyValue.hpp"
#include "Quillbook/QBAppState.hpp"
#include "Quillbook/QBIndexSession.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

std::optional<QBDatabaseView> viewWithID(const fs::path& root, const std::string& text) {
    const auto id = QBUUID::parse(text);
    if (!id) return std::nullopt;
    for (auto& view : QBDatabaseViewStore(root).loadAll())
        if (view.id == *id) return view;
    return std::nullopt;
}

// The table in the shape `quillbook view run --json` prints, plus the view itself.
json viewTableJSON(const QBDatabaseView& view, const QBDatabaseViewTable& table) {
    json columns = json::array(), rows = json::array(), groups = json::array(), summary = json::object();
    for (const auto& c : table.columns) columns.push_back({{"key", c.key}, {"label", c.label}});
    for (const auto& row : table.rows) {
        json cells = json::object();
        for (std::size_t i = 0; i < table.columns.size(); ++i) cells[table.columns[i].key] = row.cells[i];
        json r = {{"note", row.note.string()}, {"cells", std::move(cells)}};
        if (row.task) r["task"] = row.task->string();
        rows.push_back(std::move(r));
    }
    for (const auto& g : table.groups)
        groups.push_back({{"value", g.value}, {"rows", g.rows}, {"total", g.total}, {"count", g.rows.size()}});
    for (std::size_t i = 0; i < table.columns.size(); ++i)
        if (table.summary[i]) summary[table.columns[i].key] = *table.summary[i];
    json out = {{"name", view.name}, {"id", view.id.string()}, {"columns", std::move(columns)}, {"rows", std::move(rows)},
                {"view", QBDatabaseViewJSON::encode(view)},
                {"totalLabel", QBDatabaseViewEvaluator::totalLabel(table.rows.size(), view.source == QBItemSource::noteTasks)}};
    if (!table.groups.empty()) out["groups"] = std::move(groups);
    if (!summary.empty()) out["summary"] = std::move(summary);
    return out;
}

// A body's stored form with what a new item lacks: its id and creation date.
json withIdentity(json stored) {
    if (!stored.contains("id")) stored["id"] = QBUUID::random().string();
    if (!stored.contains("createdDate")) stored["createdDate"] = QBISO8601::format(std::chrono::floor<std::chrono::seconds>(QBNow()));
    return stored;
}

json definitionEntryJSON(const QBPropertyDefinition& d) {
    json j = QBPropertyDefinitionJSON::encode(d);
    j["isBuiltIn"] = QBBuiltInProperties::isBuiltIn(d.id);
    j["typeLabel"] = QBPropertyTypeName::label(d.type);
    return j;
}

QBPropertyDefinition definitionFromBody(json body) {
    body.erase("isBuiltIn");
    body.erase("typeLabel");
    try {
        return QBPropertyDefinitionJSON::decode(withIdentity(std::move(body)));
    } catch (const std::exception& e) {
        throw QBAppError(400, std::string("The property definition does not read: ") + e.what());
    }
}

// Schema refusals are the person's to fix (a taken or reserved name): 422 with the store's message.
template <class Work>
void schemaChange(Work&& work) {
    try {
        work();
    } catch (const QBPropertySchemaError& e) {
        throw QBAppError(e.kind() == QBPropertySchemaError::Case::notFound ? 404 : 422, e.what());
    }
}

}  // namespace

// MARK: Views

QBAppResponse QBAppAPI::listViews(const QBAppRequest&) {
    json out = json::array();
    for (const auto& view : QBDatabaseViewStore(root()).loadAll()) out.push_back(QBDatabaseViewJSON::encode(view));
    return {200, json{{"views", std::move(out)}}};
}

QBAppResponse QBAppAPI::runView(const QBAppRequest& r) {
    const auto view = viewWithID(root(), r.args.at(0));
    if (!view) throw QBAppError(404, "No view has the id “" + r.args.at(0) + "”.");
    QBDatabaseViewEvaluator::Settings settings;
    settings.multiSelectNames = QBPropertySchemaStore::forCollection(root()).multiSelectNames();
    const auto candidates = queryCandidates(QBDatabaseViewEvaluator::scanFor(*view).withText);
    try {
        return {200, viewTableJSON(*view, QBDatabaseViewEvaluator::evaluate(*view, candidates, settings))};
    } catch (const QBDatabaseViewUnsupported& e) {
        throw QBAppError(422, e.what());
    }
}

QBAppResponse QBAppAPI::saveView(const QBAppRequest& r) {
    QBDatabaseView view;
    try {
        view = QBDatabaseViewJSON::decode(withIdentity(QBAppParseBody(r.body)));
    } catch (const QBAppError&) {
        throw;
    } catch (const std::exception& e) {
        throw QBAppError(400, std::string("The view does not read: ") + e.what());
    }
    if (view.name.find_first_not_of(" \t") == std::string::npos) throw QBAppError(422, "Give the view a name.");
    try {
        QBDatabaseViewStore(root()).save(view);
    } catch (const std::exception& e) {
        throw QBAppError(500, e.what());
    }
    return {200, json{{"view", QBDatabaseViewJSON::encode(view)}}};
}

QBAppResponse QBAppAPI::deleteView(const QBAppRequest& r) {
    const auto view = viewWithID(root(), r.args.at(0));
    if (!view) throw QBAppError(404, "No view has the id “" + r.args.at(0) + "”.");
    QBDatabaseViewStore(root()).remove(view->id);
    return {204, std::nullopt};
}

// MARK: A note's property

QBAppResponse QBAppAPI::setNoteProperty(const QBAppRequest& r) {
    const QBNote note = noteNamed(r.args.at(0));
    const json body = QBAppParseBody(r.body);
    if (!body.contains("name") || !body["name"].is_string()) throw QBAppError(400, "Give the property's “name” as a string.");
    if (!body.contains("value") || !(body["value"].is_string() || body["value"].is_null()))
        throw QBAppError(400, "Give the property's “value” as a string (empty or null removes it).");
    const std::string name = body["name"].get<std::string>();
    const std::string value = body["value"].is_null() ? std::string() : body["value"].get<std::string>();
    if (auto problem = QBPropertySchemaStore::propertyKeyProblem(name)) throw QBAppError(422, *problem);
    const auto definition = QBPropertySchemaStore::forCollection(root()).definition(name);
    if (definition && definition->type == QBPropertyType::derived)
        throw QBAppError(422, "'" + definition->name + "' is computed from the note; it cannot be set.");
    QBNoteProperties::Change change;
    try {
        change = QBNoteProperties::set(
            *note.fileURL, definition ? definition->name : name,
            [&](const std::optional<std::string>& current) -> std::optional<std::string> {
                if (definition) {
                    std::optional<std::string_view> existing;
                    if (current) existing = *current;
                    return QBPropertyValue::checked(*definition, value, existing);
                }
                const auto first = value.find_first_not_of(" \t");
                if (first == std::string::npos) return std::nullopt;
                return value.substr(first, value.find_last_not_of(" \t") - first + 1);
            },
            projectKeywords());
    } catch (const QBPropertyValueError& e) {
        throw QBAppError(422, e.what());
    } catch (const QBNotePropertiesError& e) {
        throw QBAppError(422, e.what());
    } catch (const QBSyncError& e) {
        throw QBAppError(409, e.what());
    } catch (const QBAppError&) {
        throw;
    } catch (const std::exception& e) {
        throw QBAppError(422, e.what());
    }
    // The write is not registered as ours: reading it into the index now shows the value at once,
    // and the engine's event for it finds the rows already in step.
    if (change.written) indexWritten(*note.fileURL, false);
    json out = {{"key", change.key}, {"written", change.written}};
    if (change.value) out["value"] = *change.value;
    if (change.previous) out["previous"] = *change.previous;
    return {200, out};
}

// MARK: The property schema

QBAppResponse QBAppAPI::listProperties(const QBAppRequest&) {
    json properties = json::array(), types = json::array();
    for (const auto& d : QBPropertySchemaStore::forCollection(root()).definitions()) properties.push_back(definitionEntryJSON(d));
    for (auto t : QBPropertyTypeName::all()) types.push_back({{"name", QBPropertyTypeName::caseName(t)}, {"label", QBPropertyTypeName::label(t)}});
    return {200, json{{"properties", std::move(properties)}, {"types", std::move(types)}}};
}

QBAppResponse QBAppAPI::addProperty(const QBAppRequest& r) {
    const QBPropertyDefinition d = definitionFromBody(QBAppParseBody(r.body));
    schemaChange([&] { QBPropertySchemaStore::forCollection(root()).add(d); });
    return {201, json{{"property", definitionEntryJSON(d)}}};
}

QBAppResponse QBAppAPI::updateProperty(const QBAppRequest& r) {
    json body = QBAppParseBody(r.body);
    body["id"] = r.args.at(0);
    if (!QBUUID::parse(r.args.at(0))) throw QBAppError(404, "No property definition has the id “" + r.args.at(0) + "”.");
    const QBPropertyDefinition d = definitionFromBody(body);
    schemaChange([&] { QBPropertySchemaStore::forCollection(root()).update(d); });
    return {200, json{{"property", definitionEntryJSON(d)}}};
}

QBAppResponse QBAppAPI::deleteProperty(const QBAppRequest& r) {
    const auto id = QBUUID::parse(r.args.at(0));
    if (!id) throw QBAppError(404, "No property definition has the id “" + r.args.at(0) + "”.");
    auto& store = QBPropertySchemaStore::forCollection(root());
    std::optional<QBPropertyDefinition> removed;
    for (const auto& d : store.definitions())
        if (d.id == *id) removed = d;
    schemaChange([&] { store.remove(*id); });
    json out = json::object();
    auto cleanUp = r.query.find("cleanUp");
    if (removed && cleanUp != r.query.end() && cleanUp->second == "true") {
        // The notes change on disk; the sync engine reads them back as outside edits.
        const auto report = QBNoteProperties::removeEverywhere(root(), removed->name, projectKeywords());
        out["cleaned"] = report.cleaned.size();
        json skipped = json::array();
        for (const auto& [file, why] : report.skipped) skipped.push_back({{"file", file.filename().string()}, {"reason", why}});
        out["skipped"] = std::move(skipped);
    }
    return {200, out};
}

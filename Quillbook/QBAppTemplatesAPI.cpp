// The app's templates and daily notes: the collection's templates listed, shown, saved and
// deleted; a note made from one with the person's parameter values; the note of a day opened or
// made, and the days of a month that have one. Runs on the main queue like every handler.
#include "QBCore/index/store/QBIndexContext.hpp"
#include "QBCore/notefile/QBDateOnly.hpp"
#include "QBCore/platform/QBCollectionFolders.hpp"
#include "QBCore/platform/QBISO8601.hpp"
#include "QBCore/platform/QBUnicode.hpp"
#include "QBCore/projects/QBProjectTerms.hpp"
#include "QBCore/query/QBPropertySchemaStore.hpp"
#include "QBCore/templates/QBDailyNoteService.hpp"
#include "QBCore/templates/QBNewNote.hpp"
#include "QBCore/templates/QBTemplateJSON.hpp"
#include "QBCore/templates/QBTemplateStore.hpp"
#include "Quillbook/QBAppState.hpp"
#include "Quillbook/QBIndexRows.hpp"
#include "Quillbook/QBIndexSession.hpp"

#include <cstdio>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

QBUUID templateIDOf(const std::string& text) {
    const auto id = QBUUID::parse(text);
    if (!id) throw QBAppError(404, "No template has the id “" + text + "”.");
    return *id;
}

std::string dayText(std::chrono::local_days day) {
    const std::chrono::year_month_day ymd{day};
    char out[16];
    std::snprintf(out, sizeof out, "%04d-%02u-%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                  static_cast<unsigned>(ymd.day()));
    return out;
}

std::chrono::local_days dayFromBody(const json& body, const std::string& key) {
    if (!body.contains(key)) return QBDailyNoteService::day(QBNow());
    if (!body[key].is_string()) throw QBAppError(400, "“" + key + "” must be a day such as 2026-12-24.");
    const std::string text = body[key].get<std::string>();
    const auto day = QBDateOnly::parseDay(text);
    if (!day || text.size() != 10) throw QBAppError(400, "“" + text + "” is not a day such as 2026-12-24.");
    return *day;
}

// The day a note of ".daily" is for, from its file name ("20261224.md").
std::optional<std::string> dailyDayOf(const fs::path& dailyFolder, const std::string& file) {
    const fs::path path(file);
    if (path.parent_path().lexically_normal() != dailyFolder.lexically_normal() || path.extension() != ".md") return std::nullopt;
    const std::string stem = path.stem().string();
    if (stem.size() != 8 || stem.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    return stem.substr(0, 4) + "-" + stem.substr(4, 2) + "-" + stem.substr(6, 2);
}

}  // namespace

QBAppResponse QBAppAPI::templates(const QBAppRequest&) {
    json out = json::array();
    for (const auto& t : QBTemplateStore(root()).loadAll()) out.push_back(QBTemplateJSON::encode(t));
    return {200, json{{"templates", std::move(out)}}};
}

QBAppResponse QBAppAPI::templateNamed(const QBAppRequest& r) {
    const auto t = QBTemplateStore(root()).load(templateIDOf(r.args.at(0)));
    if (!t) throw QBAppError(404, "No template has the id “" + r.args.at(0) + "”.");
    return {200, json{{"template", QBTemplateJSON::encode(*t)}}};
}

QBAppResponse QBAppAPI::saveTemplate(const QBAppRequest& r) {
    json document = QBAppParseBody(r.body);
    const QBTemplateStore store(root());
    // As `quillbook template save`: the store supplies what a hand-made template leaves out, and
    // a template saved again keeps its creation date.
    const std::string now = QBISO8601::format(QBNow());
    if (!document.contains("id")) document["id"] = QBUUID::random().string();
    if (document.contains("parameters") && document["parameters"].is_array())
        for (auto& p : document["parameters"])
            if (p.is_object() && !p.contains("id")) p["id"] = QBUUID::random().string();
    std::optional<QBTemplate> existing;
    if (document["id"].is_string())
        if (auto id = QBUUID::parse(document["id"].get<std::string>())) existing = store.load(*id);
    if (!document.contains("createdDate")) document["createdDate"] = existing ? QBISO8601::format(existing->createdDate) : now;
    document["modifiedDate"] = now;
    QBTemplate t;
    try {
        t = QBTemplateJSON::decode(document);
        store.save(t);
    } catch (const QBTemplateError& e) {
        throw QBAppError(400, e.what());
    }
    return {existing ? 200 : 201, json{{"template", QBTemplateJSON::encode(t)}}};
}

QBAppResponse QBAppAPI::deleteTemplate(const QBAppRequest& r) {
    if (!QBTemplateStore(root()).remove(templateIDOf(r.args.at(0))))
        throw QBAppError(404, "No template has the id “" + r.args.at(0) + "”.");
    return {204, std::nullopt};
}

QBAppResponse QBAppAPI::noteFromTemplate(const QBAppRequest& r) {
    const json body = QBAppParseBody(r.body);
    const auto t = QBTemplateStore(root()).load(templateIDOf(r.args.at(0)));
    if (!t) throw QBAppError(404, "No template has the id “" + r.args.at(0) + "”.");
    if (index_.record().mode == QBCollectionMode::readOnly)
        throw QBAppError(403, "This collection is read-only. Notes cannot be created in it.");
    std::map<std::string, std::string> values;
    if (body.contains("params")) {
        if (!body["params"].is_object()) throw QBAppError(400, "“params” must be an object of parameter names and values.");
        for (const auto& [name, value] : body["params"].items()) {
            if (!value.is_string()) throw QBAppError(400, "The value of “" + name + "” must be a string.");
            // A field left empty is a value not given: the default or the required check applies.
            if (!value.get<std::string>().empty()) values[name] = value.get<std::string>();
        }
    }
    auto& schema = QBPropertySchemaStore::forCollection(root());
    QBNewNote::Context context;
    context.definitions = [&](const std::string& name) { return schema.definition(name); };
    context.terms = QBProjectTerms::of(root())->snapshot();
    if (body.contains("title") && body["title"].is_string() && !QBUnicode::trimmed(body["title"].get<std::string>()).empty())
        context.title = body["title"].get<std::string>();
    QBNewNote note;
    QBNoteFileName::Created created;
    try {
        note = QBNewNote::fromTemplate(*t, values, context);
        created = note.create(root(), projectKeywords());
    } catch (const QBTemplateError& e) {
        throw QBAppError(400, e.what());
    } catch (const std::exception& e) {
        throw QBAppError(500, e.what());
    }
    indexWritten(created.file, true);
    const auto row = index_.context().noteAtFileURL(created.file.string());
    if (!row) throw QBAppError(500, "The note “" + created.file.string() + "” was written but is not in the index.");
    json out = {{"note", QBIndexRows::noteJSON(*row)}};
    out["note"]["path"] = created.file.lexically_relative(root()).generic_string();
    if (note.cursorOffset) out["cursorOffset"] = *note.cursorOffset;
    return {201, std::move(out)};
}

QBAppResponse QBAppAPI::dailyNote(const QBAppRequest& r) {
    const json body = QBAppParseBody(r.body);
    const auto day = dayFromBody(body, "date");
    const std::string seedName = body.contains("seed") && body["seed"].is_string() ? body["seed"].get<std::string>() : "blank";
    static const std::map<std::string, QBDailyNoteService::DailySeed> seeds{
        {"blank", QBDailyNoteService::DailySeed::blank},
        {"overdue", QBDailyNoteService::DailySeed::overdueTasks},
        {"activity", QBDailyNoteService::DailySeed::overdueTasksAndActivity}};
    const auto seed = seeds.find(seedName);
    if (seed == seeds.end()) throw QBAppError(400, "“seed” must be blank, overdue or activity, not “" + seedName + "”.");
    const fs::path file = QBDailyNoteService::url(root(), day);
    std::error_code error;
    const bool existed = fs::exists(file, error);
    QBDailyNoteService::Collection collection{root(), index_.record().mode == QBCollectionMode::readOnly, projectKeywords(),
                                              &index_.context()};
    fs::path opened;
    try {
        opened = QBDailyNoteService(collection).openOrCreate(day, seed->second);
    } catch (const QBDailyNoteError& e) {
        throw QBAppError(e.kind() == QBDailyNoteError::Case::collectionReadOnly ? 403 : 400, e.what());
    } catch (const std::exception& e) {
        throw QBAppError(500, e.what());
    }
    auto row = index_.context().noteAtFileURL(opened.string());
    if (!existed || !row) {
        indexWritten(opened, !row);
        row = index_.context().noteAtFileURL(opened.string());
    }
    if (!row) throw QBAppError(500, "The daily note “" + opened.string() + "” is not in the index.");
    json note = QBIndexRows::noteJSON(*row);
    note["path"] = opened.lexically_relative(root()).generic_string();
    return {existed ? 200 : 201, json{{"note", std::move(note)}, {"created", !existed}, {"date", dayText(day)}}};
}

QBAppResponse QBAppAPI::dailyCalendar(const QBAppRequest& r) {
    const auto today = QBDailyNoteService::day(QBNow());
    std::string month = dayText(today).substr(0, 7);
    if (auto it = r.query.find("month"); it != r.query.end() && !it->second.empty()) {
        const auto first = QBDateOnly::parseDay(it->second + "-01");
        if (it->second.size() != 7 || !first) throw QBAppError(400, "“month” must be a month such as 2026-12, not “" + it->second + "”.");
        month = it->second;
    }
    const fs::path folder = root() / QBCollectionFolders::daily;
    json days = json::array();
    std::vector<std::string> found;
    for (const auto& note : index_.context().scanNotes({.includeTrashed = false, .withText = false, .withTaskTexts = false}))
        if (note.fileURL)
            if (auto day = dailyDayOf(folder, *note.fileURL); day && day->starts_with(month)) found.push_back(*day);
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    for (auto& d : found) days.push_back(std::move(d));
    return {200, json{{"month", month}, {"today", dayText(today)}, {"days", std::move(days)}}};
}

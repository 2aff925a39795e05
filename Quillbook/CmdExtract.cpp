// quillbook extract FILE [--json] [--collection DIR]: what the index takes from a note — tags,
// tasks, date references, wiki links, attachments and task counts.
#include "Quillbook/QBCommand.hpp"
#include "Quillbook/QBNoteBody.hpp"

#include "QBCore/notefile/QBDateOnly.hpp"
#include "QBCore/notefile/QBTagExtractor.hpp"
#include "QBCore/platform/QBISO8601.hpp"

#include <iostream>

namespace QBCmdExtract {

namespace {

using nlohmann::json;

json taskJSON(const QBTagExtractor::TaskInfo& t) {
    json j = {{"text", t.text},          {"isComplete", t.isComplete}, {"statusRaw", t.statusRaw},
              {"priority", t.priority},  {"contexts", t.contexts},     {"paragraphIndex", t.paragraphIndex},
              {"isOverdue", t.isOverdue}};
    if (t.dueDate) j["dueDate"] = QBISO8601::format(*t.dueDate);
    if (t.doneDate) j["doneDate"] = QBISO8601::format(*t.doneDate);
    if (t.project) j["project"] = *t.project;
    if (t.detail) j["detail"] = *t.detail;
    return j;
}

json resultJSON(const QBTagExtractor::ExtractionResult& r) {
    json tasks = json::array();
    for (const auto& t : r.tasks) tasks.push_back(taskJSON(t));
    return {{"tags", r.tags},
            {"hasActiveTasks", r.hasActiveTasks},
            {"activeTaskCount", r.activeTaskCount},
            {"doneTaskCount", r.doneTaskCount},
            {"overdueTaskCount", r.overdueTaskCount},
            {"dateRefs", r.dateRefs},
            {"tasks", tasks},
            {"imageAttachments", r.imageAttachments},
            {"backlinks", r.backlinks}};
}

std::string joined(const auto& items) {
    std::string out;
    for (const auto& s : items) out += (out.empty() ? "" : ", ") + std::string(s);
    return out.empty() ? "—" : out;
}

void printText(const QBTagExtractor::ExtractionResult& r) {
    static const char* const boxes[] = {"[ ]", "[/]", "[x]", "[-]"};
    std::cout << "tags: " << joined(r.tags) << "\n"
              << "backlinks: " << joined(r.backlinks) << "\n"
              << "dateRefs: " << joined(r.dateRefs) << "\n"
              << "attachments: " << joined(r.imageAttachments) << "\n"
              << "tasks: " << r.activeTaskCount << " active, " << r.doneTaskCount << " done, " << r.overdueTaskCount << " overdue\n";
    for (const auto& t : r.tasks) {
        std::cout << "  " << t.paragraphIndex << "\t" << boxes[t.statusRaw & 3] << " " << t.text;
        if (t.dueDay) std::cout << "  due " << QBDateOnly::formatDay(*t.dueDay) << (t.isOverdue ? " (overdue)" : "");
        if (t.doneDay) std::cout << "  done " << QBDateOnly::formatDay(*t.doneDay);
        if (t.priority) std::cout << "  priority " << t.priority;
        if (!t.contexts.empty()) std::cout << "  contexts " << joined(t.contexts);
        if (t.project) std::cout << "  project " << *t.project;
        std::cout << "\n";
        if (t.detail) std::cout << "\t> " << *t.detail << "\n";
    }
}

void run(const std::string& file, bool json, const std::string& collection) {
    QBTagExtractor::Options options;
    if (!collection.empty()) {
        if (!std::filesystem::is_directory(collection)) throw QBCommandError("“" + collection + "” is not a folder");
        options.collectionFolder = std::filesystem::path(collection);
        options.terms = QBProjectTerms::of(collection)->snapshot();
    }
    const auto result = QBTagExtractor::extract(readNoteBody(file), options);
    if (json) QBCLI::printJSON(resultJSON(result));
    else printText(result);
}

QBCommandRegistration reg(62, [](CLI::App& app) {
    auto* c = app.add_subcommand("extract", "Print what the index takes from a note: tags, tasks, dates, links, attachments");
    auto file = std::make_shared<std::string>();
    auto collection = std::make_shared<std::string>();
    auto json = std::make_shared<bool>(false);
    c->add_option("FILE", *file, "The note file (UTF-8 markdown)")->required();
    c->add_flag("--json", *json, "Print the extraction result as JSON");
    c->add_option("--collection", *collection,
                  "Collection folder: attachments must exist in its .attachments folder; its project words are used");
    c->callback([=] { run(*file, *json, *collection); });
});

}  // namespace

}  // namespace QBCmdExtract

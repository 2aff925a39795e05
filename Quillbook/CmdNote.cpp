// quillbook note FILE [--json]: what a note file's front matter holds, its hashes, and which task
// lines its task entries match. A file whose front matter the strict reader refuses is shown as
// the salvage reader sees it, and says so.
#include "Quillbook/QBCollectionFolder.hpp"
#include "Quillbook/QBCommand.hpp"

#include "QBCore/notefile/QBDocumentFile.hpp"
#include "QBCore/notefile/QBFrontMatter.hpp"
#include "QBCore/notefile/QBFrontMatterJSON.hpp"
#include "QBCore/notefile/QBSyncError.hpp"
#include "QBCore/notefile/QBTaskEntries.hpp"
#include "QBCore/notefile/QBTaskHash.hpp"
#include "QBCore/platform/QBDigest.hpp"
#include "QBCore/platform/QBISO8601.hpp"

#include <iostream>

namespace QBCmdNote {

namespace {

using nlohmann::json;

std::vector<std::string_view> bodyLines(std::string_view body) {
    std::vector<std::string_view> lines;
    std::size_t pos = 0;
    for (;;) {
        std::size_t nl = body.find('\n', pos);
        lines.push_back(body.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos));
        if (nl == std::string_view::npos) break;
        pos = nl + 1;
    }
    return lines;
}

// Each stored entry with the line it matches now (or none), then the task lines no entry claims.
json taskReport(const std::vector<TaskEntry>& entries, std::string_view body, const std::vector<std::string>& keywords) {
    const auto live = QBTaskEntries::liveTasks(body, keywords);
    const TaskEntryMatch m = QBTaskEntries::match(entries, live);
    const auto lines = bodyLines(body);
    json out = json::array();
    std::vector<int> claimed;
    for (const auto& e : entries) {
        json j = QBFrontMatterJSON::encode(e);
        for (const auto& [line, assigned] : m.assignments)
            if (assigned == e) {
                j["liveIndex"] = line;
                j["line"] = std::string(lines[line]);
                claimed.push_back(line);
                break;
            }
        out.push_back(j);
    }
    for (const auto& t : live)
        if (std::find(claimed.begin(), claimed.end(), t.lineIndex) == claimed.end())
            out.push_back({{"liveIndex", t.lineIndex}, {"line", std::string(lines[t.lineIndex])}, {"hash", t.candidateHashes.front()},
                           {"newTask", true}});
    return out;
}

std::string fileTitle(const std::filesystem::path& path) {
    std::string stem = path.stem().string();
    if (auto id = QBUUID::parse(stem); id && id->string() == stem) return "Untitled";
    return stem;
}

void printText(const json& r) {
    std::cout << "File:          " << r["file"].get<std::string>() << "\n";
    std::cout << "Title:         " << r["title"].get<std::string>() << "\n";
    std::cout << "File digest:   " << r["fileDigest"].get<std::string>() << "\n";
    const bool valid = r["frontMatterValid"].get<bool>();
    const json& fm = valid ? r["frontMatter"] : r.value("salvaged", json::object());
    if (!valid) {
        std::cout << r["problem"].get<std::string>() << "\n";
        if (!r.contains("salvaged")) {
            std::cout << "The salvage reader found no front matter block: the whole file is body.\n";
        } else {
            std::cout << "Showing what the salvage reader rescued:\n";
        }
    }
    auto field = [&](const char* label, const char* key) {
        if (fm.contains(key) && !(fm[key].is_array() && fm[key].empty())) std::cout << label << (fm[key].is_string() ? fm[key].get<std::string>() : fm[key].dump()) << "\n";
    };
    field("id:            ", "id");
    field("created:       ", "created");
    field("title line:    ", "title");
    field("folded:        ", "foldedIndices");
    field("cursor:        ", "cursorIndex");
    field("daily:         ", "dailyDate");
    for (const char* flag : {"nameLocked", "isFavourite", "isArchived", "isBook"})
        if (fm.contains(flag) && fm[flag].get<bool>()) std::cout << "flag:          " << flag << "\n";
    if (fm.contains("userProperties"))
        for (auto& [k, v] : fm["userProperties"].items()) std::cout << "property:      " << k << ": " << v.get<std::string>() << "\n";
    if (fm.contains("tagRanks"))
        for (auto& [k, v] : fm["tagRanks"].items()) std::cout << "tag rank:      " << k << ": " << v.get<std::string>() << "\n";
    std::cout << "Content hash:  stored " << (fm.contains("contentHash") ? fm["contentHash"].get<std::string>() : std::string("(none)"))
              << ", actual " << r["actualContentHash"].get<std::string>()
              << (fm.contains("contentHash") && fm["contentHash"] == r["actualContentHash"] ? " (matches)" : " (differs)") << "\n";
    std::cout << "Tasks:\n";
    for (const auto& t : r["tasks"]) {
        if (t.value("newTask", false)) {
            std::cout << "  (no entry)  line " << t["liveIndex"].get<int>() << ": " << t["line"].get<std::string>() << "\n";
        } else if (t.contains("line")) {
            std::cout << "  " << t["id"].get<std::string>() << "  line " << t["liveIndex"].get<int>() << ": "
                      << t["line"].get<std::string>() << "\n";
        } else {
            std::cout << "  " << t["id"].get<std::string>() << "  unmatched (was line " << t["paragraphIndex"].get<int>() << ")\n";
        }
    }
}

void run(const std::string& file, bool asJSON) {
    const std::filesystem::path path(file);
    const std::string text = QBCLI::readTextFile(path);
    json r = {{"file", path.string()}, {"title", fileTitle(path)}, {"fileDigest", QBDigest::content(text)}};
    std::string body;
    std::vector<TaskEntry> entries;
    try {
        auto parsed = QBFrontMatter::parse(text);
        r["frontMatterValid"] = true;
        r["frontMatter"] = QBFrontMatterJSON::encode(parsed.frontMatter);
        body = std::move(parsed.body);
        entries = parsed.frontMatter.taskEntries;
    } catch (const QBSyncError& e) {
        r["frontMatterValid"] = false;
        r["problem"] = e.withURL(path).errorDescription();
        if (auto s = QBFrontMatter::salvage(text)) {
            r["salvaged"] = QBFrontMatterJSON::encode(s->fields);
            body = std::move(s->body);
            entries = s->fields.taskEntries.value_or(std::vector<TaskEntry>{});
        } else {
            body = QBFrontMatter::bodyAsRead(text);
        }
    }
    r["actualContentHash"] = QBTaskHash::contentHash(body);
    r["tasks"] = taskReport(entries, body, projectTermsOf(path)->metadataKeywords);
    if (asJSON) QBCLI::printJSON(r);
    else printText(r);
}

QBCommandRegistration registration(210, [](CLI::App& app) {
    auto* cmd = app.add_subcommand("note", "Show a note file's front matter, hashes and task identities");
    auto file = std::make_shared<std::string>();
    auto asJSON = std::make_shared<bool>(false);
    cmd->add_option("FILE", *file, "The note file (.md)")->required();
    cmd->add_flag("--json", *asJSON, "Print JSON with the front matter's field names");
    cmd->callback([file, asJSON] { run(*file, *asJSON); });
});

}  // namespace

}  // namespace QBCmdNote

#include "QBCore/notefile/QBFrontMatterJSON.hpp"

#include "QBCore/platform/QBISO8601.hpp"

#include <stdexcept>

using nlohmann::json;

namespace {
std::string dayJSON(std::chrono::sys_days day) { return QBISO8601::format(QBInstant{day}); }

std::chrono::sys_days dayFromJSON(const json& v) {
    auto at = QBISO8601::parse(v.get<std::string>());
    if (!at) throw std::invalid_argument("dailyDate is not an ISO 8601 date");
    return std::chrono::floor<std::chrono::days>(*at);
}

QBUUID uuidFromJSON(const json& v, const char* field) {
    auto id = v.is_string() ? QBUUID::parse(v.get<std::string>()) : std::nullopt;
    if (!id) throw std::invalid_argument(std::string(field) + " is not a UUID");
    return *id;
}

json entriesJSON(const std::vector<TaskEntry>& entries) {
    json a = json::array();
    for (const auto& e : entries) a.push_back(QBFrontMatterJSON::encode(e));
    return a;
}
}  // namespace

json QBFrontMatterJSON::encode(const TaskEntry& e) {
    json j = {{"paragraphIndex", e.paragraphIndex}, {"id", e.id.string()}};
    if (e.hash) j["hash"] = *e.hash;
    return j;
}

json QBFrontMatterJSON::encode(const QBFileFrontMatter& fm) {
    json j = {{"id", fm.id.string()},
              {"created", QBISO8601::format(fm.created)},
              {"foldedIndices", fm.foldedIndices},
              {"cursorIndex", fm.cursorIndex},
              {"taskEntries", entriesJSON(fm.taskEntries)},
              {"userProperties", fm.userProperties},
              {"nameLocked", fm.nameLocked},
              {"isFavourite", fm.isFavourite},
              {"isArchived", fm.isArchived},
              {"isBook", fm.isBook},
              {"tagRanks", fm.tagRanks}};
    if (fm.title) j["title"] = *fm.title;
    if (fm.dailyDate) j["dailyDate"] = dayJSON(*fm.dailyDate);
    if (fm.contentHash) j["contentHash"] = *fm.contentHash;
    return j;
}

json QBFrontMatterJSON::encode(const SalvagedFields& s) {
    json j = {{"userProperties", s.userProperties}, {"tagRanks", s.tagRanks}};
    if (s.id) j["id"] = s.id->string();
    if (s.created) j["created"] = QBISO8601::format(*s.created);
    if (s.contentHash) j["contentHash"] = *s.contentHash;
    if (s.dailyDate) j["dailyDate"] = dayJSON(*s.dailyDate);
    if (s.cursorIndex) j["cursorIndex"] = *s.cursorIndex;
    if (s.foldedIndices) j["foldedIndices"] = *s.foldedIndices;
    if (s.taskEntries) j["taskEntries"] = entriesJSON(*s.taskEntries);
    if (s.nameLocked) j["nameLocked"] = *s.nameLocked;
    if (s.isFavourite) j["isFavourite"] = *s.isFavourite;
    if (s.isArchived) j["isArchived"] = *s.isArchived;
    if (s.isBook) j["isBook"] = *s.isBook;
    return j;
}

TaskEntry QBFrontMatterJSON::decodeTaskEntry(const json& v) {
    try {
        TaskEntry e{v.at("paragraphIndex").get<int>(), uuidFromJSON(v.at("id"), "id"), std::nullopt};
        if (v.contains("hash")) e.hash = v["hash"].get<std::string>();
        return e;
    } catch (const json::exception& e) {
        throw std::invalid_argument(std::string("task entry: ") + e.what());
    }
}

QBFileFrontMatter QBFrontMatterJSON::decode(const json& v) {
    try {
        QBFileFrontMatter fm;
        fm.id = uuidFromJSON(v.at("id"), "id");
        auto created = QBISO8601::parse(v.at("created").get<std::string>());
        if (!created) throw std::invalid_argument("created is not an ISO 8601 date-time");
        fm.created = *created;
        if (v.contains("title")) fm.title = v["title"].get<std::string>();
        if (v.contains("foldedIndices")) fm.foldedIndices = v["foldedIndices"].get<std::vector<int>>();
        if (v.contains("cursorIndex")) fm.cursorIndex = v["cursorIndex"].get<int>();
        if (v.contains("dailyDate")) fm.dailyDate = dayFromJSON(v["dailyDate"]);
        if (v.contains("taskEntries"))
            for (const auto& e : v["taskEntries"]) fm.taskEntries.push_back(decodeTaskEntry(e));
        if (v.contains("userProperties")) fm.userProperties = v["userProperties"].get<std::map<std::string, std::string>>();
        if (v.contains("nameLocked")) fm.nameLocked = v["nameLocked"].get<bool>();
        if (v.contains("isFavourite")) fm.isFavourite = v["isFavourite"].get<bool>();
        if (v.contains("isArchived")) fm.isArchived = v["isArchived"].get<bool>();
        if (v.contains("isBook")) fm.isBook = v["isBook"].get<bool>();
        if (v.contains("contentHash")) fm.contentHash = v["contentHash"].get<std::string>();
        if (v.contains("tagRanks")) fm.tagRanks = v["tagRanks"].get<std::map<std::string, std::string>>();
        return fm;
    } catch (const json::exception& e) {
        throw std::invalid_argument(std::string("front matter: ") + e.what());
    }
}

#include "QBCore/index/store/QBIndexEntities.hpp"

#include <nlohmann/json.hpp>

std::map<std::string, std::string> QBStringMapJSON::decode(const std::string& text) {
    std::map<std::string, std::string> out;
    nlohmann::json j = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!j.is_object()) return out;
    for (auto& [key, value] : j.items()) {
        if (!value.is_string()) return {};
        out.emplace(key, value.get<std::string>());
    }
    return out;
}

std::optional<std::string> QBStringMapJSON::encode(const std::map<std::string, std::string>& map) {
    try {
        return nlohmann::json(map).dump();
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;  // a key or value that is not UTF-8
    }
}

QBNote QBNote::make(std::string title, std::string text, bool isFavourite, std::optional<QBInstant> dailyDate) {
    QBNote note;
    note.title = std::move(title);
    note.text = std::move(text);
    note.isFavourite = isFavourite;
    note.dailyDate = dailyDate;
    const QBInstant now = QBNow();
    note.creationDate = now;
    note.setModifiedDate(now);
    return note;
}

void QBNote::setModifiedDate(QBInstant date) {
    modifiedDate = date;
    sortModifiedDate = std::chrono::floor<std::chrono::seconds>(date);
}

bool QBNote::setUserProperties(const std::map<std::string, std::string>& map) {
    auto encoded = QBStringMapJSON::encode(map);
    if (!encoded) return false;
    userPropertiesJSON = std::move(*encoded);
    return true;
}

bool QBNote::setTagRanks(const std::map<std::string, std::string>& map) {
    auto encoded = QBStringMapJSON::encode(map);
    if (!encoded) return false;
    tagRanksJSON = std::move(*encoded);
    return true;
}

#include "QBCore/index/collection/QBCollectionRecord.hpp"

#include "QBCore/platform/QBISO8601.hpp"

#include <array>

using json = nlohmann::json;

std::string QBCollectionModeName::name(QBCollectionMode mode) {
    switch (mode) {
    case QBCollectionMode::quillbook: return "quillbook";
    case QBCollectionMode::compatible: return "compatible";
    case QBCollectionMode::readOnly: return "readOnly";
    }
    return "quillbook";
}

std::optional<QBCollectionMode> QBCollectionModeName::parse(const std::string& name) {
    for (auto mode : {QBCollectionMode::quillbook, QBCollectionMode::compatible, QBCollectionMode::readOnly})
        if (QBCollectionModeName::name(mode) == name) return mode;
    return std::nullopt;
}

namespace {

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64Encode(const std::string& bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i + 2];
        for (int s : {18, 12, 6, 0}) out += kBase64[(v >> s) & 63];
    }
    if (i < bytes.size()) {
        unsigned v = (unsigned char)bytes[i] << 16;
        if (i + 1 < bytes.size()) v |= (unsigned char)bytes[i + 1] << 8;
        out += kBase64[(v >> 18) & 63];
        out += kBase64[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? kBase64[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::optional<std::string> fromBase64(const std::string& text) {
    std::array<int, 256> value;
    value.fill(-1);
    for (int i = 0; i < 64; ++i) value[(unsigned char)kBase64[i]] = i;
    if (text.size() % 4 != 0) return std::nullopt;
    std::string out;
    unsigned acc = 0;
    int bits = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '=') {
            if (i + 2 < text.size() || (i + 1 < text.size() && text[i + 1] != '=')) return std::nullopt;
            break;
        }
        int v = value[(unsigned char)text[i]];
        if (v < 0) return std::nullopt;
        acc = (acc << 6) | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((acc >> bits) & 0xff);
        }
    }
    return out;
}

[[noreturn]] void bad(const char* key) { throw QBCollectionRecordError(std::string("collection record: bad or missing “") + key + "”"); }

const json& field(const json& j, const char* key) {
    auto it = j.find(key);
    if (it == j.end()) bad(key);
    return *it;
}
std::string stringAt(const json& j, const char* key) {
    const json& v = field(j, key);
    if (!v.is_string()) bad(key);
    return v.get<std::string>();
}
std::optional<std::string> optionalStringAt(const json& j, const char* key) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) bad(key);
    return it->get<std::string>();
}
bool boolean(const json& j, const char* key) {
    const json& v = field(j, key);
    if (!v.is_boolean()) bad(key);
    return v.get<bool>();
}
QBInstant instantAt(const json& j, const char* key) {
    auto parsed = QBISO8601::parse(stringAt(j, key));
    if (!parsed) bad(key);
    return *parsed;
}

}  // namespace

json QBCollectionRecord::toJSON() const {
    json j = {
        {"id", id.string()},
        {"name", name},
        {"path", path},
        {"isCloudSynced", isCloudSynced},
        {"mode", QBCollectionModeName::name(mode)},
        {"createdDate", QBISO8601::format(createdDate)},
        {"lastOpenedDate", QBISO8601::format(lastOpenedDate)},
        {"noteCount", noteCount},
        {"userAcceptedRisk", userAcceptedRisk},
        {"isDefault", isDefault},
    };
    if (collectionDescription) j["collectionDescription"] = *collectionDescription;
    if (iconName) j["iconName"] = *iconName;
    if (tintColorHex) j["tintColorHex"] = *tintColorHex;
    if (bookmarkData) j["bookmarkData"] = base64Encode(*bookmarkData);
    return j;
}

QBCollectionRecord QBCollectionRecord::fromJSON(const json& j) {
    if (!j.is_object()) throw QBCollectionRecordError("collection record: not an object");
    QBCollectionRecord r;
    auto id = QBUUID::parse(stringAt(j, "id"));
    if (!id) bad("id");
    r.id = *id;
    r.name = stringAt(j, "name");
    r.collectionDescription = optionalStringAt(j, "collectionDescription");
    r.path = stringAt(j, "path");
    r.isCloudSynced = boolean(j, "isCloudSynced");
    auto mode = QBCollectionModeName::parse(stringAt(j, "mode"));
    if (!mode) bad("mode");
    r.mode = *mode;
    r.iconName = optionalStringAt(j, "iconName");
    r.tintColorHex = optionalStringAt(j, "tintColorHex");
    r.createdDate = instantAt(j, "createdDate");
    r.lastOpenedDate = instantAt(j, "lastOpenedDate");
    const json& count = field(j, "noteCount");
    if (!count.is_number_integer()) bad("noteCount");
    r.noteCount = count.get<std::int64_t>();
    if (auto data = optionalStringAt(j, "bookmarkData")) {
        r.bookmarkData = fromBase64(*data);
        if (!r.bookmarkData) bad("bookmarkData");
    }
    r.userAcceptedRisk = boolean(j, "userAcceptedRisk");
    r.isDefault = boolean(j, "isDefault");
    return r;
}

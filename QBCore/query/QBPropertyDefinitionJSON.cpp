#include "QBCore/query/QBPropertyDefinitionJSON.hpp"

#include "QBCore/platform/QBISO8601.hpp"

#include <array>
#include <cmath>
#include <string_view>

using json = nlohmann::json;

namespace {

constexpr std::array<std::string_view, 10> kKnownKeys = {"id", "name", "type", "options", "createdDate",
                                                         "expression", "isRequired", "minValue", "maxValue", "maxLength"};

[[noreturn]] void failDefinition(const std::string& message) { throw QBPropertyDefinitionError("property definition: " + message); }

[[noreturn]] void badDefinitionValue(std::string_view key, const json& value, std::string_view expected) {
    failDefinition("“" + std::string(key) + "” is " + value.dump(-1, ' ', false, json::error_handler_t::replace) + ", expected " +
         std::string(expected));
}

const json& requiredMember(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) failDefinition("missing key “" + std::string(key) + "”");
    return *it;
}

std::string requiredStringMember(const json& object, const char* key) {
    const json& value = requiredMember(object, key);
    if (!value.is_string()) badDefinitionValue(key, value, "a string");
    return value.get<std::string>();
}

// Absent and null both mean "not set".
const json* optionalKey(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

std::optional<double> optionalNumber(const json& object, const char* key) {
    const json* value = optionalKey(object, key);
    if (!value) return std::nullopt;
    if (!value->is_number()) badDefinitionValue(key, *value, "a number");
    return value->get<double>();
}

}  // namespace

json QBPropertyDefinitionJSON::encode(const QBPropertyDefinition& d) {
    json out = d.otherKeys.is_object() ? d.otherKeys : json::object();
    // otherKeys never decides a known field, even if a caller put one there.
    for (auto key : kKnownKeys) out.erase(std::string(key));
    out["id"] = d.id.string();
    out["name"] = d.name;
    out["type"] = QBPropertyTypeName::caseName(d.type);
    out["options"] = d.options;
    out["createdDate"] = QBISO8601::format(d.createdDate);
    if (d.expression) out["expression"] = *d.expression;
    if (d.isRequired) out["isRequired"] = true;
    if (d.minValue) out["minValue"] = *d.minValue;
    if (d.maxValue) out["maxValue"] = *d.maxValue;
    if (d.maxLength) out["maxLength"] = *d.maxLength;
    return out;
}

QBPropertyDefinition QBPropertyDefinitionJSON::decode(const json& object) {
    if (!object.is_object()) failDefinition("not a JSON object");
    QBPropertyDefinition d;

    const std::string id = requiredStringMember(object, "id");
    auto parsedID = QBUUID::parse(id);
    if (!parsedID) badDefinitionValue("id", id, "a UUID");
    d.id = *parsedID;

    d.name = requiredStringMember(object, "name");

    const std::string type = requiredStringMember(object, "type");
    auto parsedType = QBPropertyTypeName::parse(type);
    if (!parsedType) badDefinitionValue("type", type, "a property type such as \"text\"");
    d.type = *parsedType;

    const json& options = requiredMember(object, "options");
    if (!options.is_array()) badDefinitionValue("options", options, "an array of strings");
    for (const auto& option : options) {
        if (!option.is_string()) badDefinitionValue("options", options, "an array of strings");
        d.options.push_back(option.get<std::string>());
    }

    const std::string created = requiredStringMember(object, "createdDate");
    auto parsedDate = QBISO8601::parse(created);
    if (!parsedDate) badDefinitionValue("createdDate", created, "an ISO 8601 date");
    d.createdDate = *parsedDate;

    if (const json* value = optionalKey(object, "expression")) d.expression = *value;
    if (const json* value = optionalKey(object, "isRequired")) {
        if (!value->is_boolean()) badDefinitionValue("isRequired", *value, "true or false");
        d.isRequired = value->get<bool>();
    }
    d.minValue = optionalNumber(object, "minValue");
    d.maxValue = optionalNumber(object, "maxValue");
    if (const json* value = optionalKey(object, "maxLength")) {
        // 12.0 is a whole number written by a tool that only has doubles; 12.5 is not.
        if (!value->is_number() || (value->is_number_float() && std::trunc(value->get<double>()) != value->get<double>()))
            badDefinitionValue("maxLength", *value, "a whole number");
        d.maxLength = value->is_number_float() ? static_cast<std::int64_t>(value->get<double>()) : value->get<std::int64_t>();
    }

    for (const auto& [key, value] : object.items())
        if (std::find(kKnownKeys.begin(), kKnownKeys.end(), key) == kKnownKeys.end()) d.otherKeys[key] = value;
    return d;
}

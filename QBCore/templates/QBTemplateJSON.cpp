#include "QBCore/templates/QBTemplateJSON.hpp"

#include "QBCore/platform/QBISO8601.hpp"
#include "QBCore/platform/QBJSON.hpp"

#include <algorithm>

using json = nlohmann::json;

namespace {

[[noreturn]] void fail(const std::string& message) { throw QBTemplateError("template: " + message); }

std::string show(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

[[noreturn]] void badValue(const std::string& key, const json& value, std::string_view expected) {
    fail("“" + key + "” is " + show(value) + ", expected " + std::string(expected));
}

// Absent and null both mean "not set".
const json* optionalField(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

std::string textAt(const json& object, const std::string& where, const char* key, bool required) {
    const json* value = optionalField(object, key);
    if (!value) {
        if (required) fail("missing key “" + where + key + "”");
        return {};
    }
    if (!value->is_string()) badValue(where + key, *value, "a string");
    return value->get<std::string>();
}

std::optional<std::string> optionalString(const json& object, const char* key) {
    const json* value = optionalField(object, key);
    if (!value) return std::nullopt;
    if (!value->is_string()) badValue(key, *value, "a string");
    return value->get<std::string>();
}

bool flag(const json& object, const std::string& where, const char* key) {
    const json* value = optionalField(object, key);
    if (!value) return false;
    if (!value->is_boolean()) badValue(where + key, *value, "true or false");
    return value->get<bool>();
}

QBUUID uuidIn(const json& object, const std::string& where) {
    const std::string text = textAt(object, where, "id", true);
    auto id = QBUUID::parse(text);
    if (!id) badValue(where + "id", text, "a UUID");
    return *id;
}

std::vector<std::string> strings(const json& object, const std::string& where, const char* key) {
    const json* value = optionalField(object, key);
    if (!value) return {};
    if (!value->is_array()) badValue(where + key, *value, "an array of strings");
    std::vector<std::string> out;
    for (const auto& item : *value) {
        if (!item.is_string()) badValue(where + key, *value, "an array of strings");
        out.push_back(item.get<std::string>());
    }
    return out;
}

QBInstant dateAt(const json& object, const char* key) {
    const std::string text = textAt(object, "", key, true);
    auto instant = QBISO8601::parse(text);
    if (!instant) badValue(key, text, "an ISO 8601 date-time such as \"2025-03-14T09:30:00Z\"");
    return *instant;
}

json encodeParameter(const QBTemplateParameter& p) {
    return {{"id", p.id.string()},
            {"name", p.name},
            {"label", p.label},
            {"type", std::string(QBPropertyTypeName::caseName(p.type))},
            {"options", p.options},
            {"defaultValue", p.defaultValue},
            {"required", p.required},
            {"autoTagNote", p.autoTagNote}};
}

QBTemplateParameter decodeParameter(const json& object, const std::string& where) {
    if (!object.is_object()) fail("“" + where + "” is not an object");
    const std::string prefix = where + ".";
    QBTemplateParameter p;
    p.id = uuidIn(object, prefix);
    p.name = textAt(object, prefix, "name", true);
    p.label = textAt(object, prefix, "label", false);
    if (p.label.empty()) p.label = p.name;
    if (const json* type = optionalField(object, "type")) {
        auto parsed = type->is_string() ? QBPropertyTypeName::parse(type->get<std::string>()) : std::nullopt;
        if (!parsed) badValue(prefix + "type", *type, "a property type such as \"text\" or \"singleSelect\"");
        p.type = *parsed;
    }
    p.options = strings(object, prefix, "options");
    p.defaultValue = textAt(object, prefix, "defaultValue", false);
    p.required = flag(object, prefix, "required");
    p.autoTagNote = flag(object, prefix, "autoTagNote");
    return p;
}

}  // namespace

json QBTemplateJSON::encode(const QBTemplate& t) {
    json parameters = json::array();
    for (const auto& p : t.parameters) parameters.push_back(encodeParameter(p));
    json out = {{"id", t.id.string()},
                {"name", t.name},
                {"createdDate", QBISO8601::format(t.createdDate)},
                {"modifiedDate", QBISO8601::format(t.modifiedDate)},
                {"parameters", parameters},
                {"propertyDefaults", t.propertyDefaults},
                {"tags", t.tags},
                {"titleTemplate", t.titleTemplate},
                {"bodyTemplate", t.bodyTemplate}};
    if (t.description) out["description"] = *t.description;
    if (t.icon) out["icon"] = *t.icon;
    if (t.category) out["category"] = *t.category;
    return out;
}

std::string QBTemplateJSON::text(const QBTemplate& value) { return QBJSON::write(encode(value)); }

QBTemplate QBTemplateJSON::decode(const json& object) {
    if (!object.is_object()) fail("the document is not a JSON object");
    QBTemplate t;
    t.id = uuidIn(object, "");
    t.name = textAt(object, "", "name", true);
    t.description = optionalString(object, "description");
    t.icon = optionalString(object, "icon");
    t.category = optionalString(object, "category");
    t.createdDate = dateAt(object, "createdDate");
    t.modifiedDate = dateAt(object, "modifiedDate");
    if (const json* list = optionalField(object, "parameters")) {
        if (!list->is_array()) badValue("parameters", *list, "an array of parameters");
        for (std::size_t i = 0; i < list->size(); ++i)
            t.parameters.push_back(decodeParameter((*list)[i], "parameters[" + std::to_string(i) + "]"));
    }
    for (std::size_t i = 0; i < t.parameters.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (t.parameters[i].name == t.parameters[j].name)
                fail("two parameters are named “" + t.parameters[i].name + "”; a placeholder must name one");
    if (const json* defaults = optionalField(object, "propertyDefaults")) {
        if (!defaults->is_object()) badValue("propertyDefaults", *defaults, "an object of strings");
        for (const auto& [key, value] : defaults->items()) {
            if (!value.is_string()) badValue("propertyDefaults." + key, value, "a string");
            t.propertyDefaults[key] = value.get<std::string>();
        }
    }
    t.tags = strings(object, "", "tags");
    t.titleTemplate = textAt(object, "", "titleTemplate", false);
    t.bodyTemplate = textAt(object, "", "bodyTemplate", false);
    return t;
}

QBTemplate QBTemplateJSON::parse(std::string_view text) {
    json document;
    try {
        document = json::parse(text);
    } catch (const json::exception& e) {
        fail(std::string("not valid JSON: ") + e.what());
    }
    return decode(document);
}

#include "QBCore/query/QBSavedQueryJSON.hpp"

#include "QBCore/platform/QBISO8601.hpp"
#include "QBCore/platform/QBJSON.hpp"

using json = nlohmann::json;

namespace {

// Where in the document a key sits, for messages: "rules[1].op", "taskGroup.rules[0].field".
std::string path(std::string_view where, std::string_view key) {
    return where.empty() ? std::string(key) : std::string(where) + "." + std::string(key);
}

[[noreturn]] void failQuery(const std::string& message) { throw QBSavedQueryError("saved query: " + message); }

[[noreturn]] void missing(std::string_view where, std::string_view key) { failQuery("missing key “" + path(where, key) + "”"); }

[[noreturn]] void badQueryValue(std::string_view where, std::string_view key, const json& value, std::string_view expected) {
    failQuery("“" + path(where, key) + "” is " + value.dump(-1, ' ', false, json::error_handler_t::replace) + ", expected " +
         std::string(expected));
}

const json& required(const json& object, std::string_view where, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) missing(where, key);
    return *it;
}

std::string requiredString(const json& object, std::string_view where, const char* key) {
    const json& value = required(object, where, key);
    if (!value.is_string()) badQueryValue(where, key, value, "a string");
    return value.get<std::string>();
}

// Absent and null both mean "not set".
const json* optionalMember(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

json encodeRule(const QBQueryRule& rule) {
    return {{"field", QBQueryRule::caseName(rule.field)}, {"op", QBQueryRule::caseName(rule.op)}, {"value", rule.value}};
}

json encodeRuleList(const std::vector<QBQueryRule>& rules) {
    json out = json::array();
    for (const auto& rule : rules) out.push_back(encodeRule(rule));
    return out;
}

QBQueryRule decodeRule(const json& object, const std::string& where) {
    if (!object.is_object()) failQuery("“" + where + "” is not an object");
    QBQueryRule rule;
    const std::string field = requiredString(object, where, "field");
    auto parsedField = QBQueryRule::parseField(field);
    if (!parsedField) badQueryValue(where, "field", field, "a rule field such as \"tag\"");
    const std::string op = requiredString(object, where, "op");
    auto parsedOp = QBQueryRule::parseOperator(op);
    if (!parsedOp) badQueryValue(where, "op", op, "a rule operator such as \"is\"");
    rule.field = *parsedField;
    rule.op = *parsedOp;
    rule.value = requiredString(object, where, "value");
    return rule;
}

std::vector<QBQueryRule> decodeRuleList(const json& object, std::string_view where, const char* key = "rules") {
    const json& list = required(object, where, key);
    if (!list.is_array()) badQueryValue(where, key, list, "an array of rules");
    std::vector<QBQueryRule> rules;
    rules.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i)
        rules.push_back(decodeRule(list[i], path(where, key) + "[" + std::to_string(i) + "]"));
    return rules;
}

}  // namespace

json QBSavedQueryJSON::encodeRules(const std::vector<QBQueryRule>& rules) { return encodeRuleList(rules); }

std::vector<QBQueryRule> QBSavedQueryJSON::decodeRules(const json& object, const char* key) { return decodeRuleList(object, "", key); }

json QBSavedQueryJSON::encode(const QBSavedQuery& query) {
    json out = {
        {"id", query.id.string()},
        {"name", query.name},
        {"combiner", QBSavedQuery::caseName(query.combiner)},
        {"rules", encodeRuleList(query.rules)},
        {"createdDate", QBISO8601::format(query.createdDate)},
    };
    if (query.symbolName) out["symbolName"] = *query.symbolName;
    if (query.tintColorName) out["tintColorName"] = *query.tintColorName;
    if (query.isBuiltIn) out["isBuiltIn"] = *query.isBuiltIn;
    if (query.taskGroup) out["taskGroup"] = json{{"rules", encodeRuleList(query.taskGroup->rules)}};
    return out;
}

std::string QBSavedQueryJSON::text(const QBSavedQuery& query) { return QBJSON::write(encode(query)); }

QBSavedQuery QBSavedQueryJSON::decode(const json& object) {
    if (!object.is_object()) failQuery("the document is not a JSON object");
    QBSavedQuery query;

    const std::string id = requiredString(object, "", "id");
    auto parsedID = QBUUID::parse(id);
    if (!parsedID) badQueryValue("", "id", id, "a UUID");
    query.id = *parsedID;

    query.name = requiredString(object, "", "name");

    const std::string combiner = requiredString(object, "", "combiner");
    auto parsedCombiner = QBSavedQuery::parseCombiner(combiner);
    if (!parsedCombiner) badQueryValue("", "combiner", combiner, "\"all\" or \"any\"");
    query.combiner = *parsedCombiner;

    query.rules = decodeRuleList(object, "");

    const std::string created = requiredString(object, "", "createdDate");
    auto parsedDate = QBISO8601::parse(created);
    if (!parsedDate) badQueryValue("", "createdDate", created, "an ISO 8601 date");
    query.createdDate = *parsedDate;

    for (auto [key, target] : {std::pair{"symbolName", &query.symbolName}, std::pair{"tintColorName", &query.tintColorName}}) {
        if (const json* value = optionalMember(object, key)) {
            if (!value->is_string()) badQueryValue("", key, *value, "a string");
            *target = value->get<std::string>();
        }
    }
    if (const json* value = optionalMember(object, "isBuiltIn")) {
        if (!value->is_boolean()) badQueryValue("", "isBuiltIn", *value, "true or false");
        query.isBuiltIn = value->get<bool>();
    }
    if (const json* value = optionalMember(object, "taskGroup")) {
        if (!value->is_object()) badQueryValue("", "taskGroup", *value, "an object");
        query.taskGroup = QBTaskRuleGroup{decodeRuleList(*value, "taskGroup")};
    }
    return query;
}

QBSavedQuery QBSavedQueryJSON::parse(std::string_view text) {
    json document;
    try {
        document = json::parse(text.begin(), text.end());
    } catch (const json::parse_error& error) {
        failQuery(std::string("not JSON: ") + error.what());
    }
    return decode(document);
}

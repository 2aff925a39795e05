#include "QBCore/query/QBDatabaseViewJSON.hpp"

#include "QBCore/platform/QBISO8601.hpp"
#include "QBCore/platform/QBJSON.hpp"
#include "QBCore/query/QBComputedExpressionJSON.hpp"
#include "QBCore/query/QBSavedQueryJSON.hpp"

using json = nlohmann::json;

namespace {

[[noreturn]] void failView(const std::string& message) { throw QBDatabaseViewError("database view: " + message); }

std::string shownJSON(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

const json* optional(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

std::string requiredViewString(const json& object, const std::string& where, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) failView("missing key “" + where + key + "”");
    if (!it->is_string()) failView("“" + where + key + "” is " + shownJSON(*it) + ", expected a string");
    return it->get<std::string>();
}

QBSavedQuery::Combiner combiner(const json& value, const char* key) {
    if (!value.is_string()) failView(std::string("“") + key + "” is " + shownJSON(value) + ", expected \"all\" or \"any\"");
    auto parsed = QBSavedQuery::parseCombiner(value.get<std::string>());
    if (!parsed) failView(std::string("“") + key + "” is " + shownJSON(value) + ", expected \"all\" or \"any\"");
    return *parsed;
}

// Rules keep the saved-query form; its errors are rethrown as ours.
std::vector<QBQueryRule> rules(const json& object, const char* key) {
    try {
        return QBSavedQueryJSON::decodeRules(object, key);
    } catch (const QBSavedQueryError& e) {
        failView(e.what());
    }
}

json encodeColumn(const QBDatabaseColumn& column) {
    json kind;
    if (auto* b = std::get_if<QBDatabaseColumn::BuiltInColumn>(&column.kind))
        kind = {{"builtIn", {{"_0", QBDatabaseColumn::caseName(*b)}}}};
    else if (auto* p = std::get_if<QBDatabaseColumn::UserProperty>(&column.kind))
        kind = {{"userProperty", {{"name", p->name}}}};
    else if (auto* c = std::get_if<QBComputedColumn>(&column.kind))
        kind = {{"computed", {{"_0", QBComputedExpressionJSON::encode(*c)}}}};
    else if (auto* i = std::get_if<QBDatabaseColumn::Item>(&column.kind))
        kind = {{"item", {{"_0", i->stored}}}};
    json out = {{"id", column.id.string()}, {"kind", kind}};
    if (column.width) out["width"] = *column.width;
    return out;
}

QBDatabaseColumn decodeColumn(const json& object, const std::string& where) {
    if (!object.is_object()) failView("“" + where + "” is not an object");
    QBDatabaseColumn column;
    auto id = QBUUID::parse(requiredViewString(object, where + ".", "id"));
    if (!id) failView("“" + where + ".id” is not a UUID");
    column.id = *id;
    auto kind = object.find("kind");
    if (kind == object.end() || !kind->is_object() || kind->size() != 1)
        failView("“" + where + ".kind” must be an object with one key: builtIn, userProperty, computed or item");
    const std::string& name = kind->begin().key();
    const json& payload = kind->begin().value();
    if (!payload.is_object()) failView("“" + where + ".kind." + name + "” is not an object");
    if (name == "builtIn") {
        auto b = payload.contains("_0") && payload["_0"].is_string() ? QBDatabaseColumn::parseBuiltIn(payload["_0"].get<std::string>())
                                                                     : std::nullopt;
        if (!b) failView("“" + where + ".kind.builtIn._0” is " + shownJSON(payload.value("_0", json())) + ", expected a built-in column such as \"title\"");
        column.kind = *b;
    } else if (name == "userProperty") {
        column.kind = QBDatabaseColumn::UserProperty{requiredViewString(payload, where + ".kind.userProperty.", "name")};
    } else if (name == "computed") {
        if (!payload.contains("_0")) failView("missing key “" + where + ".kind.computed._0”");
        try {
            column.kind = QBComputedExpressionJSON::decodeColumn(payload["_0"]);
        } catch (const std::exception& e) {
            failView("“" + where + ".kind.computed”: " + e.what());
        }
    } else if (name == "item") {
        const json field = payload.value("_0", json());
        std::string key = field.is_object() && field.contains("key") && field["key"].is_string() ? field["key"].get<std::string>()
                          : field.is_string()                                                   ? field.get<std::string>()
                                                                                                : "";
        if (key.empty()) failView("“" + where + ".kind.item._0” names no item field");
        column.kind = QBDatabaseColumn::Item{key, field};
    } else {
        failView("“" + where + ".kind” has the unknown kind “" + name + "”");
    }
    if (const json* width = optional(object, "width")) {
        if (!width->is_number()) failView("“" + where + ".width” is " + shownJSON(*width) + ", expected a number");
        column.width = width->get<double>();
    }
    return column;
}

}  // namespace

json QBDatabaseViewJSON::encode(const QBDatabaseView& view) {
    json propertyRules = json::array();
    for (const auto& r : view.propertyFilterRules)
        propertyRules.push_back({{"propertyName", r.propertyName}, {"op", QBPropertyFilterRule::caseName(r.op)}, {"value", r.value}});
    json columns = json::array();
    for (const auto& c : view.columns) columns.push_back(encodeColumn(c));
    json out = {
        {"id", view.id.string()},
        {"name", view.name},
        {"createdDate", QBISO8601::format(view.createdDate)},
        {"filterCombiner", QBSavedQuery::caseName(view.filterCombiner)},
        {"filterRules", QBSavedQueryJSON::encodeRules(view.filterRules)},
        {"propertyFilterRules", propertyRules},
        {"columns", columns},
        {"sortAscending", view.sortAscending},
    };
    if (view.source) out["source"] = QBDatabaseView::caseName(*view.source);
    if (view.itemFilterRules) out["itemFilterRules"] = QBSavedQueryJSON::encodeRules(*view.itemFilterRules);
    if (view.itemFilterCombiner) out["itemFilterCombiner"] = QBSavedQuery::caseName(*view.itemFilterCombiner);
    if (view.taskGroup) out["taskGroup"] = {{"rules", QBSavedQueryJSON::encodeRules(view.taskGroup->rules)}};
    if (view.sortColumn) out["sortColumn"] = *view.sortColumn;
    if (view.groupByColumn) out["groupByColumn"] = *view.groupByColumn;
    return out;
}

std::string QBDatabaseViewJSON::text(const QBDatabaseView& view) { return QBJSON::write(encode(view)); }

QBDatabaseView QBDatabaseViewJSON::decode(const json& object) {
    if (!object.is_object()) failView("the document is not a JSON object");
    QBDatabaseView view;
    auto id = QBUUID::parse(requiredViewString(object, "", "id"));
    if (!id) failView("“id” is not a UUID");
    view.id = *id;
    view.name = requiredViewString(object, "", "name");
    auto created = QBISO8601::parse(requiredViewString(object, "", "createdDate"));
    if (!created) failView("“createdDate” is not an ISO 8601 date");
    view.createdDate = *created;
    if (const json* v = optional(object, "filterCombiner")) view.filterCombiner = combiner(*v, "filterCombiner");
    if (optional(object, "filterRules")) view.filterRules = rules(object, "filterRules");
    if (const json* list = optional(object, "propertyFilterRules")) {
        if (!list->is_array()) failView("“propertyFilterRules” is not an array");
        for (std::size_t i = 0; i < list->size(); ++i) {
            const json& r = (*list)[i];
            const std::string where = "propertyFilterRules[" + std::to_string(i) + "].";
            if (!r.is_object()) failView("“" + where + "” is not an object");
            QBPropertyFilterRule rule;
            rule.propertyName = requiredViewString(r, where, "propertyName");
            const std::string op = requiredViewString(r, where, "op");
            auto parsed = QBPropertyFilterRule::parseOperator(op);
            if (!parsed) failView("“" + where + "op” is \"" + op + "\", expected a property filter operator such as \"contains\"");
            rule.op = *parsed;
            rule.value = requiredViewString(r, where, "value");
            view.propertyFilterRules.push_back(std::move(rule));
        }
    }
    if (const json* v = optional(object, "source")) {
        auto source = v->is_string() ? QBDatabaseView::parseSource(v->get<std::string>()) : std::nullopt;
        if (!source) failView("“source” is " + shownJSON(*v) + ", expected \"bikeRows\", \"noteTasks\" or \"both\"");
        view.source = *source;
    }
    if (optional(object, "itemFilterRules")) view.itemFilterRules = rules(object, "itemFilterRules");
    if (const json* v = optional(object, "itemFilterCombiner")) view.itemFilterCombiner = combiner(*v, "itemFilterCombiner");
    if (const json* v = optional(object, "taskGroup")) {
        if (!v->is_object()) failView("“taskGroup” is not an object");
        view.taskGroup = QBTaskRuleGroup{rules(*v, "rules")};
    }
    if (const json* list = optional(object, "columns")) {
        if (!list->is_array()) failView("“columns” is not an array");
        for (std::size_t i = 0; i < list->size(); ++i) view.columns.push_back(decodeColumn((*list)[i], "columns[" + std::to_string(i) + "]"));
    }
    for (auto [key, target] : {std::pair{"sortColumn", &view.sortColumn}, std::pair{"groupByColumn", &view.groupByColumn}}) {
        if (const json* v = optional(object, key)) {
            if (!v->is_string()) failView(std::string("“") + key + "” is " + shownJSON(*v) + ", expected a column key");
            *target = v->get<std::string>();
        }
    }
    if (const json* v = optional(object, "sortAscending")) {
        if (!v->is_boolean()) failView("“sortAscending” is " + shownJSON(*v) + ", expected true or false");
        view.sortAscending = v->get<bool>();
    }
    return view;
}

QBDatabaseView QBDatabaseViewJSON::parse(std::string_view text) {
    json document;
    try {
        document = json::parse(text.begin(), text.end());
    } catch (const json::parse_error& error) {
        failView(std::string("not JSON: ") + error.what());
    }
    return decode(document);
}

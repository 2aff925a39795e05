#include "QBCore/templates/QBTemplateParameters.hpp"

#include "QBCore/query/QBPropertyValue.hpp"

namespace {

std::string quotedName(const std::string& s) { return "“" + s + "”"; }

// The property check speaks of properties; here the thing checked is a parameter.
std::string parameterMessage(std::string message) {
    constexpr std::string_view kProperty = "Property ";
    if (message.starts_with(kProperty)) message.replace(0, kProperty.size(), "Parameter ");
    return message;
}

}  // namespace

std::map<std::string, std::string> QBTemplateParameters::values(const QBTemplate& t, const std::map<std::string, std::string>& given) {
    for (const auto& [name, value] : given) {
        if (t.parameter(name)) continue;
        std::string known;
        for (const auto& p : t.parameters) known += (known.empty() ? "" : ", ") + p.name;
        throw QBTemplateError("The template " + quotedName(t.name) + " has no parameter named " + quotedName(name) +
                              (known.empty() ? "; it takes none." : "; its parameters are: " + known + "."));
    }
    std::map<std::string, std::string> out;
    for (const auto& p : t.parameters) {
        auto it = given.find(p.name);
        std::string value = it != given.end() ? it->second : std::string();
        if (value.empty()) value = p.defaultValue;
        // A derived value is computed for notes, never typed; as a parameter it is plain text.
        const QBPropertyType type = p.type == QBPropertyType::derived ? QBPropertyType::text : p.type;
        const QBPropertyDefinition definition{.name = p.name, .type = type, .options = p.options, .isRequired = p.required};
        try {
            out[p.name] = QBPropertyValue::checked(definition, value).value_or("");
        } catch (const QBPropertyValueError& e) {
            throw QBTemplateError("The template " + quotedName(t.name) + ": " + parameterMessage(e.what()));
        }
    }
    return out;
}

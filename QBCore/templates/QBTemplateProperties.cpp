#include "QBCore/templates/QBTemplateProperties.hpp"

#include "QBCore/query/QBPropertySchemaStore.hpp"
#include "QBCore/query/QBPropertyValue.hpp"

std::map<std::string, std::string> QBTemplateProperties::checked(const QBTemplate& t, const DefinitionLookup& lookup) {
    const std::string where = "The template “" + t.name + "”: ";
    std::map<std::string, std::string> out;
    for (const auto& [key, value] : t.propertyDefaults) {
        if (auto problem = QBPropertySchemaStore::propertyKeyProblem(key)) throw QBTemplateError(where + *problem);
        std::optional<QBPropertyDefinition> definition = lookup ? lookup(key) : std::nullopt;
        // A property the schema does not define is free text: still one line, never blank.
        if (!definition) definition = QBPropertyDefinition{.name = key, .type = QBPropertyType::text};
        std::optional<std::string> stored;
        try {
            stored = QBPropertyValue::checked(*definition, value);
        } catch (const QBPropertyValueError& e) {
            throw QBTemplateError(where + e.what());
        }
        if (!stored) continue;
        if (out.contains(definition->name))
            throw QBTemplateError(where + "the properties “" + key + "” and “" + definition->name + "” are the same property.");
        out[definition->name] = *stored;
    }
    return out;
}

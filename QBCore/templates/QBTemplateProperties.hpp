#pragma once
// A template's default property values, held to the same checks as a property set by hand
// (quillbook props set): the key must be one a note's front matter can carry as a user property
// (not "id", "created", "title", a "qb-" key or another of the front matter's own), and the value
// must be one line, and suit the property's definition when the collection's schema has one.
#include "QBCore/query/QBPropertyDefinition.hpp"
#include "QBCore/templates/QBTemplate.hpp"

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace QBTemplateProperties {

// The schema's definition for a property name (letter case ignored), or none.
using DefinitionLookup = std::function<std::optional<QBPropertyDefinition>(const std::string& name)>;

// The properties a new note from `t` starts with: each key under the definition's spelling when
// there is one, each value as the check stores it; empty values are left out. Throws
// QBTemplateError naming the template, the key and the value. `lookup` may be empty (no schema).
std::map<std::string, std::string> checked(const QBTemplate& t, const DefinitionLookup& lookup);

}  // namespace QBTemplateProperties

#pragma once
// The values a person gave a template's parameters, made complete and checked before anything
// is resolved: a parameter left out (or given empty) takes its default value; a required one
// must then have a value; a value must suit the parameter's type the way a property of that type
// would (a number, a yyyy-MM-dd day, one of the options of a select, …; QBPropertyValue); and
// every name given must be one of the template's parameters, so a mistyped name is refused
// rather than silently resolving to nothing.
#include "QBCore/templates/QBTemplate.hpp"

#include <map>
#include <string>

namespace QBTemplateParameters {
// Every parameter of `t` by name with its value (empty when it has none), as the check stores it
// (a select value in its option's spelling, a checkbox as "true" or "false"). Throws
// QBTemplateError naming the template, the parameter and the value.
std::map<std::string, std::string> values(const QBTemplate& t, const std::map<std::string, std::string>& given);
}  // namespace QBTemplateParameters

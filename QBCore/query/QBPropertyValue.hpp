#pragma once
// Checking a value typed for a property against its definition, and turning it into the text
// the front matter keeps. Pure; used where a value is set outside the property editor (the
// command line), so that what lands in a note is what the editor would have accepted.
//
// Per type: number and rating take a plain decimal (sign, digits, fraction, exponent; no inf, nan
// or hex) within minValue/maxValue; text, url, email, phone and project at most maxLength Unicode
// scalars; singleSelect one of the options, letter case ignored, kept in the option's spelling;
// multiSelect items that are each an option (QBMultiSelectValue); date "yyyy-MM-dd"; dateTime
// "yyyy-MM-ddTHH:mm" with optional ":ss"; checkbox true/false/yes/no, kept as "true" or "false";
// url a scheme and something after it; email one "@" between a name and a dotted domain; phone
// digits with spaces and "+-()./"; derived is computed and never set. Surrounding white space is
// not part of any value (the front matter reader trims it anyway).
#include "QBCore/query/QBPropertyDefinition.hpp"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// The message names the property and the value and says what would be accepted.
struct QBPropertyValueError : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

namespace QBPropertyValue {
// The text to store for `value`, or none when the value is empty (the property is removed).
// `existing` is the note's current value: a multi-select value keeps its form (comma or flow
// list); a list that the comma form cannot carry (an item with ",") is written as a flow list.
// Throws QBPropertyValueError; an empty value for a required property is refused.
std::optional<std::string> checked(const QBPropertyDefinition& definition, std::string_view value,
                                   std::optional<std::string_view> existing = std::nullopt);
}  // namespace QBPropertyValue

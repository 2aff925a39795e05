#pragma once
// The types a user-defined property can have. Stored by case name, so the names below are part
// of the schema file's format: renaming a case makes every definition of that type unreadable.
// Labels are what the property editor shows.
#include <optional>
#include <span>
#include <string_view>

enum class QBPropertyType {
    text,
    number,
    date,
    dateTime,
    checkbox,
    singleSelect,
    multiSelect,
    url,
    email,
    phone,
    rating,
    derived,
    project,
};

namespace QBPropertyTypeName {
std::span<const QBPropertyType> all();  // in declaration order
std::string_view caseName(QBPropertyType type);  // "singleSelect"
std::string_view label(QBPropertyType type);     // "Single Select"
std::optional<QBPropertyType> parse(std::string_view caseName);  // exact case name, as stored
// What a person may type: the case name or the label, letter case ignored ("multiselect",
// "Date + Time").
std::optional<QBPropertyType> parseLoose(std::string_view text);
}  // namespace QBPropertyTypeName

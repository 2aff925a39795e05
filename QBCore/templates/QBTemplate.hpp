#pragma once
// A note template: the stored data a new note is made from. A title pattern and a body pattern
// with "{{…}}" placeholders (QBTemplateResolver), the tags and user properties the new note
// starts with, and the parameters a person fills in when creating it.
//
// Plain values; QBTemplateStore keeps them as one JSON file each, and QBTemplateJSON is the one
// reader and writer of that form.
#include "QBCore/platform/QBClock.hpp"
#include "QBCore/platform/QBUUID.hpp"
#include "QBCore/query/QBPropertyType.hpp"

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct QBTemplateParameter {
    QBUUID id = QBUUID::random();
    std::string name;   // the placeholder key: "{{name}}"
    std::string label;  // what the form shows
    QBPropertyType type = QBPropertyType::text;  // picks the input and the check of the value
    std::vector<std::string> options;            // the choices of the select types
    std::string defaultValue;
    bool required = false;
    bool autoTagNote = false;  // the value also becomes a tag of the new note

    friend bool operator==(const QBTemplateParameter&, const QBTemplateParameter&) = default;
};

struct QBTemplate {
    QBUUID id = QBUUID::random();  // also the file name
    std::string name;
    std::optional<std::string> description;
    std::optional<std::string> icon;
    std::optional<std::string> category;
    QBInstant createdDate = QBNow();
    QBInstant modifiedDate = createdDate;
    std::vector<QBTemplateParameter> parameters;  // in display order
    std::map<std::string, std::string> propertyDefaults;
    std::vector<std::string> tags;
    std::string titleTemplate;
    std::string bodyTemplate;

    const QBTemplateParameter* parameter(const std::string& name) const;

    friend bool operator==(const QBTemplate&, const QBTemplate&) = default;
};

// A template that cannot be read, saved or used as asked. The message names the template, the
// parameter or the value, and says what would be accepted.
struct QBTemplateError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

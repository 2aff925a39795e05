#include "QBCore/query/QBPropertyType.hpp"

#include "QBCore/platform/QBUnicode.hpp"

#include <array>

namespace {
struct Names {
    QBPropertyType type;
    std::string_view caseName;
    std::string_view label;
};

constexpr std::array<Names, 13> kTypeNames{{
    {QBPropertyType::text, "text", "Text"},
    {QBPropertyType::number, "number", "Number"},
    {QBPropertyType::date, "date", "Date"},
    {QBPropertyType::dateTime, "dateTime", "Date + Time"},
    {QBPropertyType::checkbox, "checkbox", "Checkbox"},
    {QBPropertyType::singleSelect, "singleSelect", "Single Select"},
    {QBPropertyType::multiSelect, "multiSelect", "Multi Select"},
    {QBPropertyType::url, "url", "URL"},
    {QBPropertyType::email, "email", "Email"},
    {QBPropertyType::phone, "phone", "Phone"},
    {QBPropertyType::rating, "rating", "Rating"},
    {QBPropertyType::derived, "derived", "Derived"},
    {QBPropertyType::project, "project", "Project"},
}};

constexpr std::array<QBPropertyType, 13> kAll = [] {
    std::array<QBPropertyType, 13> out{};
    for (std::size_t i = 0; i < kTypeNames.size(); ++i) out[i] = kTypeNames[i].type;
    return out;
}();

const Names& namesOf(QBPropertyType type) { return kTypeNames[static_cast<std::size_t>(type)]; }
}  // namespace

std::span<const QBPropertyType> QBPropertyTypeName::all() { return kAll; }
std::string_view QBPropertyTypeName::caseName(QBPropertyType type) { return namesOf(type).caseName; }
std::string_view QBPropertyTypeName::label(QBPropertyType type) { return namesOf(type).label; }

std::optional<QBPropertyType> QBPropertyTypeName::parse(std::string_view name) {
    for (const auto& n : kTypeNames)
        if (n.caseName == name) return n.type;
    return std::nullopt;
}

std::optional<QBPropertyType> QBPropertyTypeName::parseLoose(std::string_view text) {
    const std::string wanted = QBUnicode::asciiLower(QBUnicode::trimmed(text));
    for (const auto& n : kTypeNames)
        if (QBUnicode::asciiLower(n.caseName) == wanted || QBUnicode::asciiLower(n.label) == wanted) return n.type;
    return std::nullopt;
}

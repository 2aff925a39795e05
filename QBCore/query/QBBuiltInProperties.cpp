#include "QBCore/query/QBBuiltInProperties.hpp"

#include "QBCore/platform/QBUnicode.hpp"

#include <vector>

namespace {
const std::vector<QBPropertyDefinition>& builtIns() {
    static const std::vector<QBPropertyDefinition> all = {QBPropertyDefinition{
        .id = QBBuiltInProperties::kManuscriptRoleID,
        .name = "manuscript-role",
        .type = QBPropertyType::singleSelect,
        .options = {"chapter", "scene", "part", "title-page", "front-matter", "end-matter", "plain", "skip"},
        .createdDate = QBInstant{},
    }};
    return all;
}
}  // namespace

const QBPropertyDefinition& QBBuiltInProperties::manuscriptRole() { return builtIns().front(); }

std::span<const QBPropertyDefinition> QBBuiltInProperties::all() { return builtIns(); }

bool QBBuiltInProperties::isBuiltIn(const QBUUID& id) {
    for (const auto& d : builtIns())
        if (d.id == id) return true;
    return false;
}

const QBPropertyDefinition* QBBuiltInProperties::named(std::string_view name) {
    const std::string wanted = QBUnicode::toLower(name);
    for (const auto& d : builtIns())
        if (QBUnicode::toLower(d.name) == wanted) return &d;
    return nullptr;
}

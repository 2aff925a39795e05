#pragma once
// The definitions every collection has without a schema file: today only "manuscript-role", the
// role of a note in a bound manuscript. They are never stored, cannot be changed or deleted, and
// a stored definition with a built-in's name never shadows it.
#include "QBCore/query/QBPropertyDefinition.hpp"

#include <span>
#include <string_view>

struct QBBuiltInProperties {
    static constexpr QBUUID kManuscriptRoleID{{0, 0, 0, 0, 0, 0, 0x40, 0, 0x80, 0, 0, 0, 0, 0, 0, 1}};

    static const QBPropertyDefinition& manuscriptRole();
    static std::span<const QBPropertyDefinition> all();
    static bool isBuiltIn(const QBUUID& id);
    // The built-in whose name equals `name` ignoring case, or nullptr.
    static const QBPropertyDefinition* named(std::string_view name);
};

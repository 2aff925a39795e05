#pragma once
// A saved query: a named, rule-based filter over the notes of one collection, stored as one JSON
// file per query (QBSavedQueryJSON). `rules` are note-level and combine by `combiner`; a task
// group, when it has rules, asks for one task of the note that satisfies all of them.
//
// Three built-in queries have fixed ids. They are recognised by id alone (never by `isBuiltIn`),
// and their rules come from the definitions here, whatever a file says, so editing a file cannot
// change what "Overdue" finds.
#include "QBCore/platform/QBClock.hpp"
#include "QBCore/platform/QBUUID.hpp"
#include "QBCore/query/QBQueryRule.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct QBSavedQuery {
    enum class Combiner { all, any };

    QBUUID id = QBUUID::random();
    std::string name;
    Combiner combiner = Combiner::all;
    std::vector<QBQueryRule> rules;
    QBInstant createdDate = QBNow();
    std::optional<std::string> symbolName;     // absent: defaultSymbolName(id)
    std::optional<std::string> tintColorName;  // "red", "orange", "blue", "default"
    std::optional<bool> isBuiltIn;
    std::optional<QBTaskRuleGroup> taskGroup;

    static std::string_view caseName(Combiner combiner);  // "all", "any"
    static std::optional<Combiner> parseCombiner(std::string_view name);

    // The fixed ids of "Overdue", "Due Today" and "Due This Week".
    static constexpr QBUUID kOverdueID{{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}};
    static constexpr QBUUID kDueTodayID{{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2}};
    static constexpr QBUUID kDueThisWeekID{{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3}};

    // The three built-in queries as first seeded: their rules, default symbol and seeded tint,
    // created 0, 1 and 2 seconds after 2001-01-01 00:00:00 UTC so that they sort first.
    static std::span<const QBSavedQuery> builtIns();
    static std::span<const QBUUID> builtInIDs();
    static const QBSavedQuery* builtIn(const QBUUID& id);  // nullptr for any other id
    // The icon shown when `symbolName` is absent: the built-in's own, else "magnifyingglass".
    static std::string defaultSymbolName(const QBUUID& id);

    // A query read from a file with its rule content (combiner, rules, task group) replaced by the
    // built-in definition when its id is a built-in's; name, icon, tint and date stay as read.
    QBSavedQuery withBuiltInRules() const;

    friend bool operator==(const QBSavedQuery&, const QBSavedQuery&) = default;
};

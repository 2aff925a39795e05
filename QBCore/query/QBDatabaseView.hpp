#pragma once
// A database view: a saved table over the notes of a collection — which notes (the rules of a
// saved query plus filters on user properties), which columns (note facts, user properties,
// computed expressions), sort, grouping and widths. Stored one JSON file per view
// (QBDatabaseViewJSON, QBDatabaseViewStore); evaluated by QBDatabaseViewEvaluator.
//
// A view may instead list task items (`source`). Of the item modes only `noteTasks` is
// evaluated: one row per task of the notes that pass the view's note filters, with item columns
// for the task's fields, and item rules that are task-level query rules (QBQueryRule, as a
// task group's) combined by `itemFilterCombiner`. `bikeRows` and `both` are kept in the file
// but not evaluated.
#include "QBCore/query/QBComputedExpression.hpp"
#include "QBCore/query/QBSavedQuery.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

enum class QBItemSource { bikeRows, noteTasks, both };

struct QBDatabaseColumn {
    enum class BuiltInColumn { title, dateModified, dateCreated, tags, activeTaskCount, doneTaskCount, overdueTaskCount, wordCount, size, isFavourite };
    struct UserProperty {
        std::string name;
        friend bool operator==(const UserProperty&, const UserProperty&) = default;
    };
    // A task item's field, for views over task items: "text", "status", "dateDue", "priority",
    // "project", "contexts", "note" (the note's title). The stored object is kept as written so
    // fields of other item modes survive a rewrite.
    struct Item {
        std::string key;
        nlohmann::json stored;  // the payload object; {"key": key} for items we make
        friend bool operator==(const Item& a, const Item& b) { return a.key == b.key && a.stored == b.stored; }
    };
    using Kind = std::variant<BuiltInColumn, UserProperty, QBComputedColumn, Item>;

    QBUUID id = QBUUID::random();
    Kind kind = BuiltInColumn::title;
    std::optional<double> width;

    // "built:title", "prop:status", "comp:<UPPER-CASE UUID>", "item:dateDue": what sortColumn and
    // groupByColumn name, so a sort survives reordering, widths and expression edits.
    std::string key() const;
    // The header: the built-in's label, the property name, the computed column's label, the item key.
    std::string label() const;

    static std::span<const BuiltInColumn> allBuiltIns();
    static std::string_view caseName(BuiltInColumn column);
    static std::string_view label(BuiltInColumn column);  // "Title", "Modified", …
    static std::optional<BuiltInColumn> parseBuiltIn(std::string_view name);

    friend bool operator==(const QBDatabaseColumn&, const QBDatabaseColumn&) = default;
};

struct QBPropertyFilterRule {
    enum class Operator { is, isNot, contains, doesNotContain, isEmpty, isNotEmpty, greaterThan, lessThan };

    std::string propertyName;
    Operator op = Operator::is;
    std::string value;

    // The rule still needs a value: a blank value for contains, does not contain, greater or less than.
    bool isIncomplete() const;

    static std::span<const Operator> allOperators();
    static std::string_view caseName(Operator op);
    static std::string_view label(Operator op);
    static std::optional<Operator> parseOperator(std::string_view name);

    friend bool operator==(const QBPropertyFilterRule&, const QBPropertyFilterRule&) = default;
};

struct QBDatabaseView {
    QBUUID id = QBUUID::random();
    std::string name;
    QBInstant createdDate = QBNow();
    QBSavedQuery::Combiner filterCombiner = QBSavedQuery::Combiner::all;
    std::vector<QBQueryRule> filterRules;
    std::vector<QBPropertyFilterRule> propertyFilterRules;
    std::optional<QBItemSource> source;
    std::optional<std::vector<QBQueryRule>> itemFilterRules;
    std::optional<QBSavedQuery::Combiner> itemFilterCombiner;
    std::optional<QBTaskRuleGroup> taskGroup;
    std::vector<QBDatabaseColumn> columns;
    std::optional<std::string> sortColumn;
    bool sortAscending = true;
    std::optional<std::string> groupByColumn;

    static std::string_view caseName(QBItemSource source);
    static std::optional<QBItemSource> parseSource(std::string_view name);

    friend bool operator==(const QBDatabaseView&, const QBDatabaseView&) = default;
};

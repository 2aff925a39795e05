#pragma once
// Evaluates a database view over candidate notes into a table: rows of cell texts, sorted and
// grouped, with the summary of aggregate columns. Pure, like QBQueryExecutor: the answer depends
// on the view, the candidates, the schema's multi-select names and the clock.
//
// Choices where the view's meaning is left open:
// - Sorting: numbers (counts, sizes, numeric property values, computed numbers, days until due)
//   compare as numbers and dates chronologically; other text with an ICU collator of the locale
//   (root when none), so "Éclair" sorts beside "eclair" and "item 10" after "item 9". In a column
//   that mixes numbers and text, the text sorts after the numbers, and empty cells ("", "—",
//   "÷0") after everything, in either direction. Rows that compare equal keep the candidates' order.
// - Groups come in the order of their first row after sorting; each is labelled with its cell
//   text ("" for empty cells) and counted "Total (1 note)" / "Total (N notes)".
// - Dates show as "yyyy-MM-dd HH:mm" in the clock's zone; "Favourite" as "Yes" / "No"; "Size" in
//   bytes; "Overdue Tasks" counts the tasks overdue now (17:00 on the due day), not the count
//   stored when the note was indexed.
// - Task items (`source` = noteTasks): one row per task of the notes that pass the note filters,
//   item rules applied as task-level query rules. Item columns: "text", "status" ("open",
//   "done"), "dateDue" (yyyy-MM-dd), "priority", "project", "contexts", "note" (its note's title);
//   built-in, property and computed columns show the task's note. Other sources throw
//   QBDatabaseViewUnsupported.
#include "QBCore/index/store/QBIndexContext.hpp"
#include "QBCore/query/QBDatabaseView.hpp"
#include "QBCore/query/QBQueryExecutor.hpp"

#include <map>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

struct QBDatabaseViewUnsupported : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct QBDatabaseViewTable {
    struct Column {
        std::string key, label;
    };
    struct Row {
        QBUUID note;
        std::optional<QBUUID> task;  // task item rows
        std::vector<std::string> cells;  // one per column
    };
    struct Group {
        std::string value;
        std::vector<std::size_t> rows;  // indices into `rows`
        std::string total;              // "Total (3 notes)"
    };
    std::vector<Column> columns;
    std::vector<Row> rows;
    std::vector<Group> groups;  // empty when the view is not grouped
    // Per column: the aggregate of an aggregate column over all rows, nullopt for the others.
    std::vector<std::optional<std::string>> summary;
};

struct QBDatabaseViewEvaluator {
    struct Settings {
        std::set<std::string> multiSelectNames;  // lower-cased, from the property schema
        std::string localeID;                    // dates of dateOffset and the text collation; "" = default
    };

    // The notes to read for a view: its standard rules narrowed in SQL as a saved query's are,
    // with note texts only when a column or rule reads them.
    static QBIndexContext::NoteScan scanFor(const QBDatabaseView& view);

    // Throws QBDatabaseViewUnsupported for the item sources other than noteTasks.
    static QBDatabaseViewTable evaluate(const QBDatabaseView& view, std::span<const QBQueryExecutor::Candidate> candidates,
                                        const Settings& settings);

    // One property filter rule against a note's user properties (looked up by exact name, then
    // ignoring case).
    static bool propertyRuleHolds(const QBPropertyFilterRule& rule, const std::map<std::string, std::string>& properties,
                                  const std::set<std::string>& multiSelectNames);

    static std::string totalLabel(std::size_t count, bool tasks = false);  // "Total (1 note)", "Total (2 notes)"
};

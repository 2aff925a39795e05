#include "QBCore/query/QBDatabaseViewEvaluator.hpp"

#include "QBCore/platform/QBDateFormat.hpp"
#include "QBCore/platform/QBISO8601.hpp"
#include "QBCore/platform/QBUnicode.hpp"
#include "QBCore/query/QBComputedEvaluator.hpp"
#include "QBCore/query/QBComputedExpressionJSON.hpp"
#include "QBCore/query/QBMultiSelectValue.hpp"
#include "QBCore/query/QBQueryCandidates.hpp"
#include "QBCore/query/QBQueryValues.hpp"
#include "QBCore/query/QBWordCount.hpp"

#include <unicode/coll.h>
#include <unicode/locid.h>

#include <algorithm>
#include <memory>

namespace {

using Built = QBDatabaseColumn::BuiltInColumn;
using PropOp = QBPropertyFilterRule::Operator;
using Candidate = QBQueryExecutor::Candidate;

bool hasStandardRules(const QBDatabaseView& view) {
    return !view.filterRules.empty() || (view.taskGroup && !view.taskGroup->rules.empty());
}

QBSavedQuery standardQuery(const QBDatabaseView& view) {
    QBSavedQuery query;
    query.combiner = view.filterCombiner;
    query.rules = view.filterRules;
    query.taskGroup = view.taskGroup;
    return query;
}

bool readsText(const QBDatabaseColumn& column) {
    if (auto* b = std::get_if<Built>(&column.kind)) return *b == Built::wordCount;
    if (auto* c = std::get_if<QBComputedColumn>(&column.kind))
        return QBComputedExpressionJSON::encode(c->expression).dump().find("\"wordCount\"") != std::string::npos;
    return false;
}

const std::string* propertyText(const std::map<std::string, std::string>& properties, const std::string& name) {
    if (auto it = properties.find(name); it != properties.end()) return &it->second;
    for (const auto& [key, value] : properties)
        if (QBQueryValues::equalsIgnoringCase(key, name)) return &value;
    return nullptr;
}

// What a cell sorts by. Empty cells sort last whichever the direction.
struct SortKey {
    enum class Kind { number, text, empty };
    Kind kind = Kind::empty;
    double number = 0;
    std::string text;  // the collation key of the text
};

class Collation {
public:
    explicit Collation(const std::string& localeID) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale locale = localeID.empty() ? icu::Locale::getRoot() : icu::Locale(localeID.c_str());
        collator_.reset(icu::Collator::createInstance(locale, status));
        if (U_FAILURE(status)) collator_.reset();
        if (collator_) collator_->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);  // "item 9" before "item 10"
    }
    std::string key(const std::string& text) const {
        if (!collator_) return text;
        const icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
        std::string out(64, '\0');
        int32_t length = collator_->getSortKey(u, reinterpret_cast<uint8_t*>(out.data()), static_cast<int32_t>(out.size()));
        if (length > static_cast<int32_t>(out.size())) {
            out.resize(length);
            length = collator_->getSortKey(u, reinterpret_cast<uint8_t*>(out.data()), length);
        }
        out.resize(length > 0 ? length - 1 : 0);  // without the terminating zero
        return out;
    }

private:
    std::unique_ptr<icu::Collator> collator_;
};

SortKey numberKey(double n) { return {SortKey::Kind::number, n, {}}; }
SortKey textKey(const std::string& text, const Collation& collation) {
    if (text.empty()) return {};
    return {SortKey::Kind::text, 0, collation.key(text)};
}

// The number a computed cell shows, when it shows one: "12", "2.50", "33%", "Today", "3d",
// "-2d (overdue)".
std::optional<double> shownNumber(const std::string& cell) {
    if (auto n = QBQueryValues::decimal(cell)) return n;
    if (cell == "Today") return 0.0;
    for (std::string_view suffix : {"%", "d", "d (overdue)"}) {
        if (cell.size() > suffix.size() && std::string_view(cell).ends_with(suffix))
            if (auto n = QBQueryValues::decimal(std::string_view(cell).substr(0, cell.size() - suffix.size()))) return n;
    }
    return std::nullopt;
}

// One row being built: the note (and task) it shows, its properties decoded once.
struct RowSource {
    const Candidate* candidate;
    const QBTask* task = nullptr;
    std::map<std::string, std::string> properties;
};

struct Evaluation {
    const QBDatabaseView& view;
    const QBDatabaseViewEvaluator::Settings& settings;
    QBDateFormatter dateFormat = QBDateFormatter::inCurrentZone("yyyy-MM-dd HH:mm");
    QBDateFormatter dayFormat = QBDateFormatter::inCurrentZone("yyyy-MM-dd");

    QBComputedInput input(const RowSource& row) const { return {row.candidate->note, row.candidate->tasks, row.properties}; }

    std::string number(double n) const { return QBComputedEvaluator::formatNumber(n); }

    std::pair<std::string, SortKey> builtIn(Built column, const RowSource& row, const Collation& collation) const {
        const QBNote& note = row.candidate->note;
        auto count = [&](double n) { return std::pair{number(n), numberKey(n)}; };
        switch (column) {
        case Built::title: return {note.title, textKey(note.title, collation)};
        case Built::dateModified:
            return {dateFormat.format(note.modifiedDate), numberKey(static_cast<double>(note.modifiedDate.time_since_epoch().count()))};
        case Built::dateCreated:
            return {dateFormat.format(note.creationDate), numberKey(static_cast<double>(note.creationDate.time_since_epoch().count()))};
        case Built::tags: {
            std::vector<std::string> tags(row.candidate->tags.begin(), row.candidate->tags.end());
            std::sort(tags.begin(), tags.end());
            std::string joined;
            for (const auto& tag : tags) joined += (joined.empty() ? "" : ", ") + tag;
            return {joined, textKey(joined, collation)};
        }
        case Built::activeTaskCount: return count(static_cast<double>(note.activeTaskCount));
        case Built::doneTaskCount: return count(static_cast<double>(note.doneTaskCount));
        case Built::overdueTaskCount:
            return count(QBComputedEvaluator::value(Operand::builtIn(Operand::BuiltInField::overdueTaskCount), input(row)).value_or(0));
        case Built::wordCount: return count(static_cast<double>(QBWordCount::count(note.text)));
        case Built::size: return count(static_cast<double>(note.size));
        case Built::isFavourite: return {note.isFavourite ? "Yes" : "No", numberKey(note.isFavourite ? 1 : 0)};
        }
        return {};
    }

    std::pair<std::string, SortKey> item(const std::string& key, const RowSource& row, const Collation& collation) const {
        const QBTask* task = row.task;
        if (!task) return {};
        std::string text;
        if (key == "text") text = task->text;
        else if (key == "status") text = task->isComplete ? "done" : "open";
        else if (key == "dateDue") {
            if (!task->dateDue) return {};
            return {dayFormat.format(*task->dateDue), numberKey(static_cast<double>(task->dateDue->time_since_epoch().count()))};
        } else if (key == "priority") {
            if (task->priority <= 0) return {};
            return {number(static_cast<double>(task->priority)), numberKey(static_cast<double>(task->priority))};
        } else if (key == "project") text = task->project.value_or("");
        else if (key == "contexts") {
            for (const auto& c : task->contexts) text += (text.empty() ? "" : ", ") + c;
        } else if (key == "note") text = row.candidate->note.title;
        return {text, textKey(text, collation)};
    }

    std::pair<std::string, SortKey> cell(const QBDatabaseColumn& column, const RowSource& row, const Collation& collation) const {
        if (auto* b = std::get_if<Built>(&column.kind)) return builtIn(*b, row, collation);
        if (auto* i = std::get_if<QBDatabaseColumn::Item>(&column.kind)) return item(i->key, row, collation);
        if (auto* p = std::get_if<QBDatabaseColumn::UserProperty>(&column.kind)) {
            const std::string* value = propertyText(row.properties, p->name);
            if (!value || value->empty()) return {};
            if (settings.multiSelectNames.contains(QBUnicode::toLower(p->name))) {
                const std::string shown = QBMultiSelectValue::normalize(*value);
                return {shown, textKey(shown, collation)};
            }
            if (auto n = QBQueryValues::decimal(*value)) return {*value, numberKey(*n)};
            return {*value, textKey(*value, collation)};
        }
        const auto& computed = std::get<QBComputedColumn>(column.kind);
        std::string shown = QBComputedEvaluator::evaluate(computed.expression, input(row), settings.localeID);
        if (computed.expression.kind() == QBComputedExpression::Kind::aggregate) return {shown, {}};
        if (shown == QBComputedEvaluator::kMissing || shown == QBComputedEvaluator::kDivisionByZero) return {shown, {}};
        if (auto* offset = std::get_if<QBComputedExpression::DateOffset>(&computed.expression.value)) {
            // Every row moves by the same amount, so the base date orders them as the offset does.
            auto base = QBComputedEvaluator::date(offset->base, input(row));
            return {shown, base ? numberKey(static_cast<double>(base->time_since_epoch().count())) : SortKey{}};
        }
        if (auto n = shownNumber(shown)) return {shown, numberKey(*n)};
        return {shown, textKey(shown, collation)};
    }
};

bool before(const SortKey& a, const SortKey& b, bool ascending) {
    if (a.kind == SortKey::Kind::empty || b.kind == SortKey::Kind::empty) return a.kind != SortKey::Kind::empty && b.kind == SortKey::Kind::empty;
    // Text among numbers is mostly a value that failed to be one ("ten"): after the numbers, either way.
    if (a.kind != b.kind) return a.kind == SortKey::Kind::number;
    if (a.kind == SortKey::Kind::number) return ascending ? a.number < b.number : a.number > b.number;
    return ascending ? a.text < b.text : a.text > b.text;
}

}  // namespace

QBIndexContext::NoteScan QBDatabaseViewEvaluator::scanFor(const QBDatabaseView& view) {
    QBIndexContext::NoteScan scan;
    if (hasStandardRules(view)) scan = QBQueryCandidates::scanFor(standardQuery(view));
    else scan.withText = false;
    scan.withText = scan.withText || std::any_of(view.columns.begin(), view.columns.end(), readsText);
    if (view.source == QBItemSource::noteTasks && scan.requirement == QBIndexContext::NoteScan::Requirement::none)
        scan.requirement = QBIndexContext::NoteScan::Requirement::anyTask;
    return scan;
}

bool QBDatabaseViewEvaluator::propertyRuleHolds(const QBPropertyFilterRule& rule, const std::map<std::string, std::string>& properties,
                                                const std::set<std::string>& multiSelectNames) {
    const std::string* found = propertyText(properties, rule.propertyName);
    const std::string v = found ? *found : std::string();
    const std::string& t = rule.value;
    if (multiSelectNames.contains(QBUnicode::toLower(rule.propertyName))) {
        std::vector<std::string> items = QBMultiSelectValue::parse(v);
        for (auto& item : items) item = QBUnicode::toLower(item);
        const std::string wanted = QBUnicode::toLower(QBUnicode::trimmed(t));
        const bool has = std::find(items.begin(), items.end(), wanted) != items.end();
        switch (rule.op) {
        case PropOp::is: return items.size() == 1 && items[0] == wanted;
        case PropOp::isNot: return !(items.size() == 1 && items[0] == wanted);
        case PropOp::contains: return has;
        case PropOp::doesNotContain: return !has;
        case PropOp::isEmpty: return items.empty();
        case PropOp::isNotEmpty: return !items.empty();
        case PropOp::greaterThan:
        case PropOp::lessThan: return false;
        }
        return false;
    }
    switch (rule.op) {
    case PropOp::is: return QBUnicode::toLower(v) == QBUnicode::toLower(t);
    case PropOp::isNot: return QBUnicode::toLower(v) != QBUnicode::toLower(t);
    case PropOp::contains: return QBQueryValues::containsIgnoringCase(v, t);
    case PropOp::doesNotContain: return !QBQueryValues::containsIgnoringCase(v, t);
    case PropOp::isEmpty: return v.empty();
    case PropOp::isNotEmpty: return !v.empty();
    case PropOp::greaterThan:
    case PropOp::lessThan: {
        auto a = QBQueryValues::decimal(v), b = QBQueryValues::decimal(t);
        if (!a || !b) return false;
        return rule.op == PropOp::greaterThan ? *a > *b : *a < *b;
    }
    }
    return false;
}

std::string QBDatabaseViewEvaluator::totalLabel(std::size_t count, bool tasks) {
    const char* noun = tasks ? (count == 1 ? " task" : " tasks") : (count == 1 ? " note" : " notes");
    return "Total (" + std::to_string(count) + noun + ")";
}

QBDatabaseViewTable QBDatabaseViewEvaluator::evaluate(const QBDatabaseView& view, std::span<const Candidate> candidates,
                                                      const Settings& settings) {
    if (view.source && *view.source != QBItemSource::noteTasks)
        throw QBDatabaseViewUnsupported("The view \"" + view.name + "\" lists " + std::string(QBDatabaseView::caseName(*view.source)) +
                                        " items, which are not supported; only note tasks (\"noteTasks\") are.");
    // 1. The standard rules, exactly as a saved query.
    const std::vector<Candidate> passed = hasStandardRules(view) ? QBQueryExecutor::filter(candidates, standardQuery(view))
                                                                 : std::vector<Candidate>(candidates.begin(), candidates.end());

    // 2. Property filters, under the same combiner. Properties are decoded once per note, and
    //    only when something reads them.
    const bool needsProperties = !view.propertyFilterRules.empty() ||
                                 std::any_of(view.columns.begin(), view.columns.end(), [](const QBDatabaseColumn& c) {
                                     return !std::holds_alternative<Built>(c.kind) && !std::holds_alternative<QBDatabaseColumn::Item>(c.kind);
                                 });
    std::vector<RowSource> sources;
    sources.reserve(passed.size());
    for (const Candidate& candidate : passed) {
        RowSource source{&candidate, nullptr, needsProperties ? candidate.note.userProperties() : std::map<std::string, std::string>{}};
        if (!view.propertyFilterRules.empty()) {
            auto holds = [&](const QBPropertyFilterRule& r) { return propertyRuleHolds(r, source.properties, settings.multiSelectNames); };
            const auto& rules = view.propertyFilterRules;
            const bool ok = view.filterCombiner == QBSavedQuery::Combiner::any ? std::any_of(rules.begin(), rules.end(), holds)
                                                                               : std::all_of(rules.begin(), rules.end(), holds);
            if (!ok) continue;
        }
        sources.push_back(std::move(source));
    }

    // Task items: one row per task that passes the item rules.
    const bool taskItems = view.source == QBItemSource::noteTasks;
    if (taskItems) {
        std::vector<RowSource> items;
        const auto& itemRules = view.itemFilterRules ? *view.itemFilterRules : std::vector<QBQueryRule>{};
        const bool any = view.itemFilterCombiner == QBSavedQuery::Combiner::any;
        for (const RowSource& source : sources) {
            for (const QBTask& task : source.candidate->tasks) {
                auto holds = [&](const QBQueryRule& r) { return QBQueryExecutor::ruleHolds(r, task); };
                const bool ok = itemRules.empty() || (any ? std::any_of(itemRules.begin(), itemRules.end(), holds)
                                                          : std::all_of(itemRules.begin(), itemRules.end(), holds));
                if (ok) items.push_back({source.candidate, &task, source.properties});
            }
        }
        sources = std::move(items);
    }

    // 3. Cells, and the sort keys of the sort and group columns.
    QBDatabaseViewTable table;
    for (const auto& column : view.columns) table.columns.push_back({column.key(), column.label()});
    const Collation collation(settings.localeID);
    const Evaluation evaluation{view, settings};
    auto columnIndex = [&](const std::optional<std::string>& key) -> std::optional<std::size_t> {
        if (!key) return std::nullopt;
        for (std::size_t i = 0; i < view.columns.size(); ++i)
            if (table.columns[i].key == *key) return i;
        return std::nullopt;  // a key of a column since removed: no sort, no grouping
    };
    const auto sortIndex = columnIndex(view.sortColumn);
    const auto groupIndex = columnIndex(view.groupByColumn);

    std::vector<SortKey> sortKeys;
    table.rows.reserve(sources.size());
    for (const RowSource& source : sources) {
        QBDatabaseViewTable::Row row{source.candidate->note.id, source.task ? std::optional(source.task->id) : std::nullopt, {}};
        row.cells.reserve(view.columns.size());
        for (std::size_t i = 0; i < view.columns.size(); ++i) {
            auto [text, key] = evaluation.cell(view.columns[i], source, collation);
            row.cells.push_back(std::move(text));
            if (sortIndex == i) sortKeys.push_back(std::move(key));
        }
        table.rows.push_back(std::move(row));
    }

    // 4. Sort (stable: equal rows keep the index order).
    if (sortIndex) {
        std::vector<std::size_t> order(table.rows.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return before(sortKeys[a], sortKeys[b], view.sortAscending); });
        std::vector<QBDatabaseViewTable::Row> sorted;
        std::vector<RowSource> sortedSources;
        sorted.reserve(order.size());
        sortedSources.reserve(order.size());
        for (std::size_t i : order) {
            sorted.push_back(std::move(table.rows[i]));
            sortedSources.push_back(std::move(sources[i]));
        }
        table.rows = std::move(sorted);
        sources = std::move(sortedSources);
    }

    // 5. Groups, in the order of their first row.
    if (groupIndex) {
        std::map<std::string, std::size_t> groupOf;
        for (std::size_t r = 0; r < table.rows.size(); ++r) {
            const std::string& value = table.rows[r].cells[*groupIndex];
            auto [it, added] = groupOf.try_emplace(value, table.groups.size());
            if (added) table.groups.push_back({value, {}, {}});
            table.groups[it->second].rows.push_back(r);
        }
        for (auto& group : table.groups) group.total = totalLabel(group.rows.size(), taskItems);
    }

    // 6. Aggregates over every row of the view.
    table.summary.assign(view.columns.size(), std::nullopt);
    std::vector<QBComputedInput> inputs;
    for (std::size_t i = 0; i < view.columns.size(); ++i) {
        auto* computed = std::get_if<QBComputedColumn>(&view.columns[i].kind);
        if (!computed) continue;
        auto* aggregate = std::get_if<QBComputedExpression::Aggregate>(&computed->expression.value);
        if (!aggregate) continue;
        if (inputs.empty())
            for (const RowSource& source : sources) inputs.push_back(evaluation.input(source));
        table.summary[i] = QBComputedEvaluator::aggregate(aggregate->op, aggregate->source, inputs);
    }
    return table;
}

#include "QBCore/query/QBDatabaseView.hpp"

#include <array>

namespace {

using Built = QBDatabaseColumn::BuiltInColumn;
using PropOp = QBPropertyFilterRule::Operator;

struct BuiltName {
    Built column;
    std::string_view name, label;
};
constexpr std::array<BuiltName, 10> kBuiltIns{{
    {Built::title, "title", "Title"},
    {Built::dateModified, "dateModified", "Modified"},
    {Built::dateCreated, "dateCreated", "Created"},
    {Built::tags, "tags", "Tags"},
    {Built::activeTaskCount, "activeTaskCount", "Active Tasks"},
    {Built::doneTaskCount, "doneTaskCount", "Done Tasks"},
    {Built::overdueTaskCount, "overdueTaskCount", "Overdue Tasks"},
    {Built::wordCount, "wordCount", "Words"},
    {Built::size, "size", "Size"},
    {Built::isFavourite, "isFavourite", "Favourite"},
}};
constexpr std::array<Built, 10> kBuiltInOrder{Built::title, Built::dateModified, Built::dateCreated, Built::tags,
                                              Built::activeTaskCount, Built::doneTaskCount, Built::overdueTaskCount,
                                              Built::wordCount, Built::size, Built::isFavourite};

struct OpName {
    PropOp op;
    std::string_view name, label;
};
constexpr std::array<OpName, 8> kOps{{
    {PropOp::is, "is", "is"},
    {PropOp::isNot, "isNot", "is not"},
    {PropOp::contains, "contains", "contains"},
    {PropOp::doesNotContain, "doesNotContain", "does not contain"},
    {PropOp::isEmpty, "isEmpty", "is empty"},
    {PropOp::isNotEmpty, "isNotEmpty", "is not empty"},
    {PropOp::greaterThan, "greaterThan", "greater than"},
    {PropOp::lessThan, "lessThan", "less than"},
}};
constexpr std::array<PropOp, 8> kOpOrder{PropOp::is, PropOp::isNot, PropOp::contains, PropOp::doesNotContain,
                                         PropOp::isEmpty, PropOp::isNotEmpty, PropOp::greaterThan, PropOp::lessThan};

bool blank(std::string_view text) { return text.find_first_not_of(" \t\r\n") == std::string_view::npos; }

}  // namespace

std::span<const Built> QBDatabaseColumn::allBuiltIns() { return kBuiltInOrder; }

std::string_view QBDatabaseColumn::caseName(Built column) {
    for (const auto& b : kBuiltIns)
        if (b.column == column) return b.name;
    return {};
}

std::string_view QBDatabaseColumn::label(Built column) {
    for (const auto& b : kBuiltIns)
        if (b.column == column) return b.label;
    return {};
}

std::optional<Built> QBDatabaseColumn::parseBuiltIn(std::string_view name) {
    for (const auto& b : kBuiltIns)
        if (b.name == name) return b.column;
    return std::nullopt;
}

std::string QBDatabaseColumn::key() const {
    struct Visitor {
        std::string operator()(Built b) const { return "built:" + std::string(caseName(b)); }
        std::string operator()(const UserProperty& p) const { return "prop:" + p.name; }
        std::string operator()(const QBComputedColumn& c) const { return "comp:" + c.id.string(); }
        std::string operator()(const Item& i) const { return "item:" + i.key; }
    };
    return std::visit(Visitor{}, kind);
}

std::string QBDatabaseColumn::label() const {
    struct Visitor {
        std::string operator()(Built b) const { return std::string(QBDatabaseColumn::label(b)); }
        std::string operator()(const UserProperty& p) const { return p.name; }
        std::string operator()(const QBComputedColumn& c) const { return c.label; }
        std::string operator()(const Item& i) const { return i.key; }
    };
    return std::visit(Visitor{}, kind);
}

bool QBPropertyFilterRule::isIncomplete() const {
    const bool needsValue = op == Operator::contains || op == Operator::doesNotContain || op == Operator::greaterThan ||
                            op == Operator::lessThan;
    return needsValue && blank(value);
}

std::span<const PropOp> QBPropertyFilterRule::allOperators() { return kOpOrder; }

std::string_view QBPropertyFilterRule::caseName(Operator op) {
    for (const auto& o : kOps)
        if (o.op == op) return o.name;
    return {};
}

std::string_view QBPropertyFilterRule::label(Operator op) {
    for (const auto& o : kOps)
        if (o.op == op) return o.label;
    return {};
}

std::optional<PropOp> QBPropertyFilterRule::parseOperator(std::string_view name) {
    for (const auto& o : kOps)
        if (o.name == name) return o.op;
    return std::nullopt;
}

std::string_view QBDatabaseView::caseName(QBItemSource source) {
    switch (source) {
    case QBItemSource::bikeRows: return "bikeRows";
    case QBItemSource::noteTasks: return "noteTasks";
    case QBItemSource::both: return "both";
    }
    return {};
}

std::optional<QBItemSource> QBDatabaseView::parseSource(std::string_view name) {
    for (QBItemSource s : {QBItemSource::bikeRows, QBItemSource::noteTasks, QBItemSource::both})
        if (caseName(s) == name) return s;
    return std::nullopt;
}

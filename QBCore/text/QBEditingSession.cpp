#include "QBCore/text/QBEditingSession.hpp"

#include "QBCore/platform/QBUnicode.hpp"
#include "QBCore/text/ParagraphLexer.hpp"
#include "QBCore/text/QBTextStyleHelper.hpp"

#include <algorithm>
#include <utility>

namespace {

using Kind = ParagraphType::Kind;

constexpr int kMaxHeadingLevel = 6;

struct NamedCommand {
    std::string_view name;
    QBEditingCommand command;
};
constexpr NamedCommand kCommands[] = {
    {"fold", QBEditingCommand::fold},
    {"unfold", QBEditingCommand::unfold},
    {"foldToLevel", QBEditingCommand::foldToLevel},
    {"unfoldAll", QBEditingCommand::unfoldAll},
    {"hoist", QBEditingCommand::hoist},
    {"unhoist", QBEditingCommand::unhoist},
    {"moveUp", QBEditingCommand::moveUp},
    {"moveDown", QBEditingCommand::moveDown},
    {"moveLeft", QBEditingCommand::moveLeft},
    {"moveRight", QBEditingCommand::moveRight},
    {"cycleTask", QBEditingCommand::cycleTask},
    {"toggleBold", QBEditingCommand::toggleBold},
    {"toggleItalic", QBEditingCommand::toggleItalic},
    {"toggleHighlight", QBEditingCommand::toggleHighlight},
    {"toggleStrike", QBEditingCommand::toggleStrike},
    {"toggleCode", QBEditingCommand::toggleCode},
};

void addTaskClasses(std::vector<std::string>& classes, Kind kind) {
    classes.emplace_back("task");
    switch (kind) {
        case Kind::doneTask: classes.emplace_back("task-done"); break;
        case Kind::inProgressTask: classes.emplace_back("task-started"); break;
        case Kind::cancelledTask: classes.emplace_back("task-cancelled"); break;
        default: classes.emplace_back("task-open"); break;
    }
}

std::optional<TextStyle> styleOf(QBEditingCommand command) {
    switch (command) {
        case QBEditingCommand::toggleBold: return TextStyle::bold;
        case QBEditingCommand::toggleItalic: return TextStyle::italic;
        case QBEditingCommand::toggleHighlight: return TextStyle::highlight;
        case QBEditingCommand::toggleStrike: return TextStyle::strikethrough;
        case QBEditingCommand::toggleCode: return TextStyle::inlineCode;
        default: return std::nullopt;
    }
}

}  // namespace

std::optional<QBEditingCommand> editingCommandNamed(std::string_view name) {
    for (const auto& c : kCommands)
        if (c.name == name) return c.command;
    return std::nullopt;
}

QBTextChange QBTextDifference(std::u16string_view before, std::u16string_view after) {
    std::size_t prefix = 0;
    const std::size_t shorter = std::min(before.size(), after.size());
    while (prefix < shorter && before[prefix] == after[prefix]) ++prefix;
    std::size_t suffix = 0;
    while (suffix < shorter - prefix && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix]) ++suffix;
    // Never split a surrogate pair: the editor's copy must stay valid UTF-16 after each change.
    while (prefix > 0 && (before[prefix - 1] & 0xFC00) == 0xD800) --prefix;
    while (suffix > 0 && (before[before.size() - suffix] & 0xFC00) == 0xDC00) --suffix;
    return {prefix, before.size() - suffix, std::u16string(after.substr(prefix, after.size() - suffix - prefix))};
}

QBRowSplice QBRowDifference(const std::vector<QBRowView>& before, const std::vector<QBRowView>& after) {
    std::size_t prefix = 0;
    const std::size_t shorter = std::min(before.size(), after.size());
    while (prefix < shorter && before[prefix] == after[prefix]) ++prefix;
    std::size_t suffix = 0;
    while (suffix < shorter - prefix && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix]) ++suffix;
    return {prefix, before.size() - suffix - prefix,
            {after.begin() + static_cast<std::ptrdiff_t>(prefix), after.end() - static_cast<std::ptrdiff_t>(suffix)}};
}

QBEditingSession::QBEditingSession(const Opening& opening) : mutator_(QBUnicode::toUTF16(opening.body)), core_(mutator_) {
    mutator_.onUserEdit = [this](QBTextRange range, std::ptrdiff_t delta) { core_.processEditing(range, delta); };
    core_.useDueMarkerOverdueTest();
    if (!opening.projectKeywords.empty()) core_.projectKeywords = opening.projectKeywords;
    core_.taskEntries = opening.taskEntries;
    core_.rebuildParagraphs();
    core_.restoreFolds(opening.foldedIndices);
    const std::size_t caret = core_.visibleLocation(static_cast<std::size_t>(std::max(0, opening.cursorIndex)));
    mutator_.setSelection({std::min(caret, mutator_.length()), 0});
    mutator_.removeAllActions();
    rows_ = describeRows();
}

std::optional<std::string> QBEditingSession::hoistedTitle() const {
    if (core_.hoistStack.empty() || core_.paragraphs.empty()) return std::nullopt;
    std::u16string_view line = core_.lineText(0);
    while (!line.empty() && (line.front() == u'#' || line.front() == u' ' || line.front() == u'\t')) line.remove_prefix(1);
    return QBUnicode::toUTF8(line);
}

std::vector<QBRowView> QBEditingSession::describeRows() const {
    std::vector<QBRowView> out;
    out.reserve(core_.paragraphs.size());
    std::vector<int> headingLevels;  // the open headings, outermost first
    for (std::size_t i = 0; i < core_.paragraphs.size(); ++i) {
        const Paragraph& p = core_.paragraphs[i];
        QBRowView row;
        row.folded = p.childrenAreFolded;
        row.hasChildren = p.hasChildren;
        auto& c = row.classes;
        if (p.type.isHeading()) {
            while (!headingLevels.empty() && headingLevels.back() >= p.type.headingLevel()) headingLevels.pop_back();
            row.depth = static_cast<int>(headingLevels.size());
            headingLevels.push_back(p.type.headingLevel());
        } else {
            row.depth = static_cast<int>(headingLevels.size()) + p.tabLevel;
        }
        if (p.inCodeBlock || p.type.is(Kind::codeBlockFence)) {
            c.emplace_back("code");
            if (p.type.is(Kind::codeBlockFence) && !p.inCodeBlock) c.emplace_back("code-fence");
        } else if (p.inComment || p.type.is(Kind::htmlCommentOpen) || p.type.is(Kind::htmlCommentClose)) {
            // Comments are kept in the file but not shown as text in the note.
            c.emplace_back("comment");
            c.emplace_back("hidden");
        } else {
            switch (p.type.kind) {
                case Kind::heading:
                    c.emplace_back("heading");
                    c.push_back("h" + std::to_string(p.type.headingLevel()));
                    break;
                case Kind::task:
                case Kind::doneTask:
                case Kind::inProgressTask:
                case Kind::cancelledTask: {
                    addTaskClasses(c, p.type.kind);
                    if (p.type.kind == Kind::task || p.type.kind == Kind::inProgressTask)
                        if (core_.overdueTest && core_.overdueTest(core_.lineText(i))) c.emplace_back("task-overdue");
                    break;
                }
                case Kind::ordered: c.emplace_back("list"); c.emplace_back("ordered"); break;
                case Kind::unordered: c.emplace_back("list"); break;
                case Kind::blockQuote: break;  // "quote" below, from the quote level
                case Kind::isEmpty: c.emplace_back("empty"); break;
                case Kind::tableRow: break;  // "table" below
                case Kind::horizontalRule: c.emplace_back("rule"); break;
                case Kind::footnoteDefinition: c.emplace_back("footnote"); break;
                default: break;
            }
            if (p.type.is(Kind::blockQuote) || p.quoteLevel > 0) c.emplace_back("quote");
            if (p.inTable || p.type.is(Kind::tableRow)) c.emplace_back("table");
        }
        if (p.childrenAreFolded) c.emplace_back("folded");
        out.push_back(std::move(row));
    }
    return out;
}

QBEditingOutcome QBEditingSession::finish(std::u16string before, std::vector<QBRowView> rowsBefore,
                                          std::optional<std::string> refusal) {
    // The remote editor keeps its own undo history; the buffer's would only grow.
    mutator_.removeAllActions();
    QBEditingOutcome out;
    if (before != mutator_.text()) out.changes.push_back(QBTextDifference(before, mutator_.text()));
    rows_ = describeRows();
    out.rows = QBRowDifference(rowsBefore, rows_);
    out.selection = mutator_.selection();
    out.refusal = std::move(refusal);
    return out;
}

QBEditingOutcome QBEditingSession::edit(const std::vector<QBTextChange>& changes) {
    std::size_t length = mutator_.length();
    for (const auto& change : changes) {
        if (change.from > change.to || change.to > length)
            throw QBEditingError("The change " + std::to_string(change.from) + "…" + std::to_string(change.to) +
                                 " lies outside the text (" + std::to_string(length) + " characters).");
        length = length - (change.to - change.from) + change.insert.size();
    }
    std::vector<QBRowView> rowsBefore = rows_;
    for (const auto& change : changes) mutator_.userReplace({change.from, change.to - change.from}, change.insert);
    // The editor made these changes itself: only the rows go back.
    return finish(std::u16string(mutator_.text()), std::move(rowsBefore), std::nullopt);
}

std::size_t QBEditingSession::rowAt(std::size_t offset) const {
    const auto& rows = core_.paragraphs;
    auto it = std::upper_bound(rows.begin(), rows.end(), offset,
                               [](std::size_t o, const Paragraph& p) { return o < p.range.location; });
    return it == rows.begin() ? 0 : static_cast<std::size_t>(it - rows.begin() - 1);
}

QBEditingOutcome QBEditingSession::command(QBEditingCommand command, std::size_t at, std::size_t anchor, int level) {
    const std::size_t length = mutator_.length();
    if (at > length || anchor > length)
        throw QBEditingError("The offset " + std::to_string(std::max(at, anchor)) + " lies outside the text (" +
                             std::to_string(length) + " characters).");
    if (command == QBEditingCommand::foldToLevel && (level < 1 || level > kMaxHeadingLevel))
        throw QBEditingError("foldToLevel needs a level from 1 to 6, not " + std::to_string(level) + ".");
    std::u16string before(mutator_.text());
    std::vector<QBRowView> rowsBefore = rows_;
    mutator_.setSelection({std::min(at, anchor), at > anchor ? at - anchor : anchor - at});
    std::optional<std::string> refusal;
    const std::size_t row = rowAt(at);
    const bool onRow = row < core_.paragraphs.size();  // an empty note has no rows
    switch (command) {
        case QBEditingCommand::fold:
            if (onRow) core_.fold(row);
            break;
        case QBEditingCommand::unfold:
            if (onRow && core_.paragraphs[row].childrenAreFolded) core_.unfold(row);
            break;
        case QBEditingCommand::foldToLevel: core_.foldToLevel(level); break;
        case QBEditingCommand::unfoldAll: core_.unfoldAll(); break;
        case QBEditingCommand::hoist:
            if (!onRow || !core_.hoist(row)) refusal = "Only a heading with a section can be hoisted.";
            break;
        case QBEditingCommand::unhoist: core_.unhoist(); break;
        case QBEditingCommand::moveUp:
        case QBEditingCommand::moveDown: {
            const auto selection = core_.rowMoveSelection();
            if (!selection) break;
            const auto outcome = core_.moveRows(*selection, command == QBEditingCommand::moveUp ? QBRowMoveDirection::up
                                                                                                 : QBRowMoveDirection::down);
            if (outcome.kind == QBRowMoveOutcome::Kind::refused) refusal = outcome.message;
            break;
        }
        case QBEditingCommand::moveLeft:
        case QBEditingCommand::moveRight:
            refusal = shiftRows(at, anchor, command == QBEditingCommand::moveLeft ? -1 : 1);
            break;
        case QBEditingCommand::cycleTask: core_.cycleTask(at); break;
        default:
            if (const auto style = styleOf(command)) QBTextStyleHelper::toggleStyle(core_, *style);
            break;
    }
    return finish(std::move(before), std::move(rowsBefore), std::move(refusal));
}

// Left and right change the depth of the selection's block in place: a section's headings go
// up or down a level, lines a tab. The move machinery does it so folds inside the block and
// the rows' identities are carried as for any other move.
std::optional<std::string> QBEditingSession::shiftRows(std::size_t, std::size_t, int direction) {
    const auto selection = core_.rowMoveSelection();
    if (!selection) return std::nullopt;
    const auto units = core_.rowUnits();
    const auto selected = QBRowMovePlanner::selectedUnits(units, *selection);
    if (!selected) return std::nullopt;
    std::string refusal;
    const auto block = QBRowMovePlanner::movingBlock(units, selected->first, selected->second, QBRowMoveRule::note, &refusal);
    if (!block) return refusal.empty() ? std::nullopt : std::optional(refusal);
    QBRowMovePlan plan;
    plan.first = units[block->first].start;
    plan.last = units[block->last].end;
    plan.before = plan.last + 1;
    const bool headings = block->startsWithHeading;
    auto shift = [&](const QBUUID& id, bool isHeading, bool isBlank, int level, int tab) -> bool {
        if (isBlank) return true;
        if (headings) {
            if (!isHeading) return true;
            if (level + direction < 1) return false;
            if (level + direction > kMaxHeadingLevel) {
                refusal = QBRowMoveMessage::headingTooDeep;
                return false;
            }
            plan.shifts[id] = {direction, 0};
            return true;
        }
        if (tab + direction < 0 || tab + direction > ParagraphLexer::kMaxTabLevel) return false;
        plan.shifts[id] = {0, direction};
        return true;
    };
    for (std::size_t u = block->first; u <= block->last; ++u) {
        const RowUnit& unit = units[u];
        if (!shift(unit.id, unit.isHeading(), unit.isBlank(), unit.level, unit.tab))
            return refusal.empty() ? std::nullopt : std::optional(refusal);
        for (const auto& hidden : unit.hidden)
            if (!shift(hidden.id, hidden.kind == RowUnitKind::heading, hidden.kind == RowUnitKind::blank, hidden.level,
                       hidden.tab))
                return refusal.empty() ? std::nullopt : std::optional(refusal);
    }
    if (plan.shifts.empty()) return std::nullopt;
    const auto outcome = core_.applyRowMovePlan(plan, direction < 0 ? "Move Left" : "Move Right");
    if (outcome.kind == QBRowMoveOutcome::Kind::refused) return outcome.message;
    return std::nullopt;
}

void QBEditingSession::reload(std::string_view body) {
    core_.reload(QBUnicode::toUTF16(body));
    mutator_.setSelection({std::min(mutator_.selection().location, mutator_.length()), 0});
    mutator_.removeAllActions();
    rows_ = describeRows();
}

#pragma once
// Row moves as values: the planner's view of the rows (RowUnit), a move computed as a plan
// (QBRowMovePlan), and what a move reports. Planning is pure (QBRowMovePlanner): it reads units
// and returns a plan, a refusal with the message the editor shows as written, or "unchanged".
// QBDocumentCore builds the units from its rows and applies plans (QBDocumentCoreMoves.cpp).
//
// Units are one per visible row, so a unit's index is also its row index in the visible array.
#include "QBCore/platform/QBUUID.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

enum class RowUnitKind : std::uint8_t { heading, line, blank };

// A row hidden inside a folded unit, as much as the planner needs to check and shift it.
struct RowUnitHiddenRow {
    QBUUID id;
    RowUnitKind kind = RowUnitKind::line;
    int level = 0;  // heading level
    int tab = 0;    // tabLevel
};

struct RowUnit {
    std::size_t start = 0;  // row indices covered; a unit is one row
    std::size_t end = 0;
    RowUnitKind kind = RowUnitKind::line;
    int level = 0;            // heading: level 1..6
    int depth = 0;            // line: the row's tabLevel
    bool isListItem = false;  // line: list and task rows

    // What the block rules need beyond the row's kind.
    QBUUID id;
    int tab = 0;  // the row's tabLevel whatever its kind
    bool folded = false;
    // A fence, comment opener or table header owns the rows up to its closer or its last table
    // row regardless of their depth: moving it without them would break the region apart.
    std::optional<std::size_t> regionEnd;
    std::vector<RowUnitHiddenRow> hidden;  // the rows inside its fold, in document order

    static RowUnit heading(std::size_t row, int level) {
        RowUnit u;
        u.start = u.end = row;
        u.kind = RowUnitKind::heading;
        u.level = level;
        return u;
    }
    static RowUnit line(std::size_t row, int depth, bool isListItem) {
        RowUnit u;
        u.start = u.end = row;
        u.kind = RowUnitKind::line;
        u.depth = u.tab = depth;
        u.isListItem = isListItem;
        return u;
    }
    static RowUnit blank(std::size_t row) {
        RowUnit u;
        u.start = u.end = row;
        u.kind = RowUnitKind::blank;
        return u;
    }
    bool isHeading() const { return kind == RowUnitKind::heading; }
    bool isLine() const { return kind == RowUnitKind::line; }
    bool isBlank() const { return kind == RowUnitKind::blank; }
};

// One row of a Bike outline as its placement check sees it.
struct BikeRow {
    std::size_t unit = 0;
    bool isHeading = false;
    int level = 0;
    int tab = 0;
    int depth = 0;  // outline depth: the row's indentation
    bool folded = false;
};

struct RowMoveSelection {
    enum class Kind : std::uint8_t { caret, lines };
    Kind kind = Kind::caret;
    QBUUID first;            // caret: the row under the caret; lines: the first selected row
    QBUUID last;             // lines: the last selected row (caret: same as first)
    std::size_t offset = 0;  // caret: offset inside the row's content (after indentation and "#" marker)

    static RowMoveSelection caret(QBUUID row, std::size_t offset) { return {Kind::caret, row, row, offset}; }
    static RowMoveSelection lines(QBUUID first, QBUUID last) { return {Kind::lines, first, last, 0}; }
};

enum class QBRowMoveDirection : std::uint8_t { up, down };
enum class QBRowMoveRule : std::uint8_t { note, bikeOutline };
enum class QBMoveToMode : std::uint8_t { move, send };

struct QBRowShift {
    int levelDelta = 0;  // heading rows: change of heading level
    int tabDelta = 0;    // lines: change of indentation in tabs
    friend bool operator==(const QBRowShift&, const QBRowShift&) = default;
};

struct QBRowMovePlan {
    std::size_t first = 0;   // row indices of the moving block (visible rows)
    std::size_t last = 0;
    std::size_t before = 0;  // the block goes before this row; the row count means the end
    std::unordered_map<QBUUID, QBRowShift> shifts;  // by row id, hidden rows of folds included
    bool shiftsBlankLines = false;
};

struct QBRowMovePlanResult {
    enum class Kind : std::uint8_t { plan, refused, unchanged };
    Kind kind = Kind::unchanged;
    QBRowMovePlan plan;
    std::string message;  // refused: shown to the user as written

    static QBRowMovePlanResult planned(QBRowMovePlan p) { return {Kind::plan, std::move(p), {}}; }
    static QBRowMovePlanResult refused(std::string m) { return {Kind::refused, {}, std::move(m)}; }
    static QBRowMovePlanResult unchanged() { return {}; }
};

struct QBRowMoveOutcome {
    enum class Kind : std::uint8_t { refused, moved, unchanged };
    Kind kind = Kind::unchanged;
    std::string message;

    static QBRowMoveOutcome refused(std::string m) { return {Kind::refused, std::move(m)}; }
    static QBRowMoveOutcome moved() { return {Kind::moved, {}}; }
    static QBRowMoveOutcome unchanged() { return {}; }
};

struct QBMoveTarget {
    QBUUID id;
    std::string title;
    int depth = 0;
    bool isHeading = false;
};

// A move described by ids, so that a second view of the same note can repeat it.
struct QBRowMoveReplay {
    std::vector<QBUUID> rowIDs;       // the moving block's visible rows
    std::optional<QBUUID> beforeID;   // none: the end of the note
    bool changesLevel = false;        // the move shifts headings or indentation
};

struct QBFoldReplay {
    std::size_t parentIndex = 0;
    bool isFolding = false;
};

// The refusal texts, exactly as the editor shows them.
namespace QBRowMoveMessage {
inline constexpr const char* sectionStart = "To move a section, start the selection on its heading.";
inline constexpr const char* headingTooDeep = "Headings can't go deeper than ######.";
inline constexpr const char* headingUnderLine = "A heading can't go under a line.";
inline constexpr const char* insideItself = "Rows can't move inside themselves.";
inline constexpr const char* bikeOutline = "These rows can't go there in a Bike outline.";
}  // namespace QBRowMoveMessage

// The moving block: unit indices, inclusive.
struct RowBlock {
    std::size_t first = 0;
    std::size_t last = 0;
    bool startsWithHeading = false;
};

struct QBRowMovePlanner {
    // The block a selection of units [firstUnit, lastUnit] moves as, or the refusal message.
    static std::optional<RowBlock> movingBlock(const std::vector<RowUnit>& units, std::size_t firstUnit,
                                               std::size_t lastUnit, QBRowMoveRule rule, std::string* refusal);

    // "Move Row Up" / "Move Row Down". Selection ids must name units.
    static QBRowMovePlanResult planVertical(const std::vector<RowUnit>& units, const RowMoveSelection& selection,
                                            QBRowMoveDirection direction, QBRowMoveRule rule = QBRowMoveRule::note);

    // "Move To": the block [firstUnit, lastUnit] (already a moving block) goes under targetUnit.
    static QBRowMovePlanResult planMoveTo(const std::vector<RowUnit>& units, std::size_t firstUnit, std::size_t lastUnit,
                                          std::size_t targetUnit, bool blockStartsWithHeading,
                                          QBRowMoveRule rule = QBRowMoveRule::note);

    // The "Move To" list: headings always, plain rows when asked; the block's rows are left out.
    // `lineTexts[i]` is row i's text without its terminator (UTF-8).
    static std::vector<QBMoveTarget> moveTargets(const std::vector<RowUnit>& units,
                                                 const std::vector<std::string>& lineTexts,
                                                 const std::vector<QBUUID>& blockIDs, bool includeLines);

    // Units of a selection: the unit holding each end, in order; nullopt when an id is unknown.
    static std::optional<std::pair<std::size_t, std::size_t>> selectedUnits(const std::vector<RowUnit>& units,
                                                                           const RowMoveSelection& selection);

    // The Bike outline rows of the units.
    static std::vector<BikeRow> bikeRows(const std::vector<RowUnit>& units);
};

// The row-move planner: which rows move together, where they land, and how their heading levels
// and indentation change. Pure functions of the units; nothing here touches text.
#include "QBCore/text/QBRowMovePlan.hpp"

#include <algorithm>
#include <limits>

namespace {
constexpr int kDeepestTab = 22;
constexpr int kDeepestHeading = 6;
constexpr std::size_t kNoRow = std::numeric_limits<std::size_t>::max();

// For every row inside a fence, comment or table region (closer included), the unit that opens it.
std::vector<std::size_t> regionOwners(const std::vector<RowUnit>& units) {
    std::vector<std::size_t> owner(units.size(), kNoRow);
    for (std::size_t u = 0; u < units.size(); ++u) {
        if (!units[u].regionEnd) continue;
        const std::size_t end = std::min(*units[u].regionEnd, units.size() - 1);
        for (std::size_t j = u + 1; j <= end; ++j) owner[j] = u;
        if (end > u) u = end;  // regions do not nest
    }
    return owner;
}

std::size_t regionLast(const std::vector<RowUnit>& units, std::size_t u) {
    const auto& r = units[u].regionEnd;
    return r && *r > u ? std::min(*r, units.size() - 1) : u;
}

// The last unit of u's subtree: a heading's section, a line's deeper rows (past blank rows, never
// past a heading) and the whole region of a fence, comment opener or table header.
std::size_t subtreeEnd(const std::vector<RowUnit>& units, std::size_t u) {
    const RowUnit& unit = units[u];
    const std::size_t n = units.size();
    if (unit.isBlank()) return u;
    if (unit.isHeading()) {
        std::size_t j = u + 1;
        while (j < n && !(units[j].isHeading() && units[j].level <= unit.level)) ++j;
        return j - 1;
    }
    if (unit.folded) return u;  // the children are inside the fold
    std::size_t last = regionLast(units, u);
    for (std::size_t j = last + 1; j < n;) {
        if (units[j].isBlank()) {
            ++j;
            continue;
        }
        if (units[j].isHeading() || units[j].depth <= unit.depth) break;
        last = regionLast(units, j);
        j = last + 1;
    }
    return last;
}

// Facts about the block that the shift checks need, hidden rows of its folds included.
struct BlockFacts {
    bool hasHeading = false;
    int deepestHeading = 0;
    int shallowestLine = std::numeric_limits<int>::max();  // visible non-empty lines
    int deepestLine = -1;                                   // every non-empty line
};

BlockFacts blockFacts(const std::vector<RowUnit>& units, std::size_t first, std::size_t last) {
    BlockFacts f;
    for (std::size_t u = first; u <= last; ++u) {
        const RowUnit& unit = units[u];
        if (unit.isHeading()) {
            f.hasHeading = true;
            f.deepestHeading = std::max(f.deepestHeading, unit.level);
        } else if (unit.isLine()) {
            f.shallowestLine = std::min(f.shallowestLine, unit.depth);
            f.deepestLine = std::max(f.deepestLine, unit.depth);
        }
        for (const auto& h : unit.hidden) {
            if (h.kind == RowUnitKind::heading) {
                f.hasHeading = true;
                f.deepestHeading = std::max(f.deepestHeading, h.level);
            } else if (h.kind == RowUnitKind::line) {
                f.deepestLine = std::max(f.deepestLine, h.tab);
            }
        }
    }
    return f;
}

// Shifts for every heading (levelDelta) or every non-empty line (tabDelta) of the block.
void addShifts(const std::vector<RowUnit>& units, std::size_t first, std::size_t last, int levelDelta, int tabDelta,
               QBRowMovePlan& plan) {
    auto add = [&](const QBUUID& id, RowUnitKind kind) {
        if (kind == RowUnitKind::heading && levelDelta != 0) plan.shifts[id] = {levelDelta, 0};
        if (kind == RowUnitKind::line && tabDelta != 0) plan.shifts[id] = {0, tabDelta};
    };
    for (std::size_t u = first; u <= last; ++u) {
        add(units[u].id, units[u].kind);
        for (const auto& h : units[u].hidden) add(h.id, h.kind);
    }
}

// The Bike outline rule. Its placement rules are not settled, so this keeps only the one property
// an outline cannot lose: every row is at most one level deeper than the row above it (the first
// row at the top level), so that no row ends up without a parent. A move is refused when it would
// break that at any seam it creates (the block's new edges and the gap it leaves), or when it would
// re-indent lines but not the headings beside them, which could break it inside the block.
bool bikeOutlineAllows(const std::vector<RowUnit>& units, std::size_t first, std::size_t last, std::size_t before,
                       int tabDelta, bool hasHeading) {
    if (hasHeading && tabDelta != 0) return false;
    const std::size_t n = units.size();
    auto inBlock = [&](std::size_t u) { return u >= first && u <= last; };
    const auto rows = QBRowMovePlanner::bikeRows(units);
    auto depthOf = [&](std::size_t u) { return rows[u].depth + (inBlock(u) && !rows[u].isHeading ? tabDelta : 0); };
    auto trailingDepth = [&](std::size_t u) {
        if (!rows[u].folded) return depthOf(u);
        for (auto it = units[u].hidden.rbegin(); it != units[u].hidden.rend(); ++it)
            if (it->kind != RowUnitKind::blank) return it->tab + (inBlock(u) && it->kind == RowUnitKind::line ? tabDelta : 0);
        return depthOf(u);
    };
    auto prevOutside = [&](std::size_t from) -> std::size_t {  // last non-blank unit before `from` outside the block
        for (std::size_t j = from; j-- > 0;)
            if (!inBlock(j) && !units[j].isBlank()) return j;
        return kNoRow;
    };
    auto nextOutside = [&](std::size_t from) -> std::size_t {
        for (std::size_t j = from; j < n; ++j)
            if (!inBlock(j) && !units[j].isBlank()) return j;
        return kNoRow;
    };
    auto fits = [&](int depth, std::size_t above, int aboveDepth) {
        return depth <= (above == kNoRow ? 0 : aboveDepth + 1);
    };
    std::size_t blockFirst = kNoRow, blockLast = kNoRow;
    for (std::size_t u = first; u <= last; ++u)
        if (!units[u].isBlank()) {
            if (blockFirst == kNoRow) blockFirst = u;
            blockLast = u;
        }
    if (blockFirst == kNoRow) return true;  // only blank rows move
    const std::size_t pred = prevOutside(before);
    if (!fits(depthOf(blockFirst), pred, pred == kNoRow ? 0 : trailingDepth(pred))) return false;
    const std::size_t succ = nextOutside(before);
    if (succ != kNoRow && !fits(depthOf(succ), blockLast, trailingDepth(blockLast))) return false;
    const std::size_t gapAbove = prevOutside(first), gapBelow = nextOutside(last + 1);
    if (gapBelow != kNoRow && !fits(depthOf(gapBelow), gapAbove, gapAbove == kNoRow ? 0 : trailingDepth(gapAbove)))
        return false;
    return true;
}

QBRowMovePlanResult finish(const std::vector<RowUnit>& units, const RowBlock& block, std::size_t before,
                           int levelDelta, int tabDelta, const BlockFacts& facts, QBRowMoveRule rule) {
    if (before >= block.first && before <= block.last + 1 && levelDelta == 0 && tabDelta == 0)
        return QBRowMovePlanResult::unchanged();
    if (rule == QBRowMoveRule::bikeOutline &&
        !bikeOutlineAllows(units, block.first, block.last, before, tabDelta, facts.hasHeading))
        return QBRowMovePlanResult::refused(QBRowMoveMessage::bikeOutline);
    QBRowMovePlan plan;
    plan.first = block.first;
    plan.last = block.last;
    // Landing inside or at the edge of its own place, the block only changes in place.
    plan.before = before >= block.first && before <= block.last + 1 ? block.last + 1 : before;
    addShifts(units, block.first, block.last, levelDelta, tabDelta, plan);
    return QBRowMovePlanResult::planned(std::move(plan));
}
}  // namespace

std::optional<std::pair<std::size_t, std::size_t>> QBRowMovePlanner::selectedUnits(const std::vector<RowUnit>& units,
                                                                                  const RowMoveSelection& selection) {
    std::size_t a = kNoRow, b = kNoRow;
    for (std::size_t u = 0; u < units.size() && (a == kNoRow || b == kNoRow); ++u) {
        if (units[u].id == selection.first) a = u;
        if (units[u].id == selection.last) b = u;
    }
    if (a == kNoRow || b == kNoRow) return std::nullopt;
    return std::pair{std::min(a, b), std::max(a, b)};
}

std::optional<RowBlock> QBRowMovePlanner::movingBlock(const std::vector<RowUnit>& units, std::size_t s, std::size_t e,
                                                      QBRowMoveRule, std::string* refusal) {
    // The Bike rule shares the block rules; its own check runs on the finished plan.
    const std::size_t n = units.size();
    if (s > e || e >= n) return std::nullopt;
    // A fence, comment or table moves whole: a selection that starts or ends inside one takes the
    // whole region, so a closer or a table row never leaves its opener behind.
    const auto owner = regionOwners(units);
    if (owner[s] != kNoRow) s = owner[s];
    e = regionLast(units, owner[e] != kNoRow ? owner[e] : e);
    bool anyHeading = false;
    for (std::size_t u = s; u <= e; ++u) anyHeading = anyHeading || units[u].isHeading();
    if (anyHeading) {
        const int h = units[s].level;
        bool ok = units[s].isHeading();
        for (std::size_t u = s; ok && u <= e; ++u)
            if (units[u].isHeading() && units[u].level < h) ok = false;
        if (!ok) {
            if (refusal) *refusal = QBRowMoveMessage::sectionStart;
            return std::nullopt;
        }
        std::size_t j = e + 1;
        while (j < n && !(units[j].isHeading() && units[j].level <= h)) ++j;
        return RowBlock{s, j - 1, true};
    }
    std::size_t last = e;
    for (std::size_t u = s; u <= e; ++u) {
        last = std::max(last, regionLast(units, u));
        if (units[u].isLine()) last = std::max(last, subtreeEnd(units, u));
    }
    return RowBlock{s, last, false};
}

QBRowMovePlanResult QBRowMovePlanner::planVertical(const std::vector<RowUnit>& units, const RowMoveSelection& selection,
                                                   QBRowMoveDirection direction, QBRowMoveRule rule) {
    const auto selected = selectedUnits(units, selection);
    if (!selected) return QBRowMovePlanResult::unchanged();
    std::string refusal;
    const auto found = movingBlock(units, selected->first, selected->second, rule, &refusal);
    if (!found) return refusal.empty() ? QBRowMovePlanResult::unchanged() : QBRowMovePlanResult::refused(refusal);
    const RowBlock block = *found;
    const std::size_t n = units.size();
    const BlockFacts facts = blockFacts(units, block.first, block.last);
    const bool hasLines = facts.deepestLine >= 0;
    const int blockDepth = facts.shallowestLine == std::numeric_limits<int>::max() ? 0 : facts.shallowestLine;

    std::size_t before = kNoRow;
    std::optional<int> newDepth;  // the depth the block's shallowest line takes, for line blocks
    if (direction == QBRowMoveDirection::down) {
        const std::size_t next = block.last + 1;
        if (next >= n) return QBRowMovePlanResult::unchanged();
        if (block.startsWithHeading) {
            // Past a sibling section, or across a parent heading to become its first subsection:
            // either way before the next heading of the block's level or higher.
            const int h = units[block.first].level;
            std::size_t j = next + 1;
            while (j < n && !(units[j].isHeading() && units[j].level <= h)) ++j;
            before = j;
        } else if (units[next].isBlank()) {
            before = next + 1;
        } else if (units[next].isHeading()) {
            // A line block crosses one heading at a time and becomes top-level text under it.
            before = next + 1;
            newDepth = 0;
        } else {
            before = subtreeEnd(units, next) + 1;
            newDepth = units[next].depth;
        }
    } else {
        if (block.first == 0) return QBRowMovePlanResult::unchanged();
        const std::size_t prev = block.first - 1;
        if (block.startsWithHeading) {
            // Before the previous sibling section, or out across the parent heading to the end of
            // the section above. With neither (rows that are no section of this level above), the
            // block would swallow them: unchanged.
            const int h = units[block.first].level;
            std::size_t j = block.first;
            while (j-- > 0)
                if (units[j].isHeading() && units[j].level <= h) break;
            if (j == kNoRow) return QBRowMovePlanResult::unchanged();
            before = j;
        } else if (units[prev].isBlank()) {
            before = prev;
        } else if (units[prev].isHeading()) {
            before = prev;
            newDepth = 0;
        } else {
            // The previous block: the nearest line at the block's depth or shallower (a sibling,
            // or the parent when the block is its first child). Regions are stepped over whole,
            // unless the block moves inside that same region.
            const auto owner = regionOwners(units);
            const std::size_t ownRegion = owner[block.first];
            std::size_t j = prev, found = kNoRow;
            for (;;) {
                if (owner[j] != kNoRow && owner[j] != ownRegion) j = owner[j];
                const RowUnit& u = units[j];
                if (u.isHeading()) break;
                if (u.isLine() && u.depth <= blockDepth) {
                    found = j;
                    break;
                }
                if (j == 0) {
                    j = kNoRow;
                    break;
                }
                --j;
            }
            if (found != kNoRow) {
                before = found;
                newDepth = units[found].depth;
            } else {
                // Only deeper rows up to a heading or the top: take the place of the first of them.
                before = j == kNoRow ? 0 : j + 1;
                std::size_t k = before;
                while (k < block.first && !units[k].isLine()) ++k;
                newDepth = k < block.first ? units[k].depth : blockDepth;
            }
        }
    }

    int tabDelta = 0;
    if (hasLines && newDepth) tabDelta = *newDepth - blockDepth;
    if (hasLines && facts.deepestLine + tabDelta > kDeepestTab) return QBRowMovePlanResult::unchanged();
    if (before >= block.first && before <= block.last + 1) return QBRowMovePlanResult::unchanged();
    return finish(units, block, before, 0, tabDelta, facts, rule);
}

QBRowMovePlanResult QBRowMovePlanner::planMoveTo(const std::vector<RowUnit>& units, std::size_t first, std::size_t last,
                                                 std::size_t target, bool blockStartsWithHeading, QBRowMoveRule rule) {
    const std::size_t n = units.size();
    if (first > last || last >= n || target >= n) return QBRowMovePlanResult::unchanged();
    if (target >= first && target <= last) return QBRowMovePlanResult::refused(QBRowMoveMessage::insideItself);
    const RowUnit& t = units[target];
    if (t.isBlank()) return QBRowMovePlanResult::unchanged();
    const RowBlock block{first, last, blockStartsWithHeading};
    const BlockFacts facts = blockFacts(units, first, last);
    const int shallowest = facts.shallowestLine == std::numeric_limits<int>::max() ? 0 : facts.shallowestLine;

    if (t.isHeading()) {
        if (facts.hasHeading) {
            const int h = units[first].isHeading() ? units[first].level : facts.deepestHeading;
            const int levelDelta = t.level + 1 - h;
            if (facts.deepestHeading + levelDelta > kDeepestHeading)
                return QBRowMovePlanResult::refused(QBRowMoveMessage::headingTooDeep);
            std::size_t j = target + 1;
            while (j < n && !units[j].isHeading()) ++j;
            return finish(units, block, j, levelDelta, 0, facts, rule);
        }
        return finish(units, block, target + 1, 0, -shallowest, facts, rule);
    }

    if (facts.hasHeading) return QBRowMovePlanResult::refused(QBRowMoveMessage::headingUnderLine);
    // A row inside a code block, comment or table, or one that opens such a region, cannot take
    // children: the block would land inside the region.
    const auto owner = regionOwners(units);
    if (owner[target] != kNoRow || t.regionEnd) return QBRowMovePlanResult::unchanged();
    const int tabDelta = t.depth + 1 - shallowest;
    if (facts.deepestLine + tabDelta > kDeepestTab) return QBRowMovePlanResult::unchanged();
    return finish(units, block, target + 1, 0, tabDelta, facts, rule);
}

std::vector<QBMoveTarget> QBRowMovePlanner::moveTargets(const std::vector<RowUnit>& units,
                                                        const std::vector<std::string>& lineTexts,
                                                        const std::vector<QBUUID>& blockIDs, bool includeLines) {
    std::vector<QBMoveTarget> targets;
    const auto owner = includeLines ? regionOwners(units) : std::vector<std::size_t>();
    const std::unordered_map<QBUUID, bool> inBlock = [&] {
        std::unordered_map<QBUUID, bool> m;
        for (const auto& id : blockIDs) m.emplace(id, true);
        return m;
    }();
    int enclosingDepth = 0;  // depth of the heading whose section the walk is in
    for (std::size_t u = 0; u < units.size(); ++u) {
        const RowUnit& unit = units[u];
        if (unit.isHeading()) enclosingDepth = unit.level - 1;
        if (unit.isBlank() || inBlock.count(unit.id)) continue;
        const std::string text = u < lineTexts.size() ? lineTexts[u] : std::string();
        if (unit.isHeading()) {
            // The title: the text without its "^#{1,6}\s+" marker.
            std::size_t at = 0;
            while (at < text.size() && at < 6 && text[at] == '#') ++at;
            const std::size_t hashes = at;
            while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
            targets.push_back({unit.id, hashes > 0 && at > hashes ? text.substr(at) : text, unit.level - 1, true});
        } else if (includeLines && owner[u] == kNoRow && !unit.regionEnd) {
            std::size_t at = 0;
            while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
            targets.push_back({unit.id, text.substr(at), unit.depth + enclosingDepth, false});
        }
    }
    return targets;
}

std::vector<BikeRow> QBRowMovePlanner::bikeRows(const std::vector<RowUnit>& units) {
    std::vector<BikeRow> rows;
    rows.reserve(units.size());
    for (std::size_t u = 0; u < units.size(); ++u) {
        const RowUnit& unit = units[u];
        rows.push_back({u, unit.isHeading(), unit.level, unit.tab, unit.tab, unit.folded});
    }
    return rows;
}

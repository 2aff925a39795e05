// Classification and the passes that follow it: code-block pairing, comment regions, table
// grouping and the hasChildren flag.
//
// Every pass computes the same result a full rebuild would, so the rows never depend on the order
// in which edits arrived. Code and comment regions are derived from an index of the rows whose own
// line is a fence or a comment marker; a keystroke that changes no such row only touches the rows
// around it.
#include "QBCore/text/QBDocumentCore.hpp"

#include "QBCore/platform/QBUnicode.hpp"
#include "QBCore/text/ParagraphLexer.hpp"

#include <algorithm>
#include <cstdint>

namespace {
using Kind = ParagraphType::Kind;

bool isBlankText16(std::u16string_view text) {
    for (char16_t c : text) {
        if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r') continue;
        if (c < 0x80 && c != 0x0B && c != 0x0C) return false;
        if (!QBUnicode::isNewline(c) && !QBUnicode::isWhitespace(c)) return false;
    }
    return true;
}

int countQuoteMarkers(std::u16string_view text) {
    int level = 0;
    for (char16_t c : text) {
        if (c == u'>') ++level;
        else if (c != u' ' && c != u'\t') break;
    }
    return std::max(level, 1);
}

// What the line itself says, with its indentation and quote depth.
ParagraphType lexLine(std::u16string_view text, int* tabLevel, int* quoteLevel) {
    ParagraphType type;
    *tabLevel = 0;
    *quoteLevel = 0;
    ParagraphLexer lexer(text);
    // Every call consumes text or changes state; the bound only guards against a lexer fault.
    bool done = false;
    for (std::size_t guard = 0; !done && guard < 4 * text.size() + 16; ++guard) {
        const PToken token = lexer.next();
        using T = PToken::Kind;
        switch (token.kind) {
            case T::end: done = true; break;
            case T::eol: case T::ignore: break;
            case T::tabLevel: *tabLevel = static_cast<int>(token.value); break;
            case T::heading: type = ParagraphType::heading(static_cast<int>(token.value)); break;
            case T::ordered: type = ParagraphType::ordered(token.value); break;
            case T::task: type = {Kind::task}; break;
            case T::doneTask: type = {Kind::doneTask}; break;
            case T::inProgressTask: type = {Kind::inProgressTask}; break;
            case T::cancelledTask: type = {Kind::cancelledTask}; break;
            case T::unordered: type = {Kind::unordered}; break;
            case T::blockQuote:
                type = {Kind::blockQuote};
                *quoteLevel = countQuoteMarkers(text);
                break;
            case T::codeBlockFence: type = {Kind::codeBlockFence}; break;
            case T::tableRow: type = {Kind::tableRow}; break;
            case T::horizontalRule: type = {Kind::horizontalRule}; break;
            case T::footnoteDefinition: type = {Kind::footnoteDefinition}; break;
            case T::htmlCommentOpen: type = {Kind::htmlCommentOpen}; break;
            case T::htmlCommentClose: type = {Kind::htmlCommentClose}; break;
        }
    }
    if (isBlankText16(text)) type = {Kind::isEmpty};
    return type;
}

bool isTableRowKind(const Paragraph& p) { return p.type.kind == Kind::tableRow; }
}  // namespace

void QBDocumentCore::classifyRow(std::size_t index) {
    Paragraph& p = paragraphs[index];
    const auto text = mutator.text().substr(p.range.location, p.range.length);
    // quoteLevel is reset with the type: a row edited out of a quote must not keep its depth.
    p.type = lexLine(text, &p.tabLevel, &p.quoteLevel);
    if (p.text) p.text->assign(text);
    else p.text.emplace(text);
    if (!p.attrText) p.attrText.emplace();
    p.attrText->string.assign(text);
    p.attrText->runs.clear();
}

ParagraphType QBDocumentCore::lexicalType(std::size_t index) const {
    const Paragraph& p = paragraphs[index];
    if (!p.inCodeBlock && !p.inComment) return p.type;
    int tab, quote;
    return lexLine(rowText(index), &tab, &quote);
}

std::optional<QBDocumentCore::MarkerKind> QBDocumentCore::markerKind(const ParagraphType& type) {
    switch (type.kind) {
        case Kind::codeBlockFence: return MarkerKind::fence;
        case Kind::htmlCommentOpen: return MarkerKind::commentOpen;
        case Kind::htmlCommentClose: return MarkerKind::commentClose;
        default: return std::nullopt;
    }
}

// ---- Row indexes ----

void QBDocumentCore::invalidateRowIndexes() {
    indexesValid_ = false;
    countsNeedUpdate_ = true;
}

bool QBDocumentCore::indexesValid() const {
    if (!indexesValid_ || indexedRowCount_ != paragraphs.size()) return false;
    for (const auto& m : markers_)
        if (m.row >= paragraphs.size() || paragraphs[m.row].id != m.id) return false;
    return true;
}

void QBDocumentCore::rebuildIndexes() {
    markers_.clear();
    for (std::size_t i = 0; i < paragraphs.size(); ++i)
        if (auto kind = markerKind(lexicalType(i))) markers_.push_back({i, *kind, paragraphs[i].id});
    codeIntervals_.clear();
    commentIntervals_.clear();
    unpairedFence_.reset();
    indexesValid_ = true;
    indexedRowCount_ = paragraphs.size();
}

void QBDocumentCore::setMarker(std::size_t row, std::optional<MarkerKind> kind) {
    auto it = std::lower_bound(markers_.begin(), markers_.end(), row,
                               [](const Marker& m, std::size_t r) { return m.row < r; });
    const bool present = it != markers_.end() && it->row == row;
    if (kind) {
        if (present) *it = {row, *kind, paragraphs[row].id};
        else markers_.insert(it, {row, *kind, paragraphs[row].id});
    } else if (present) {
        markers_.erase(it);
    }
}

// Rows first..last were replaced by newCount rows starting at first.
void QBDocumentCore::shiftIndexes(std::size_t first, std::size_t last, std::size_t newCount) {
    if (!indexesValid_) return;
    const auto delta = static_cast<std::ptrdiff_t>(newCount) - static_cast<std::ptrdiff_t>(last - first + 1);
    auto shift = [&](std::size_t row) {
        if (row < first) return row;
        if (row > last) return static_cast<std::size_t>(static_cast<std::ptrdiff_t>(row) + delta);
        return first;  // a row of the replaced span: it is re-classified anyway
    };
    std::vector<Marker> kept;
    kept.reserve(markers_.size());
    for (auto m : markers_) {
        if (m.row >= first && m.row <= last) continue;  // re-added when the span is classified
        m.row = shift(m.row);
        kept.push_back(m);
    }
    markers_ = std::move(kept);
    for (auto* list : {&codeIntervals_, &commentIntervals_})
        for (auto& iv : *list) iv = {shift(iv.open), shift(iv.close)};
    if (unpairedFence_) unpairedFence_ = shift(*unpairedFence_);
    indexedRowCount_ = paragraphs.size();
    if (delta != 0) countsNeedUpdate_ = true;
}

// ---- Pairing ----

bool QBDocumentCore::inside(const std::vector<Interval>& intervals, std::size_t row) {
    auto it = std::lower_bound(intervals.begin(), intervals.end(), row,
                               [](const Interval& iv, std::size_t r) { return iv.open < r; });
    if (it == intervals.begin()) return false;
    --it;
    return row > it->open && row < it->close;
}

void QBDocumentCore::computePairing(std::vector<Interval>& code, std::vector<Interval>& comment,
                                    std::optional<std::size_t>& unpaired) const {
    // Fences pair first with second, third with fourth; a folded fence takes no part.
    constexpr std::size_t kNone = SIZE_MAX;
    std::size_t open = kNone;
    for (const auto& m : markers_) {
        if (m.kind != MarkerKind::fence || paragraphs[m.row].childrenAreFolded) continue;
        if (open != kNone) {
            code.push_back({open, m.row});
            open = kNone;
        } else {
            open = m.row;
        }
    }
    if (open != kNone) unpaired = open;
    // An opener pairs with the next closer; markers inside code blocks are code, not comments.
    // A folded opener takes no part, like a folded fence: its closer is away in the fold.
    std::size_t opener = kNone;
    for (const auto& m : markers_) {
        if (m.kind == MarkerKind::fence || inside(code, m.row)) continue;
        if (m.kind == MarkerKind::commentOpen && paragraphs[m.row].childrenAreFolded) continue;
        if (m.kind == MarkerKind::commentOpen && opener == kNone) {
            opener = m.row;
        } else if (m.kind == MarkerKind::commentClose && opener != kNone) {
            comment.push_back({opener, m.row});
            opener = kNone;
        }
    }
}

// The rows whose membership may differ between two interval lists: everything between their
// common prefix and their common suffix.
std::optional<QBDocumentCore::Span> QBDocumentCore::changedWindow(const std::vector<Interval>& before,
                                                                  const std::vector<Interval>& after,
                                                                  std::size_t rowCount) {
    if (before == after) return std::nullopt;
    std::size_t prefix = 0;
    while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix]) ++prefix;
    std::size_t suffix = 0;
    while (suffix < before.size() - prefix && suffix < after.size() - prefix &&
           before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    const std::size_t lo = prefix > 0 ? after[prefix - 1].close : 0;
    const std::size_t hi = suffix > 0 ? after[after.size() - suffix].open : rowCount - 1;
    if (lo > hi || hi >= rowCount) return Span{0, rowCount - 1};
    return Span{lo, hi};
}

// ---- Tables ----

bool QBDocumentCore::isSeparatorRow(std::size_t index) const {
    std::u16string_view line = lineText(index);
    std::size_t a = 0, b = line.size();
    while (a < b && (line[a] == u' ' || line[a] == u'\t' || QBUnicode::isWhitespace(line[a]))) ++a;
    while (b > a && (line[b - 1] == u' ' || line[b - 1] == u'\t' || QBUnicode::isWhitespace(line[b - 1]))) --b;
    line = line.substr(a, b - a);
    if (line.empty() || line[0] != u'|') return false;
    bool sawDash = false;
    std::size_t start = 1;
    while (start <= line.size()) {
        std::size_t bar = line.find(u'|', start);
        if (bar == std::u16string_view::npos) bar = line.size();
        std::u16string_view cell = line.substr(start, bar - start);
        while (!cell.empty() && (cell.front() == u' ' || cell.front() == u'\t')) cell.remove_prefix(1);
        while (!cell.empty() && (cell.back() == u' ' || cell.back() == u'\t')) cell.remove_suffix(1);
        for (std::size_t i = 0; i < cell.size(); ++i) {
            if (cell[i] == u'-') sawDash = true;
            else if (cell[i] == u':') { if (i != 0 && i + 1 != cell.size()) return false; }
            else return false;
        }
        start = bar + 1;
    }
    return sawDash;
}

// Groups the tables touching `span`; returns the rows it rewrote, or nothing when no table is near.
std::optional<QBDocumentCore::Span> QBDocumentCore::groupTables(Span span) {
    const std::size_t n = paragraphs.size();
    auto tableish = [&](std::size_t i) { return paragraphs[i].inTable || isTableRowKind(paragraphs[i]); };
    bool near = false;
    for (std::size_t i = span.first > 0 ? span.first - 1 : 0; i <= std::min(span.last + 1, n - 1) && !near; ++i)
        near = tableish(i);
    if (!near) return std::nullopt;
    std::size_t a = span.first, b = span.last;
    while (a > 0 && tableish(a - 1)) --a;
    while (b + 1 < n && tableish(b + 1)) ++b;

    struct Before { bool inTable; TableRole role; QBUUID tableID; };
    std::vector<Before> before;
    before.reserve(b - a + 1);
    for (std::size_t i = a; i <= b; ++i) {
        Paragraph& p = paragraphs[i];
        before.push_back({p.inTable, p.tableRole, p.tableID});
        // A folded table keeps its header role: its rows are away in the fold.
        const bool foldedHeader = isTableRowKind(p) && p.childrenAreFolded;
        p.inTable = foldedHeader;
        p.tableRole = foldedHeader ? TableRole::header : TableRole::none;
    }
    auto startsTable = [&](std::size_t i) {
        const Paragraph& p = paragraphs[i];
        if (p.inCodeBlock || !isTableRowKind(p) || p.childrenAreFolded || i + 1 > b) return false;
        const Paragraph& q = paragraphs[i + 1];
        return isTableRowKind(q) && !q.inCodeBlock && isSeparatorRow(i + 1);
    };
    for (std::size_t i = a; i <= b;) {
        if (!startsTable(i)) {
            ++i;
            continue;
        }
        // The header remembers its table's identity across edits.
        const QBUUID id = before[i - a].role == TableRole::header ? before[i - a].tableID : Paragraph::freshID();
        paragraphs[i].inTable = true;
        paragraphs[i].tableRole = TableRole::header;
        paragraphs[i].tableID = id;
        paragraphs[i + 1].inTable = true;
        paragraphs[i + 1].tableRole = TableRole::separator;
        paragraphs[i + 1].tableID = id;
        std::size_t j = i + 2;
        for (; j <= b; ++j) {
            Paragraph& d = paragraphs[j];
            if (!isTableRowKind(d) || d.inCodeBlock || d.childrenAreFolded) break;
            d.inTable = true;
            d.tableRole = TableRole::data;
            d.tableID = id;
        }
        i = j;
    }
    bool changed = false;
    for (std::size_t i = a; i <= b && !changed; ++i)
        changed = before[i - a].inTable != paragraphs[i].inTable || before[i - a].role != paragraphs[i].tableRole ||
                  (paragraphs[i].inTable && before[i - a].tableID != paragraphs[i].tableID);
    if (changed && !isReRenderingTables) tableGroupingChanged = true;
    return Span{a, b};
}

// ---- hasChildren ----

bool QBDocumentCore::computeHasChildren(std::size_t i) const {
    const std::size_t n = paragraphs.size();
    const Paragraph& p = paragraphs[i];
    const Paragraph* next = i + 1 < n ? &paragraphs[i + 1] : nullptr;
    const bool folded = p.childrenAreFolded;
    if (p.inCodeBlock) return false;
    if (p.inTable) {
        if (folded) return p.hasChildren;
        return p.tableRole == TableRole::header && next && next->tableRole == TableRole::separator;
    }
    if (p.type.kind == Kind::horizontalRule) return false;
    if (p.type.kind == Kind::htmlCommentOpen) {
        // A folded opener keeps its flag like a folded fence: its region is away in the fold.
        if (folded) return p.hasChildren;
        return next && (next->inComment || next->type.kind == Kind::htmlCommentClose);
    }
    if (p.inComment || p.type.kind == Kind::htmlCommentClose) return false;
    if (p.type.kind == Kind::codeBlockFence) {
        if (folded) return p.hasChildren;
        return next && next->inCodeBlock;
    }
    if (folded) return p.hasChildren;
    if (p.type.kind == Kind::isEmpty || !next) return false;
    if (p.type.isHeading()) return !(next->type.isHeading() && next->type.headingLevel() <= p.type.headingLevel());
    for (std::size_t j = i + 1; j < n; ++j) {
        const Paragraph& q = paragraphs[j];
        if (q.type.kind == Kind::isEmpty) continue;
        // A deeper row counts as a child even when it is folded itself: folding all rows bottom-up
        // relies on a parent still having children after its child folded.
        return !q.type.isHeading() && q.tabLevel > p.tabLevel;
    }
    return false;
}

// Re-evaluates the rows whose flag can depend on the rows of `spans`: the spans, the row before
// each, and the nearest non-empty row above each (it looks past empty rows for its first child).
void QBDocumentCore::refreshHasChildren(const std::vector<Span>& spans) {
    for (const auto& s : spans) {
        std::size_t from = s.first > 0 ? s.first - 1 : 0;
        while (from > 0 && paragraphs[from].type.kind == Kind::isEmpty) --from;
        for (std::size_t i = from; i <= s.last && i < paragraphs.size(); ++i)
            paragraphs[i].hasChildren = computeHasChildren(i);
    }
}

// ---- The whole re-classification ----

namespace {
std::vector<std::pair<std::size_t, std::size_t>> mergeSpans(std::vector<std::pair<std::size_t, std::size_t>> spans) {
    std::sort(spans.begin(), spans.end());
    std::vector<std::pair<std::size_t, std::size_t>> merged;
    for (const auto& s : spans) {
        if (!merged.empty() && s.first <= merged.back().second + 1) merged.back().second = std::max(merged.back().second, s.second);
        else merged.push_back(s);
    }
    return merged;
}
}  // namespace

void QBDocumentCore::reclassify(std::size_t first, std::size_t last) {
    const std::size_t n = paragraphs.size();
    if (n == 0) {
        rebuildIndexes();
        return;
    }
    last = std::min(last, n - 1);
    first = std::min(first, last);
    bool wholeDocument = false;
    if (!indexesValid()) {
        rebuildIndexes();
        wholeDocument = true;
    }
    const std::size_t lo = first > 0 ? first - 1 : 0;
    const std::size_t hi = std::min(last + 1, n - 1);
    const std::size_t textLength = mutator.length();

    struct Before { ParagraphType type; int tabLevel; int tasks; bool complete; bool overdue; };
    std::vector<Before> before;
    before.reserve(hi - lo + 1);
    std::vector<bool> classified(hi - lo + 1, false);
    for (std::size_t i = lo; i <= hi; ++i) {
        Paragraph& p = paragraphs[i];
        Before b{p.type, p.tabLevel, 0, false, false};
        b.tasks = taskContribution(p, p.text ? std::u16string_view(*p.text) : std::u16string_view(), &b.complete, &b.overdue);
        before.push_back(b);
        if (p.range.end() > textLength) continue;  // stale row: left as it is
        classifyRow(i);
        classified[i - lo] = true;
        setMarker(i, markerKind(p.type));
    }

    std::vector<Interval> code, comment;
    std::optional<std::size_t> unpaired;
    computePairing(code, comment, unpaired);
    std::vector<std::pair<std::size_t, std::size_t>> spans{{lo, hi}};
    if (wholeDocument) {
        spans.push_back({0, n - 1});
    } else {
        if (auto w = changedWindow(codeIntervals_, code, n)) spans.push_back({w->first, w->last});
        if (auto w = changedWindow(commentIntervals_, comment, n)) spans.push_back({w->first, w->last});
        if (unpairedFence_ != unpaired) {
            if (unpairedFence_ && *unpairedFence_ < n) spans.push_back({*unpairedFence_, *unpairedFence_});
            if (unpaired) spans.push_back({*unpaired, *unpaired});
        }
    }
    if (codeIntervals_ != code || unpairedFence_ != unpaired) codeBlockPairingChanged = true;
    spans = mergeSpans(std::move(spans));

    // Apply the regions to every row whose membership may have changed.
    bool structureChanged = false;
    for (const auto& [a, b] : spans) {
        for (std::size_t i = a; i <= b; ++i) {
            Paragraph& p = paragraphs[i];
            const bool fresh = i >= lo && i <= hi && classified[i - lo];
            const bool wasMasked = p.inCodeBlock || p.inComment;
            const ParagraphType oldType = p.type;
            const bool inCode = inside(code, i), inComment = inside(comment, i);
            p.inComment = inComment;
            p.inCodeBlock = inCode && !inComment;
            p.isUnpairedFence = unpaired && *unpaired == i;
            if (inCode || inComment) {
                p.type = {Kind::undefined};
                if (inComment) {
                    p.inTable = false;
                    p.tableRole = TableRole::none;
                }
            } else if (wasMasked && !fresh) {
                classifyRow(i);  // out of a code block or comment: its own line counts again
            }
            if (!fresh && !(oldType == p.type)) {
                structureChanged = true;
                if (oldType.isTaskLike() || p.type.isTaskLike()) taskCountsChanged = true;
                if (oldType.isHeading() && !p.type.isHeading() && p.childrenAreFolded)
                    headingFoldOrphanedIndices.push_back(i);
            }
        }
    }
    codeIntervals_ = std::move(code);
    commentIntervals_ = std::move(comment);
    unpairedFence_ = unpaired;

    std::vector<Span> childSpans;
    for (const auto& [a, b] : spans) {
        childSpans.push_back({a, b});
        if (auto t = groupTables({a, b})) childSpans.push_back(*t);
    }
    refreshHasChildren(childSpans);

    // Change flags for the classified rows, against what they were before this pass.
    for (std::size_t i = lo; i <= hi; ++i) {
        const Paragraph& p = paragraphs[i];
        const Before& b = before[i - lo];
        if ((b.type.kind == Kind::codeBlockFence) != (p.type.kind == Kind::codeBlockFence)) codeBlockPairingChanged = true;
        if ((b.type.kind == Kind::tableRow) != (p.type.kind == Kind::tableRow) && !isReRenderingTables)
            tableGroupingChanged = true;
        if (!(b.type == p.type) && (b.type.isTaskLike() || p.type.isTaskLike())) taskCountsChanged = true;
        if (b.type.isHeading() && !p.type.isHeading() && p.childrenAreFolded) headingFoldOrphanedIndices.push_back(i);
        bool complete, overdue;
        const int tasks = taskContribution(p, rowText(i), &complete, &overdue);
        if (!(b.type == p.type) || b.tabLevel != p.tabLevel || b.tasks != tasks || b.complete != complete ||
            b.overdue != overdue)
            structureChanged = true;
    }
    if (structureChanged || countsNeedUpdate_) updateChildTaskCounts();
}

// Planning of inline style edits.
//
// Toggle rules. Each row of the selection is handled on its own (delimiters never pair across
// lines); rows that take no style (see acceptsStyle) are skipped.
// 1. The target of a row is its part of the selection, trimmed of white space at both ends. An end
//    that falls inside a word moves out to the word's edge, one inside a construct that never takes
//    a style (a tag, a link target, a wiki link, ...) moves out of the construct towards the
//    inside of the selection, and one inside a delimiter moves out to cover the delimiter. A target
//    without a valid word (for inline code, words inside code spans count as valid) is no target.
// 2. A caret (empty selection) targets the valid word it stands in or touches; a caret on no word
//    but inside a span of the style targets that whole span; otherwise nothing happens.
// 3. The style is removed when every valid word of every target already lies inside a span of the
//    style, and added otherwise (rows whose target is already styled are then left alone).
// 4. Removing unstyles exactly the target: a span reaching beyond it is split, closing it after
//    the last non-white character before the target and reopening it before the first non-white
//    character after it. A span that cannot be split soundly loses both delimiters instead.
// 5. Adding writes one pair around the target. First the target grows to take in every span of the
//    same style it overlaps or touches (their delimiters are removed: the result is one span, never
//    nested or doubled), and every span of another style that straddles one of its ends (so spans
//    stay properly nested). The pair goes outside spans that the target exactly covers; if the text
//    reads wrongly that way (a run like "***" can re-pair), it goes inside them instead.
// 6. Nothing is written that does not read back as intended: every plan is rendered again, and it
//    is used only if the row then holds exactly the expected pairs (the untouched ones, moved, plus
//    the new ones) and the same constructs. A row that admits no sound plan refuses the whole
//    command: a toggle changes every row it targets or none.
// 7. Afterwards the selection covers the targeted text (between the new delimiters when adding); a
//    caret stays on the same character of its word.
//
// Clear Formatting removes both delimiters of every span that meets the selection (or holds the
// caret), never one side only, so no delimiter is left unbalanced. If that reads back wrongly, the
// row loses every span; a row where even that fails is left alone.
#include "QBCore/text/QBTextStyleHelper.hpp"

#include "QBCore/platform/QBUnicode.hpp"
#include "QBCore/text/QBDocumentCore.hpp"
#include "QBCore/text/QBInlineRenderer.hpp"
#include "QBCore/text/QBStyleAttributes.hpp"

#include <algorithm>
#include <numeric>
#include <optional>

namespace {

using Kind = ParagraphType::Kind;

bool isWhiteUnit(char16_t c) { return QBUnicode::isWhitespace(c); }
bool strictlyInside(QBTextRange r, std::size_t p) { return r.location < p && p < r.end(); }
bool overlapsRange(std::size_t s, std::size_t e, QBTextRange r) { return r.location < e && s < r.end(); }

// ---- A rewrite of one row, planned in row-local positions ----

struct Op {
    std::size_t pos, length;
    std::u16string text;
};

struct Side {  // one delimiter of a pair expected after the rewrite
    bool inserted;
    std::size_t at;  // the op index when inserted, else the old location
    std::size_t length;
    std::string key;
};

struct ExpectedPair {
    Side left, right;
};

struct Rewritten {
    std::u16string text;
    std::vector<std::size_t> opStart;  // where each op's text starts in `text`
    std::vector<QBTextReplacement> batch;
};

class Rewrite {
public:
    std::size_t add(std::size_t pos, std::size_t length, std::u16string text) {
        ops_.push_back({pos, length, std::move(text)});
        return ops_.size() - 1;
    }
    std::size_t remove(QBTextRange r) { return add(r.location, r.length, {}); }
    bool empty() const { return ops_.empty(); }

    // Ops at one position keep the order they were added in, as normalised() merges them.
    Rewritten run(std::u16string_view old) const {
        std::vector<std::size_t> order(ops_.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return ops_[a].pos < ops_[b].pos; });
        Rewritten out;
        out.opStart.resize(ops_.size());
        std::vector<QBTextReplacement> batch;
        std::size_t cursor = 0;
        for (std::size_t i : order) {
            const Op& op = ops_[i];
            if (op.pos > cursor) {
                out.text.append(old.substr(cursor, op.pos - cursor));
                cursor = op.pos;
            }
            out.opStart[i] = out.text.size();
            out.text += op.text;
            cursor = std::max(cursor, op.pos + op.length);
            batch.push_back({{op.pos, op.length}, op.text});
        }
        out.text.append(old.substr(std::min(cursor, old.size())));
        out.batch = QBTextReplacements::normalised(std::move(batch));
        return out;
    }

private:
    std::vector<Op> ops_;
};

QBTextRange resolve(const Side& side, const Rewritten& r) {
    if (side.inserted) return {r.opStart[side.at], side.length};
    return {QBTextReplacements::mapPosition(r.batch, side.at, true), side.length};
}

Side oldSide(const StyleKeyRange& r) { return {false, r.range.location, r.range.length, r.key}; }

// The plan reads back as intended: exactly the expected pairs and the old constructs, moved.
std::optional<Rewritten> verified(std::u16string_view line, const StyleAttributes& before, const Rewrite& rewrite,
                                  const std::vector<ExpectedPair>& expected) {
    Rewritten r;
    try {
        r = rewrite.run(line);
    } catch (const std::invalid_argument&) {
        return std::nullopt;  // two edits overlap: not a plan
    }
    const StyleAttributes after(QBInlineRenderer::render(r.text), 0);
    std::vector<StyleRangePair> want;
    for (const auto& p : expected)
        want.push_back({{resolve(p.left, r), p.left.key}, {resolve(p.right, r), p.right.key}});
    std::sort(want.begin(), want.end(),
              [](const StyleRangePair& a, const StyleRangePair& b) { return a.left.range.location < b.left.range.location; });
    if (after.rangePairs() != want) return std::nullopt;
    auto byPlace = [](const StyleKeyRange& a, const StyleKeyRange& b) {
        return std::tie(a.range.location, a.range.length, a.key) < std::tie(b.range.location, b.range.length, b.key);
    };
    // A code span is also a pair ("inlineCode" on both runs), checked above with the others; its
    // construct mark comes and goes with the pair.
    auto isCode = [](const StyleKeyRange& c) { return c.key == QBAttributeKey::qbInlineCode; };
    std::vector<StyleKeyRange> constructs;
    for (const auto& c : before.illegalRanges())
        if (!isCode(c))
            constructs.push_back({{QBTextReplacements::mapPosition(r.batch, c.range.location, true), c.range.length}, c.key});
    std::vector<StyleKeyRange> now = after.illegalRanges();
    std::erase_if(now, isCode);
    std::sort(constructs.begin(), constructs.end(), byPlace);
    std::sort(now.begin(), now.end(), byPlace);
    if (now != constructs) return std::nullopt;
    return r;
}

// ---- Rows of the selection ----

struct Row {
    std::size_t index = 0;
    std::size_t start = 0;  // document location of the row
    std::u16string line;
    StyleAttributes attrs;
    std::size_t s = 0, e = 0;  // the row's part of the selection, row-local
    bool caret = false;
    std::size_t contentStart = 0;  // after the line-start markers
};

std::vector<Row> selectedRows(const QBDocumentCore& core, QBTextRange selection, bool (*accepts)(const Paragraph&, std::u16string_view, TextStyle),
                              TextStyle style) {
    std::vector<Row> rows;
    const bool caret = selection.length == 0;
    for (std::size_t i = 0; i < core.paragraphs.size(); ++i) {
        const Paragraph& p = core.paragraphs[i];
        const std::u16string_view line = core.lineText(i);
        const std::size_t lineEnd = p.range.location + line.size();
        if (p.range.location > selection.end()) break;
        if (caret ? !(p.range.location <= selection.location && selection.location <= lineEnd)
                  : !(p.range.location < selection.end() && selection.location < lineEnd))
            continue;
        if (!accepts(p, line, style)) {
            if (caret) break;
            continue;
        }
        const std::size_t s = std::max(selection.location, p.range.location) - p.range.location;
        const std::size_t e = std::min(selection.end(), lineEnd) - p.range.location;
        rows.push_back(Row{i, p.range.location, std::u16string(line), StyleAttributes(QBInlineRenderer::render(line), 0), s, e, caret,
                           QBInlineRenderer::contentStart(line)});
        if (caret) break;  // a caret between two rows belongs to the first
    }
    return rows;
}

// Constructs that bar a style's words. Code spans bar every style but inline code itself, whose
// words are what toggling it off targets.
std::vector<QBTextRange> barriers(const StyleAttributes& a, TextStyle style) {
    std::vector<QBTextRange> out;
    for (const auto& r : a.illegalRanges())
        if (!(style == TextStyle::inlineCode && r.key == QBAttributeKey::qbInlineCode)) out.push_back(r.range);
    return out;
}

std::vector<QBTextRange> validWords(const StyleAttributes& a, TextStyle style) {
    if (style != TextStyle::inlineCode) return a.validWordRanges();
    const auto bars = barriers(a, style);
    std::vector<QBTextRange> out;
    for (QBTextRange w : a.wordRanges())
        if (std::none_of(bars.begin(), bars.end(), [&](QBTextRange b) { return w.location <= b.end() && b.location <= w.end(); }))
            out.push_back(w);
    return out;
}

struct Target {
    std::size_t s, e;
    std::optional<StyleBoundary> caretSpan;  // a caret on no word, inside this span of the style
};

std::optional<Target> targetOf(const Row& row, TextStyle style) {
    const auto words = validWords(row.attrs, style);
    if (row.caret) {
        const std::size_t c = row.s;
        std::optional<QBTextRange> best;
        for (QBTextRange w : words)
            if (w.location >= row.contentStart && w.location <= c && c <= w.end() && (!best || strictlyInside(w, c))) best = w;
        if (best) return Target{best->location, best->end(), std::nullopt};
        for (const auto& b : row.attrs.boundaries(style))
            if (strictlyInside(b.span(), c)) return Target{b.contentRange.location, b.contentRange.end(), b};
        return std::nullopt;
    }
    const auto bars = barriers(row.attrs, style);
    std::size_t s = std::max(row.s, row.contentStart), e = row.e;
    const std::u16string& line = row.line;
    if (s >= e) return std::nullopt;
    for (int pass = 0; pass < 3; ++pass) {
        while (s < e && isWhiteUnit(line[s])) ++s;
        while (e > s && isWhiteUnit(line[e - 1])) --e;
        if (s >= e) return std::nullopt;
        for (QBTextRange w : row.attrs.wordRanges()) {
            if (strictlyInside(w, s)) s = w.location;
            if (strictlyInside(w, e)) e = w.end();
        }
        for (QBTextRange b : bars) {
            if (strictlyInside(b, s)) s = b.end();
            if (strictlyInside(b, e)) e = b.location;
        }
        if (s >= e) return std::nullopt;
        for (const auto& d : row.attrs.styleRanges()) {
            if (strictlyInside(d.range, s)) s = d.range.location;
            if (strictlyInside(d.range, e)) e = d.range.end();
        }
    }
    while (s < e && isWhiteUnit(line[s])) ++s;
    while (e > s && isWhiteUnit(line[e - 1])) --e;
    if (s >= e) return std::nullopt;
    if (std::none_of(words.begin(), words.end(), [&](QBTextRange w) { return s <= w.location && w.end() <= e; }))
        return std::nullopt;
    return Target{s, e, std::nullopt};
}

bool fullyStyled(const Row& row, const Target& t, TextStyle style) {
    if (t.caretSpan) return true;
    const auto spans = row.attrs.boundaries(style);
    for (QBTextRange w : validWords(row.attrs, style)) {
        if (w.location < t.s || w.end() > t.e) continue;
        const bool styled = std::any_of(spans.begin(), spans.end(), [&](const StyleBoundary& b) {
            return b.contentRange.location <= w.location && w.end() <= b.contentRange.end();
        });
        if (!styled) return false;
    }
    return true;
}

struct RowEdit {
    Rewritten result;
    std::size_t selStart, selEnd;  // in the row's new text
};

std::optional<RowEdit> planRemove(const Row& row, const Target& t, TextStyle style) {
    const std::u16string delim(delimiter(style));
    const std::u16string& line = row.line;
    for (bool precise : {true, false}) {
        Rewrite rw;
        std::vector<ExpectedPair> expected;
        for (const auto& pair : row.attrs.rangePairs()) {
            const StyleBoundary b = StyleAttributes::boundary(pair);
            const bool touched = styleForKey(pair.left.key) == style &&
                                 (t.caretSpan ? *t.caretSpan == b : overlapsRange(t.s, t.e, b.contentRange));
            if (!touched) {
                expected.push_back({oldSide(pair.left), oldSide(pair.right)});
                continue;
            }
            std::size_t x1 = std::min(t.s, b.contentRange.end());
            while (x1 > b.contentRange.location && isWhiteUnit(line[x1 - 1])) --x1;
            if (precise && x1 > b.contentRange.location) {
                const std::size_t closer = rw.add(x1, 0, delim);
                expected.push_back({oldSide(pair.left), {true, closer, delim.size(), std::string(endKey(style))}});
            } else {
                rw.remove(pair.left.range);
            }
            std::size_t x2 = std::max(t.e, b.contentRange.location);
            while (x2 < b.contentRange.end() && isWhiteUnit(line[x2])) ++x2;
            if (precise && x2 < b.contentRange.end()) {
                const std::size_t opener = rw.add(x2, 0, delim);
                expected.push_back({{true, opener, delim.size(), std::string(beginKey(style))}, oldSide(pair.right)});
            } else {
                rw.remove(pair.right.range);
            }
        }
        if (rw.empty()) return std::nullopt;
        if (auto r = verified(line, row.attrs, rw, expected)) {
            const std::size_t c = row.s;
            if (row.caret) {
                const std::size_t at = QBTextReplacements::mapPosition(r->batch, c, c < t.e);
                return RowEdit{std::move(*r), at, at};
            }
            const std::size_t s = QBTextReplacements::mapPosition(r->batch, t.s, true);
            const std::size_t e = QBTextReplacements::mapPosition(r->batch, t.e, false);
            return RowEdit{std::move(*r), s, std::max(s, e)};
        }
    }
    return std::nullopt;
}

std::optional<RowEdit> planAdd(const Row& row, const Target& t, TextStyle style) {
    const std::u16string delim(delimiter(style));
    const auto pairs = row.attrs.rangePairs();
    std::vector<bool> merged(pairs.size(), false);
    std::size_t s = t.s, e = t.e;
    for (bool changed = true; changed;) {
        changed = false;
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            const QBTextRange span = StyleAttributes::boundary(pairs[i]).span();
            const bool sameStyle = styleForKey(pairs[i].left.key) == style;
            bool grow = false;
            if (sameStyle) {
                grow = !merged[i] && span.location <= e && s <= span.end();
                if (grow) merged[i] = true;
            } else {
                const bool contains = span.location <= s && e <= span.end();
                const bool within = s <= span.location && span.end() <= e;
                grow = overlapsRange(s, e, span) && !contains && !within;
            }
            if (grow && (span.location < s || span.end() > e || sameStyle)) {
                s = std::min(s, span.location);
                e = std::max(e, span.end());
                changed = true;
            }
        }
    }
    // The inner placement: inside every other span that exactly covers the target.
    std::size_t si = s, ei = e;
    for (bool changed = true; changed;) {
        changed = false;
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            const StyleBoundary b = StyleAttributes::boundary(pairs[i]);
            if (!merged[i] && b.span().location == si && b.span().end() == ei && b.contentRange.length > 0) {
                si = b.contentRange.location;
                ei = b.contentRange.end();
                changed = true;
            }
        }
    }
    std::vector<std::pair<std::size_t, std::size_t>> placements{{s, e}};
    if (si != s || ei != e) placements.emplace_back(si, ei);
    for (auto [ps, pe] : placements) {
        Rewrite rw;
        std::vector<ExpectedPair> expected;
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            if (merged[i]) {
                rw.remove(pairs[i].left.range);
                rw.remove(pairs[i].right.range);
            } else {
                expected.push_back({oldSide(pairs[i].left), oldSide(pairs[i].right)});
            }
        }
        const std::size_t opener = rw.add(ps, 0, delim);
        const std::size_t closer = rw.add(pe, 0, delim);
        expected.push_back({{true, opener, delim.size(), std::string(beginKey(style))},
                            {true, closer, delim.size(), std::string(endKey(style))}});
        if (auto r = verified(row.line, row.attrs, rw, expected)) {
            const std::size_t contentStart = r->opStart[opener] + delim.size();
            const std::size_t contentEnd = r->opStart[closer];
            if (row.caret) {
                const std::size_t c = row.s;
                const std::size_t at = c <= ps ? contentStart
                                      : c >= pe ? contentEnd
                                                : QBTextReplacements::mapPosition(r->batch, c, true);
                return RowEdit{std::move(*r), at, at};
            }
            return RowEdit{std::move(*r), contentStart, contentEnd};
        }
    }
    return std::nullopt;
}

// Joins the rows' rewrites into one document batch, dropping edits that change nothing, and
// places the selection from the first row's start anchor to the last row's end anchor.
QBTextStyleHelper::StyleEdit assembleStyleEdit(const std::vector<std::pair<const Row*, RowEdit>>& edits, QBTextStyleHelper::StyleOutcome outcome) {
    QBTextStyleHelper::StyleEdit out;
    if (edits.empty()) return out;
    std::ptrdiff_t shift = 0;  // growth of the text before the current row
    for (std::size_t k = 0; k < edits.size(); ++k) {
        const auto& [row, edit] = edits[k];
        for (const auto& r : edit.result.batch) {
            if (row->line.compare(r.range.location, r.range.length, r.text) == 0) continue;
            out.replacements.push_back({{row->start + r.range.location, r.range.length}, r.text});
        }
        const auto newStart = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(row->start) + shift);
        if (k == 0) out.selectionAfter.location = newStart + edit.selStart;
        if (k + 1 == edits.size()) out.selectionAfter.length = newStart + edit.selEnd - out.selectionAfter.location;
        shift += static_cast<std::ptrdiff_t>(edit.result.text.size()) - static_cast<std::ptrdiff_t>(row->line.size());
    }
    out.outcome = out.replacements.empty() ? QBTextStyleHelper::StyleOutcome::unchanged : outcome;
    if (out.replacements.empty()) out.selectionAfter = {};
    return out;
}

bool acceptsAny(const Paragraph& row, std::u16string_view line, TextStyle) {
    return QBTextStyleHelper::acceptsInlineStyles(row, line);
}

}  // namespace

namespace QBTextStyleHelper {

std::string toggleActionName(TextStyle style) { return "Toggle " + std::string(caseName(style)); }

std::string_view caseName(StyleOutcome outcome) {
    switch (outcome) {
        case StyleOutcome::added: return "added";
        case StyleOutcome::removed: return "removed";
        case StyleOutcome::cleared: return "cleared";
        case StyleOutcome::unchanged: return "unchanged";
    }
    return "unchanged";
}

bool isAdmonitionLine(std::u16string_view line) {
    std::size_t i = 0;
    while (i < line.size() && (line[i] == u'>' || line[i] == u' ' || line[i] == u'\t')) ++i;
    const auto rest = line.substr(i);
    return rest.starts_with(u"[!") && rest.find(u']') != std::u16string_view::npos;
}

bool acceptsInlineStyles(const Paragraph& row, std::u16string_view lineText) {
    if (row.inCodeBlock || row.inTable || row.inComment) return false;
    switch (row.type.kind) {
        case Kind::isEmpty:
        case Kind::codeBlockFence:
        case Kind::tableRow:
        case Kind::horizontalRule:
        case Kind::footnoteDefinition:
        case Kind::htmlCommentOpen:
        case Kind::htmlCommentClose: return false;
        case Kind::blockQuote: return !isAdmonitionLine(lineText);
        default: return true;
    }
}

bool acceptsStyle(const Paragraph& row, std::u16string_view lineText, TextStyle style) {
    if (style == TextStyle::bold && row.type.isHeading()) return false;
    return acceptsInlineStyles(row, lineText);
}

StyleEdit planToggle(const QBDocumentCore& core, TextStyle style, QBTextRange selection) {
    const std::vector<Row> rows = selectedRows(core, selection, &acceptsStyle, style);
    std::vector<std::pair<const Row*, Target>> targets;
    for (const Row& row : rows)
        if (auto t = targetOf(row, style)) targets.emplace_back(&row, *t);
    if (targets.empty()) return {};
    const bool remove = std::all_of(targets.begin(), targets.end(), [&](const auto& rt) { return fullyStyled(*rt.first, rt.second, style); });
    std::vector<std::pair<const Row*, RowEdit>> edits;
    for (const auto& [row, target] : targets) {
        if (!remove && fullyStyled(*row, target, style)) continue;
        auto edit = remove ? planRemove(*row, target, style) : planAdd(*row, target, style);
        if (!edit) return {};  // all rows or none
        edits.emplace_back(row, std::move(*edit));
    }
    return assembleStyleEdit(edits, remove ? StyleOutcome::removed : StyleOutcome::added);
}

StyleEdit planClearFormatting(const QBDocumentCore& core, QBTextRange selection) {
    const std::vector<Row> rows = selectedRows(core, selection, &acceptsAny, TextStyle::bold);
    std::vector<std::pair<const Row*, RowEdit>> edits;
    for (const Row& row : rows) {
        const auto pairs = row.attrs.rangePairs();
        for (bool everySpan : {false, true}) {
            Rewrite rw;
            std::vector<ExpectedPair> expected;
            for (const auto& pair : pairs) {
                const QBTextRange span = StyleAttributes::boundary(pair).span();
                const bool meets = everySpan || (row.caret ? strictlyInside(span, row.s) : overlapsRange(row.s, row.e, span));
                if (meets) {
                    rw.remove(pair.left.range);
                    rw.remove(pair.right.range);
                } else {
                    expected.push_back({oldSide(pair.left), oldSide(pair.right)});
                }
            }
            if (rw.empty()) break;
            if (auto r = verified(row.line, row.attrs, rw, expected)) {
                const std::size_t s = QBTextReplacements::mapPosition(r->batch, row.s, true);
                const std::size_t e = row.caret ? s : QBTextReplacements::mapPosition(r->batch, row.e, false);
                edits.emplace_back(&row, RowEdit{std::move(*r), s, std::max(s, e)});
                break;
            }
        }
    }
    StyleEdit out = assembleStyleEdit(edits, StyleOutcome::cleared);
    if (out.outcome == StyleOutcome::unchanged) return out;
    // The selection keeps its ends; only the rows it crossed changed length.
    const auto batch = QBTextReplacements::normalised(out.replacements);
    const std::size_t s = QBTextReplacements::mapPosition(batch, selection.location, true);
    const std::size_t e = QBTextReplacements::mapPosition(batch, selection.end(), false);
    out.selectionAfter = {s, selection.length == 0 ? 0 : std::max(s, e) - s};
    return out;
}

}  // namespace QBTextStyleHelper

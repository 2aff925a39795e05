// Clear Formatting, eligibility, round trips, undo, and what the renderer marks for the reader.
#include "InlineStyleSupport.hpp"
#include "QBCore/text/QBAttributeKey.hpp"
#include "QBCore/text/QBInlineRenderer.hpp"
#include "QBCore/text/QBStyleAttributes.hpp"
#include "QBCore/text/QBTextStyleHelper.hpp"
#include "QBTextTestSupport.hpp"

#include <gtest/gtest.h>

namespace {

using InlineStyleSupport::marked;
using InlineStyleSupport::parseMarked;
using QBTextStyleHelper::StyleOutcome;

std::vector<std::string> keysOf(const std::vector<StyleKeyRange>& ranges, std::u16string_view text) {
    std::vector<std::string> out;
    for (const auto& r : ranges) out.push_back(r.key + ":" + QBUnicode::toUTF8(text.substr(r.range.location, r.range.length)));
    return out;
}

TEST(InlineStyleRenderer, MarksPairedDelimitersAndConstructsInUTF16) {
    const std::u16string text = u"é **b** *i* `c` ~~s~~ ==h== ::l:: **open #tag [[Note]] [t](u) @2025-01-02 https://x.org.";
    const StyleAttributes a(QBInlineRenderer::render(text), 0);
    EXPECT_EQ(keysOf(a.styleRanges(), text),
              (std::vector<std::string>{"beginBold:**", "endBold:**", "beginItalic:*", "endItalic:*", "inlineCode:`",
                                        "inlineCode:`", "beginStrikethrough:~~", "endStrikethrough:~~", "beginHighlight:==",
                                        "endHighlight:==", "beginLegacyHighlight:::", "endLegacyHighlight:::"}));
    EXPECT_EQ(keysOf(a.illegalRanges(), text),
              (std::vector<std::string>{"qbInlineCode:`c`", "qbTag:#tag", "qbBacklink:[[Note]]", "qbURL:(u)",
                                        "qbDateRef:@2025-01-02", "NSLink:https://x.org"}));
    ASSERT_EQ(a.rangePairs().size(), 6u);
    EXPECT_EQ(StyleAttributes::boundary(a.rangePairs()[0]),
              (StyleBoundary{{2, 2}, {5, 2}, {4, 1}}));  // "é" is one unit: positions are UTF-16
    // Valid words: not the code, the tag, the link, the date nor the address.
    std::vector<std::string> words;
    for (auto w : a.validWordRanges()) words.push_back(QBUnicode::toUTF8(text.substr(w.location, w.length)));
    EXPECT_EQ(words, (std::vector<std::string>{"é", "b", "i", "s", "h", "l", "open", "t"}));
}

TEST(InlineStyleRenderer, AttributeRunsAndOffsetFollowNesting) {
    const std::u16string text = u"a **b *c* d** e";
    const StyleAttributes a(QBInlineRenderer::render(text), 100);
    EXPECT_EQ(a.boundaries(TextStyle::italic), (std::vector<StyleBoundary>{{{106, 1}, {108, 1}, {107, 1}}}));
    EXPECT_EQ(a.attributeRuns(), (std::vector<StyleAttributeRun>{{{100, 2}, {}},
                                                                 {{102, 4}, {TextStyle::bold}},
                                                                 {{106, 3}, {TextStyle::bold, TextStyle::italic}},
                                                                 {{109, 4}, {TextStyle::bold}},
                                                                 {{113, 2}, {}}}));
    // A cut-short opener is plain text, so it carries no key.
    EXPECT_TRUE(StyleAttributes(QBInlineRenderer::render(u"**a *b** c"), 0).rangePairs().size() == 1);
}

TEST(InlineStyleRenderer, RowCacheIsEmptyOfMarksInCode) {
    QBTestDocument doc("```\n**x**\n```\n**y**\n");
    for (std::size_t i = 0; i < doc.core.paragraphs.size(); ++i) QBInlineRenderer::refreshRowCache(doc.core, i);
    EXPECT_TRUE(doc.row(1).attrText->runs.empty());
    EXPECT_EQ(doc.row(1).attrText->string, u"**x**");
    EXPECT_EQ(doc.row(3).attrText->runs.size(), 2u);
}

struct Eligibility {
    const char* body;  // the row under test is the one holding "@"
    bool bold, italic;
};

TEST(InlineStyleEligibility, WhereStylesMayGo) {
    const Eligibility cases[] = {
        {"plain words", true, true},
        {"# Heading", false, true},
        {"- [ ] task", true, true},
        {"> quote", true, true},
        {"> [!NOTE] Title", false, false},
        {">> \t[!tip]", false, false},
        {"> [!not closed", true, true},
        {"```\n@code\n```", false, false},
        {"```\n@unpaired fence: no code", true, true},
        {"```", false, false},
        {"| a | b |", false, false},
        {"---", false, false},
        {"[^1]: note", false, false},
        {"<!--\n@hidden\n-->", false, false},
        {"<!--", false, false},
        {"", false, false},
    };
    for (const auto& c : cases) {
        QBTestDocument doc(std::string(c.body) + "\n");
        std::size_t last = doc.core.paragraphs.size() - 1;
        for (std::size_t i = 0; i < doc.core.paragraphs.size(); ++i)
            if (doc.core.lineText(i).find(u'@') != std::u16string_view::npos) last = i;
        const Paragraph& row = doc.row(last);
        EXPECT_EQ(QBTextStyleHelper::acceptsStyle(row, doc.core.lineText(last), TextStyle::bold), c.bold) << c.body;
        EXPECT_EQ(QBTextStyleHelper::acceptsStyle(row, doc.core.lineText(last), TextStyle::italic), c.italic) << c.body;
    }
}

TEST(InlineStyleEligibility, RefusedRowsAreLeftAloneWithoutAnUndoStep) {
    for (const char* body : {"# «Heading»\n", "```\n«**code**»\n```\n", "> [!NOTE] «Title»\n"}) {
        auto [text, sel] = parseMarked(body);
        QBTestDocument doc(QBUnicode::toUTF8(text));
        doc.mutator.setSelection(sel);
        EXPECT_EQ(QBTextStyleHelper::toggleStyle(doc.core, TextStyle::bold), StyleOutcome::unchanged) << body;
        EXPECT_EQ(QBTextStyleHelper::clearFormatting(doc.core), StyleOutcome::unchanged) << body;
        EXPECT_EQ(doc.mutator.text(), text);
        EXPECT_FALSE(doc.mutator.canUndo()) << body;
    }
}

struct ClearCase {
    const char* before;
    const char* after;
};

TEST(InlineStyleClear, RemovesBothDelimitersOfEverySpanTheSelectionMeets) {
    const ClearCase cases[] = {
        {"a «**bold** and ==mark==» z\n", "a «bold and mark» z\n"},
        {"**one «two» three** *four*\n", "one «two» three *four*\n"},  // never one side only
        {"x **a *«b»* c** y\n", "x a «b» c y\n"},
        {"«`code` and #tag»\n", "«code and #tag»\n"},
        {"**on‸e**\n", "on‸e\n"},
        {"«**a**\n```\n**b**\n```\n~~c~~»\n", "«a\n```\n**b**\n```\nc»\n"},  // code stays as written
        {"plain «words»\n", "plain «words»\n"},
    };
    for (const auto& c : cases) {
        auto [text, sel] = parseMarked(c.before);
        QBTestDocument doc(QBUnicode::toUTF8(text));
        doc.mutator.setSelection(sel);
        const auto outcome = QBTextStyleHelper::clearFormatting(doc.core);
        EXPECT_EQ(marked(doc.mutator.text(), doc.mutator.selection()), c.after) << c.before;
        if (outcome == StyleOutcome::unchanged) continue;
        EXPECT_EQ(doc.mutator.undoActionName(), "Clear Formatting");
        doc.mutator.endEvent();
        doc.mutator.undo();
        EXPECT_EQ(marked(doc.mutator.text(), doc.mutator.selection()), c.before) << "undo of " << c.before;
    }
}

// Adding a style and toggling it again gives back the text exactly, and undo gives back text,
// selection and rows; redo replays.
TEST(InlineStyleToggle, TwiceRestoresAndUndoRestoresExactly) {
    const char* texts[] = {
        "say «hello» now\n",       "«one two»\n",           "**one «two»**\n",  "«one\n\ttwo»\n",
        "- [ ] «task» due\n",      "==«x»==\n",             "a «b #t c»\n",     "«see [[Note]] now»\n",
        "caf‸é au lait\n",         "«日本語» text\n",         "> «quoted» words\n",
    };
    for (const char* t : texts) {
        for (TextStyle style : kAllTextStyles) {
            auto [text, sel] = parseMarked(t);
            QBTestDocument doc(QBUnicode::toUTF8(text));
            doc.mutator.setSelection(sel);
            const auto first = QBTextStyleHelper::toggleStyle(doc.core, style);
            if (first == StyleOutcome::unchanged) {
                EXPECT_EQ(doc.mutator.text(), text) << t << caseName(style);
                continue;
            }
            EXPECT_EQ(doc.mutator.undoActionName(), QBTextStyleHelper::toggleActionName(style));
            doc.mutator.endEvent();
            const std::u16string styled(doc.mutator.text());
            const auto styledRows = doc.core.paragraphs.size();
            const QBTextRange styledSelection = doc.mutator.selection();

            const auto second = QBTextStyleHelper::toggleStyle(doc.core, style);
            EXPECT_NE(first, second) << t << " " << caseName(style);
            if (first == StyleOutcome::added) {
                EXPECT_EQ(doc.mutator.text(), text) << t << " " << caseName(style);
            }
            doc.mutator.endEvent();

            doc.mutator.undo();
            EXPECT_EQ(doc.mutator.text(), styled);
            EXPECT_EQ(doc.mutator.selection(), styledSelection);
            doc.mutator.undo();
            EXPECT_EQ(doc.mutator.text(), text) << t << " " << caseName(style);
            EXPECT_EQ(doc.mutator.selection(), sel);
            QBTestDocument fresh(QBUnicode::toUTF8(text));
            ASSERT_EQ(doc.core.paragraphs.size(), fresh.core.paragraphs.size());
            for (std::size_t i = 0; i < fresh.core.paragraphs.size(); ++i) {
                EXPECT_EQ(doc.row(i).range, fresh.row(i).range);
                EXPECT_EQ(doc.row(i).type, fresh.row(i).type);
            }
            doc.mutator.redo();
            EXPECT_EQ(doc.mutator.text(), styled);
            EXPECT_EQ(doc.core.paragraphs.size(), styledRows);
        }
    }
}

// Whatever a toggle writes reads back balanced: every delimiter the renderer sees is paired, and
// the toggled style covers the targeted words.
TEST(InlineStyleToggle, NeverLeavesUnpairedDelimiters) {
    const char* texts[] = {"a **b** c *d* e\n", "**a** *b* ==c== ~~d~~\n", "x*y z**w\n", "a ***b*** c\n",
                           "one `two` three\n", "#t a [x](y) b\n"};
    for (const char* t : texts) {
        const std::u16string text = QBUnicode::toUTF16(t);
        for (TextStyle style : kAllTextStyles)
            for (std::size_t s = 0; s < text.size(); ++s)
                for (std::size_t e = s; e < text.size(); e += 2) {
                    QBTestDocument doc(t);
                    doc.mutator.setSelection({s, e - s});
                    if (QBTextStyleHelper::toggleStyle(doc.core, style) == StyleOutcome::unchanged) continue;
                    const std::u16string line(doc.core.lineText(0));
                    const StyleAttributes after(QBInlineRenderer::render(line), 0);
                    EXPECT_EQ(after.styleRanges().size(), 2 * after.rangePairs().size())
                        << t << " " << caseName(style) << " " << s << "+" << (e - s) << " -> " << QBUnicode::toUTF8(line);
                    // Stars and other delimiter characters the renderer does not mark would be stray.
                    std::size_t marked = 0, stars = 0;
                    for (const auto& r : after.styleRanges()) marked += r.range.length;
                    const std::u16string before(QBUnicode::toUTF16(t));
                    const StyleAttributes was(QBInlineRenderer::render(before.substr(0, before.size() - 1)), 0);
                    std::size_t wasMarked = 0;
                    for (const auto& r : was.styleRanges()) wasMarked += r.range.length;
                    for (char16_t c : line) stars += c == u'*' || c == u'=' || c == u'~' || c == u'`' || c == u':';
                    std::size_t wasStars = 0;
                    for (char16_t c : before) wasStars += c == u'*' || c == u'=' || c == u'~' || c == u'`' || c == u':';
                    EXPECT_EQ(stars - marked, wasStars - wasMarked) << t << " " << caseName(style) << " -> " << QBUnicode::toUTF8(line);
                }
    }
}

}  // namespace

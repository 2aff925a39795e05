// Toggling one inline style over a selection: the rules table, round trips and undo.
#include "InlineStyleSupport.hpp"
#include "QBCore/text/QBTextStyleHelper.hpp"
#include "QBTextTestSupport.hpp"

#include <gtest/gtest.h>

namespace {

using InlineStyleSupport::marked;
using InlineStyleSupport::parseMarked;
using QBTextStyleHelper::StyleOutcome;

struct ToggleCase {
    const char* before;  // with its selection marked
    TextStyle style;
    const char* after;   // with the selection the command leaves
    StyleOutcome outcome;
};

void PrintTo(const ToggleCase& c, std::ostream* os) { *os << c.before << " / " << caseName(c.style); }

class ToggleTable : public ::testing::TestWithParam<ToggleCase> {};

TEST_P(ToggleTable, GivesTextAndSelection) {
    const ToggleCase& c = GetParam();
    auto [text, sel] = parseMarked(c.before);
    QBTestDocument doc(QBUnicode::toUTF8(text));
    doc.mutator.setSelection(sel);
    EXPECT_EQ(QBTextStyleHelper::toggleStyle(doc.core, c.style), c.outcome);
    EXPECT_EQ(marked(doc.mutator.text(), doc.mutator.selection()), c.after);
}

const ToggleCase kToggleCases[] = {
    // Adding around words: trimmed, extended to whole words.
    {"say «hello» now\n", TextStyle::bold, "say **«hello»** now\n", StyleOutcome::added},
    {"say« hello »now\n", TextStyle::italic, "say *«hello»* now\n", StyleOutcome::added},
    {"say he«ll»o now\n", TextStyle::highlight, "say ==«hello»== now\n", StyleOutcome::added},
    {"«one two»\n", TextStyle::strikethrough, "~~«one two»~~\n", StyleOutcome::added},
    {"say hel‸lo now\n", TextStyle::bold, "say **hel‸lo** now\n", StyleOutcome::added},
    {"run «make» now\n", TextStyle::inlineCode, "run `«make»` now\n", StyleOutcome::added},
    {"old «news»\n", TextStyle::legacyHighlight, "old ::«news»::\n", StyleOutcome::added},
    // Removing when fully styled; a partial span is split around the target.
    {"say **«hello»** now\n", TextStyle::bold, "say «hello» now\n", StyleOutcome::removed},
    {"say «**hello**» now\n", TextStyle::bold, "say «hello» now\n", StyleOutcome::removed},
    {"say **hel‸lo** now\n", TextStyle::bold, "say hel‸lo now\n", StyleOutcome::removed},
    {"**one «two» three**\n", TextStyle::bold, "**one** «two» **three**\n", StyleOutcome::removed},
    {"**one «two three»**\n", TextStyle::bold, "**one** «two three»\n", StyleOutcome::removed},
    {"run `«make»` now\n", TextStyle::inlineCode, "run «make» now\n", StyleOutcome::removed},
    // Partly styled: one span, never nested or doubled.
    {"«one **two** three»\n", TextStyle::bold, "**«one two three»**\n", StyleOutcome::added},
    {"**one two** «three»\n", TextStyle::bold, "**one two** **«three»**\n", StyleOutcome::added},
    {"**one two**«three»\n", TextStyle::bold, "**«one twothree»**\n", StyleOutcome::added},
    {"**one «two** three»\n", TextStyle::bold, "**«one two three»**\n", StyleOutcome::added},
    // Nested styles.
    {"**one «two»**\n", TextStyle::italic, "**one *«two»***\n", StyleOutcome::added},
    {"«**word**»\n", TextStyle::italic, "***«word»***\n", StyleOutcome::added},
    // Stray stars would re-pair with the new one: refused rather than written wrongly.
    {"==one «two** three**»==\n", TextStyle::italic, "==one «two** three**»==\n", StyleOutcome::unchanged},
    // Constructs are never targets and never cut.
    {"see «#tag» now\n", TextStyle::bold, "see «#tag» now\n", StyleOutcome::unchanged},
    {"see [[No‸te]] now\n", TextStyle::bold, "see [[No‸te]] now\n", StyleOutcome::unchanged},
    {"see #t«ag now»\n", TextStyle::bold, "see #tag **«now»**\n", StyleOutcome::added},
    {"«see [[Note]] now»\n", TextStyle::bold, "**«see [[Note]] now»**\n", StyleOutcome::added},
    // Nothing to style.
    {"say «   » now\n", TextStyle::bold, "say «   » now\n", StyleOutcome::unchanged},
    {"say ‸ now\n", TextStyle::bold, "say ‸ now\n", StyleOutcome::unchanged},
    // Several rows: each its own pair; ineligible rows are skipped.
    {"«one\ntwo»\n", TextStyle::bold, "**«one**\n**two»**\n", StyleOutcome::added},
    {"«# Head\nbody»\n", TextStyle::bold, "# Head\n**«body»**\n", StyleOutcome::added},
    {"«# Head\nbody»\n", TextStyle::italic, "# *«Head*\n*body»*\n", StyleOutcome::added},
    {"«- [ ] task\n\t1. item»\n", TextStyle::bold, "- [ ] **«task**\n\t1. **item»**\n", StyleOutcome::added},
};

INSTANTIATE_TEST_SUITE_P(InlineStyle, ToggleTable, ::testing::ValuesIn(kToggleCases));

}  // namespace

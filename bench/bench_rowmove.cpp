// One row move carrying a 500-row subtree in a 20,000-row outline: visible, folded, and sent
// under a heading (every row re-indented). Each iteration moves the block and moves it back, so
// the note stays the same; the figure is per move, undo registration included.
#include "QBCore/platform/QBMemoryTextMutator.hpp"
#include "QBCore/platform/QBUnicode.hpp"
#include "QBCore/text/QBDocumentCore.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int kRows = 20000;
constexpr int kSubtree = 500;

// Sections of list rows; in the middle, a row "- big" with 499 rows under it, then "- small".
std::string makeOutline() {
    std::string out;
    int rows = 0;
    int section = 0;
    while (rows < kRows) {
        out += "## Section " + std::to_string(section++) + "\n";
        ++rows;
        if (section == 400) {
            out += "- big\n";
            for (int i = 1; i < kSubtree; ++i) out += std::string(1 + i % 3, '\t') + "- child " + std::to_string(i) + "\n";
            out += "- small\n";
            rows += kSubtree + 1;
        }
        for (int i = 0; i < 20; ++i, ++rows)
            out += std::string(static_cast<std::size_t>(i % 3), '\t') + "- item " + std::to_string(i) + " of the section\n";
    }
    return out;
}

struct Fixture {
    Fixture() : mutator(QBUnicode::toUTF16(makeOutline())), core(mutator) { core.rebuildParagraphs(); }
    std::size_t rowNamed(std::u16string_view line) const {
        for (std::size_t i = 0; i < core.paragraphs.size(); ++i)
            if (core.lineText(i) == line) return i;
        return 0;
    }
    QBMemoryTextMutator mutator;
    QBDocumentCore core;
};

void runUpDown(benchmark::State& state, Fixture& f) {
    const QBUUID big = f.core.paragraphs[f.rowNamed(u"- big")].id;
    bool down = true;
    for (auto _ : state) {
        const auto outcome = f.core.moveRows(RowMoveSelection::caret(big, 0),
                                             down ? QBRowMoveDirection::down : QBRowMoveDirection::up);
        if (outcome.kind != QBRowMoveOutcome::Kind::moved) state.SkipWithError("the block did not move");
        down = !down;
        state.PauseTiming();
        f.mutator.endEvent();
        f.mutator.removeAllActions();
        state.ResumeTiming();
    }
    state.counters["rows"] = static_cast<double>(f.core.paragraphs.size());
}

void BM_MoveSubtree(benchmark::State& state) {
    Fixture f;
    runUpDown(state, f);
}
BENCHMARK(BM_MoveSubtree)->Unit(benchmark::kMillisecond);

void BM_MoveFoldedSubtree(benchmark::State& state) {
    Fixture f;
    f.core.fold(f.rowNamed(u"- big"));
    runUpDown(state, f);
}
BENCHMARK(BM_MoveFoldedSubtree)->Unit(benchmark::kMillisecond);

// "Move To" under the next heading and back under its own: the block's 500 rows are re-indented
// both ways.
void BM_MoveSubtreeToHeading(benchmark::State& state) {
    Fixture f;
    const QBUUID big = f.core.paragraphs[f.rowNamed(u"- big")].id;
    const QBUUID item = f.core.paragraphs[f.rowNamed(u"- small") + 2].id;  // a row at depth 1
    const QBUUID heading = f.core.paragraphs[f.rowNamed(u"- big") - 1].id;
    bool away = true;
    for (auto _ : state) {
        const auto outcome = f.core.moveRowsTo(RowMoveSelection::caret(big, 0), away ? item : heading, QBMoveToMode::move);
        if (outcome.kind != QBRowMoveOutcome::Kind::moved) state.SkipWithError("the block did not move");
        away = !away;
        state.PauseTiming();
        f.mutator.endEvent();
        f.mutator.removeAllActions();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MoveSubtreeToHeading)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

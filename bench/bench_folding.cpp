// "Fold All" and "Unfold All" on a 20,000-row outline (target: under 50 ms each), plus one fold
// and unfold of a single row in the same note.
#include "QBCore/platform/QBMemoryTextMutator.hpp"
#include "QBCore/platform/QBUnicode.hpp"
#include "QBCore/text/QBDocumentCore.hpp"

#include <benchmark/benchmark.h>

#include <random>
#include <string>

namespace {

// Headings of three levels over nested lists, tasks, text, empty rows and now and then a code
// block or a table: an outline with folds at every depth.
std::string makeOutline(std::size_t rows) {
    std::mt19937 rng(7);
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    std::string out;
    std::size_t count = 0, tab = 0;
    auto line = [&](const std::string& l) {
        out += l + "\n";
        ++count;
    };
    while (count < rows) {
        const std::size_t r = pick(100);
        if (r < 8) {
            line(std::string(1 + pick(3), '#') + " Section " + std::to_string(count));
            tab = 0;
        } else if (r < 60) {
            tab = pick(tab + 2);
            line(std::string(tab, '\t') + "- item " + std::to_string(count) + " with a few words");
        } else if (r < 75) {
            tab = pick(tab + 2);
            line(std::string(tab, '\t') + "- [ ] task " + std::to_string(count) + " due:2024-05-0" + std::to_string(1 + pick(9)));
        } else if (r < 85) {
            line("");
        } else if (r < 95) {
            tab = pick(tab + 2);
            line(std::string(tab, '\t') + "text " + std::to_string(count));
        } else if (r < 98) {
            line("```");
            line("code " + std::to_string(count));
            line("```");
            tab = 0;
        } else {
            line("| a | b |");
            line("| --- | --- |");
            line("| 1 | 2 |");
            tab = 0;
        }
    }
    return out;
}

struct Fixture {
    Fixture() : mutator(QBUnicode::toUTF16(makeOutline(20'000))), core(mutator) {
        core.suppressUndoRegistration = true;  // measure the commands, not the undo snapshots
        core.rebuildParagraphs();
    }
    QBMemoryTextMutator mutator;
    QBDocumentCore core;
};

void BM_FoldAll(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        f.core.foldAll();
        state.PauseTiming();
        f.core.unfoldAll();
        state.ResumeTiming();
    }
    state.counters["rows"] = 20'000;
}
BENCHMARK(BM_FoldAll)->Unit(benchmark::kMillisecond);

void BM_UnfoldAll(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        state.PauseTiming();
        f.core.foldAll();
        state.ResumeTiming();
        f.core.unfoldAll();
    }
}
BENCHMARK(BM_UnfoldAll)->Unit(benchmark::kMillisecond);

// The commands as the editor runs them: with the before/after snapshots of their undo step.
void BM_FoldAllWithUndoStep(benchmark::State& state) {
    Fixture f;
    f.core.suppressUndoRegistration = false;
    for (auto _ : state) {
        f.core.foldAll();
        state.PauseTiming();
        f.mutator.endEvent();
        f.core.unfoldAll();
        f.mutator.endEvent();
        f.mutator.removeAllActions();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FoldAllWithUndoStep)->Unit(benchmark::kMillisecond);

void BM_FoldOneRow(benchmark::State& state) {
    Fixture f;
    std::size_t row = f.core.paragraphs.size() / 2;
    while (!f.core.paragraphs[row].hasChildren) ++row;
    for (auto _ : state) {
        f.core.fold(row);
        f.core.unfold(row);
    }
}
BENCHMARK(BM_FoldOneRow)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

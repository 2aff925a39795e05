// Row building and per-keystroke re-classification of the document core.
#include "QBCore/platform/QBMemoryTextMutator.hpp"
#include "QBCore/platform/QBUnicode.hpp"
#include "QBCore/text/QBDocumentCore.hpp"

#include <benchmark/benchmark.h>

#include <random>
#include <string>

namespace {

// A note body of about `targetBytes`: headings, nested lists, tasks with markers, tags, links,
// fenced code and tables, in the proportions of a working outline.
std::string makeNote(std::size_t targetBytes, std::size_t maxRows = SIZE_MAX) {
    std::mt19937 rng(42);
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    const char* words[] = {"plan", "review", "draft", "#project/alpha", "[[Meeting Notes]]", "**bold**",
                           "call", "budget", "https://example.com/x", "`code`", "ship", "#home"};
    auto sentence = [&] {
        std::string s;
        for (std::size_t i = 0, n = 3 + pick(8); i < n; ++i) s += std::string(i ? " " : "") + words[pick(std::size(words))];
        return s;
    };
    std::string out;
    std::size_t rows = 0;
    auto line = [&](const std::string& l) { out += l + "\n"; ++rows; };
    while (out.size() < targetBytes && rows < maxRows) {
        line("## " + sentence());
        for (std::size_t i = 0, n = 2 + pick(6); i < n; ++i) {
            std::string tabs(pick(4), '\t');
            switch (pick(6)) {
                case 0: line(tabs + "- [ ] " + sentence() + " due:2024-0" + std::to_string(1 + pick(9)) + "-1" + std::to_string(pick(10)) + " priority:high"); break;
                case 1: line(tabs + "- [x] " + sentence() + " done:2024-03-02"); break;
                case 2: line(tabs + "1. " + sentence()); break;
                case 3: line(""); break;
                default: line(tabs + "- " + sentence()); break;
            }
        }
        switch (pick(5)) {
            case 0:
                line("```swift");
                for (std::size_t i = 0, n = 1 + pick(5); i < n; ++i) line("let x = " + std::to_string(i) + " // # not a heading");
                line("```");
                break;
            case 1:
                line("| Name | Value |");
                line("| :--- | ---: |");
                for (std::size_t i = 0, n = 1 + pick(4); i < n; ++i) line("| " + sentence() + " | " + std::to_string(i) + " |");
                break;
            case 2: line("> " + sentence()); break;
            default: line(sentence()); break;
        }
    }
    return out;
}

void BM_FullRowBuild(benchmark::State& state) {
    const std::u16string text = QBUnicode::toUTF16(makeNote(1 << 20));
    QBMemoryTextMutator mutator(text);
    QBDocumentCore core(mutator);
    for (auto _ : state) {
        core.rebuildParagraphs();
        benchmark::DoNotOptimize(core.paragraphs.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(QBUnicode::toUTF8(text).size()));
    state.counters["rows"] = static_cast<double>(core.paragraphs.size());
}
BENCHMARK(BM_FullRowBuild)->Unit(benchmark::kMillisecond);

// One keystroke in a 10,000-row note: the text changes in the mutator, the core re-splits the
// touched row and re-classifies. Alternates insert and delete so the note stays the same.
void keystroke(benchmark::State& state, const std::u16string& typed) {
    const std::u16string text = QBUnicode::toUTF16(makeNote(SIZE_MAX, 10000));
    QBMemoryTextMutator mutator(text);
    QBDocumentCore core(mutator);
    core.rebuildParagraphs();
    const auto& middle = core.paragraphs[core.paragraphs.size() / 2].range;
    const std::size_t at = middle.location + middle.length / 2;  // inside the row, as typing is
    bool inserted = false;
    for (auto _ : state) {
        if (!inserted) {
            mutator.insertText(typed, at);
            core.processEditing({at, typed.size()}, static_cast<std::ptrdiff_t>(typed.size()));
        } else {
            mutator.deleteCharacters({at, typed.size()});
            core.processEditing({at, 0}, -static_cast<std::ptrdiff_t>(typed.size()));
        }
        inserted = !inserted;
    }
    state.counters["rows"] = static_cast<double>(core.paragraphs.size());
}
void BM_KeystrokeLetter(benchmark::State& state) { keystroke(state, u"x"); }
void BM_KeystrokeNewline(benchmark::State& state) { keystroke(state, u"\n"); }
void BM_KeystrokeFence(benchmark::State& state) { keystroke(state, u"```\n"); }  // re-pairs every fence below
BENCHMARK(BM_KeystrokeLetter)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeystrokeNewline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeystrokeFence)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

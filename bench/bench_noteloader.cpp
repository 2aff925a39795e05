// Opening a large note: rows, task detail, link states, folds and rendered text through the
// loader's actor, end to end.
#include "QBCore/notefile/QBNoteLoader.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <random>
#include <string>

namespace {

// A working outline of about `targetBytes`: headings, nested lists, tasks with markers, links,
// fenced code and tables. Every task line and link line gets its stored record, and every tenth
// section is folded, as a note closed mid-work would be.
QBNoteLoadInput makeInput(std::size_t targetBytes) {
    std::mt19937 rng(42);
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    const char* words[] = {"plan", "review", "draft", "#project/alpha", "**bold**", "call",
                           "budget", "https://example.com/x", "`code`", "ship", "#home", "[[Meeting Notes]]"};
    auto sentence = [&] {
        std::string s;
        for (std::size_t i = 0, n = 3 + pick(8); i < n; ++i) s += std::string(i ? " " : "") + words[pick(std::size(words))];
        return s;
    };
    QBNoteLoadInput input;
    input.id = QBUUID::random();
    input.title = "Big note";
    std::int64_t row = 0;
    auto line = [&](const std::string& l) {
        if (l.find("[[") != std::string::npos)
            input.backLinks.push_back({QBUUID::random(), std::nullopt, "Meeting Notes", row, l});
        if (l.find("- [") != std::string::npos) {
            QBTaskRecord task;
            task.uniqueIdentifier = QBUUID::random();
            task.noteUpdateIdentifier = input.id;
            task.paragraphNumber = row;
            task.text = l;
            input.tasks.push_back(task);
        }
        input.text += l + "\n";
        ++row;
    };
    for (std::size_t section = 0; input.text.size() < targetBytes; ++section) {
        if (section % 10 == 0) input.foldedParagraphNumbers.push_back(row);
        line("## " + sentence());
        for (std::size_t i = 0, n = 2 + pick(6); i < n; ++i) {
            const std::string tabs(pick(3), '\t');
            switch (pick(5)) {
                case 0: line(tabs + "- [ ] " + sentence() + " due:2024-0" + std::to_string(1 + pick(9)) + "-1" + std::to_string(pick(10))); break;
                case 1: line(tabs + "- [x] " + sentence() + " done:2024-03-02"); break;
                case 2: line(""); break;
                default: line(tabs + "- " + sentence()); break;
            }
        }
        switch (pick(4)) {
            case 0: line("```"); line("let x = 1 // # not a heading"); line("```"); break;
            case 1: line("| Name | Value |"); line("| :--- | ---: |"); line("| " + sentence() + " | 1 |"); break;
            default: line(sentence()); break;
        }
    }
    input.targetTaskID = input.tasks[input.tasks.size() / 2].uniqueIdentifier;
    return input;
}

// Answers at once, as a title index already in memory would.
class InstantVerifier final : public QBBacklinkVerifier {
public:
    QBBacklinkState verify(std::string_view, const std::optional<QBUUID>&) override { return QBBacklinkState::noTarget(); }
};

double processCPUSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The reported time is the CPU the load used (the caller only waits), so that a machine busy
// with other work does not inflate the figure; "wall_ms" is the caller's waiting time.
void BM_LoadOneMegabyteNote(benchmark::State& state) {
    const QBNoteLoadInput input = makeInput(1 << 20);
    QBNoteLoader loader(std::make_shared<InstantVerifier>());
    std::size_t rows = 0;
    double wall = 0;
    for (auto _ : state) {
        QBNoteLoadInput copy = input;  // the caller hands its input over
        const double cpuStart = processCPUSeconds();
        const auto wallStart = std::chrono::steady_clock::now();
        auto result = loader.load(std::move(copy)).get();
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        state.SetIterationTime(processCPUSeconds() - cpuStart);
        rows = result.paragraphs.size();
        benchmark::DoNotOptimize(result.renderedText.string.data());
    }
    state.counters["wall_ms"] = 1000 * wall / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(input.text.size()));
    state.counters["visibleRows"] = static_cast<double>(rows);
    state.counters["tasks"] = static_cast<double>(input.tasks.size());
    state.counters["links"] = static_cast<double>(input.backLinks.size());
    state.counters["folds"] = static_cast<double>(input.foldedParagraphNumbers.size());
}
BENCHMARK(BM_LoadOneMegabyteNote)->UseManualTime()->Unit(benchmark::kMillisecond);


}  // namespace

BENCHMARK_MAIN();

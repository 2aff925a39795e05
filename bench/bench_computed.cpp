// Computed columns over a generated 10,000-note collection, as a database view shows them: the
// word count alone (bytes/s over the bodies) and a view of four computed columns evaluated for
// every note. Corpus: $QB_BENCH_CORPUS, else /tmp/corpus10k (generated when missing).
#include "QBCore/notefile/QBFrontMatter.hpp"
#include "QBCore/platform/QBAtomicFile.hpp"
#include "QBCore/query/QBComputedEvaluator.hpp"
#include "QBCore/query/QBWordCount.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

namespace fs = std::filesystem;

namespace {

const std::vector<std::string>& bodies() {
    static const std::vector<std::string> out = [] {
        const char* env = std::getenv("QB_BENCH_CORPUS");
        const fs::path folder = env ? env : "/tmp/corpus10k";
        if (!fs::exists(folder)) {
            const std::string cmd = "python3 " QB_SHARED_DIR "/bench/gen_corpus.py --notes 10000 --out " + folder.string();
            if (std::system(cmd.c_str()) != 0) std::cerr << "could not generate the corpus\n";
        }
        std::vector<std::string> texts;
        for (const auto& e : fs::recursive_directory_iterator(folder))
            if (e.is_regular_file() && e.path().extension() == ".md")
                texts.push_back(QBFrontMatter::parse(QBAtomicFile::read(e.path())).body);
        return texts;
    }();
    return out;
}

std::int64_t totalBytes(const std::vector<std::string>& texts) {
    std::int64_t n = 0;
    for (const auto& s : texts) n += static_cast<std::int64_t>(s.size());
    return n;
}

void BM_WordCount(benchmark::State& state) {
    const auto& texts = bodies();
    std::int64_t words = 0;
    for (auto _ : state) {
        words = 0;
        for (const auto& text : texts) words += QBWordCount::count(text);
        benchmark::DoNotOptimize(words);
    }
    state.SetBytesProcessed(state.iterations() * totalBytes(texts));
    state.counters["words"] = static_cast<double>(words);
}
BENCHMARK(BM_WordCount)->Unit(benchmark::kMillisecond);

// One pass of a view with four computed columns over every note: what showing the view costs.
void BM_ComputedView(benchmark::State& state) {
    QBScopedClock clock(QBNow(), "Europe/Berlin");
    using Expr = QBComputedExpression;
    const Expr columns[] = {
        {Expr::Comparison{Operand::builtIn(Operand::BuiltInField::wordCount), ComparisonOp::greaterThan, Operand::constant(500)}},
        {Expr::TaskCompletionPercent{}},
        {Expr::PropertyMath{"estimate", Expr::MathOp::multiply, 1.5}},
        {Expr::DateDifference{DateOperand::builtIn(DateOperand::BuiltInDate::dateModified), DateOperand::now(), DateUnit::days}},
    };
    std::vector<QBNote> notes;
    for (const auto& text : bodies()) {
        QBNote note;
        note.text = text;
        note.activeTaskCount = 2;
        note.doneTaskCount = 1;
        notes.push_back(std::move(note));
    }
    const std::map<std::string, std::string> properties = {{"estimate", "3.5"}};
    std::size_t cells = 0;
    for (auto _ : state) {
        cells = 0;
        for (const auto& note : notes) {
            const QBComputedInput input{note, {}, properties};
            for (const auto& column : columns) {
                benchmark::DoNotOptimize(QBComputedEvaluator::evaluate(column, input));
                ++cells;
            }
        }
    }
    state.counters["cells"] = static_cast<double>(cells);
}
BENCHMARK(BM_ComputedView)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

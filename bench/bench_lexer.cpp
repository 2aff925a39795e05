// Inline lexing speed over a generated note body of about 1 MB, and the cost of lines full of
// unclosed openers, which must grow linearly with their number.
#include "QBCore/text/AltLexer.hpp"
#include "QBCore/text/LexUTF16Converter.hpp"
#include "QBCore/text/Lexer.hpp"

#include <benchmark/benchmark.h>

#include <random>
#include <string>

namespace {

std::string generatedNote(std::size_t targetBytes) {
    std::mt19937 rng(42);
    const char* words[] = {"plan", "the", "release", "review", "écrire", "notes", "meeting", "café", "budget", "日本語",
                           "follow", "up", "with", "design", "draft", "😀", "ship", "it", "later", "today"};
    auto word = [&] { return std::string(words[rng() % 20]); };
    auto sentence = [&](int n) {
        std::string s;
        for (int i = 0; i < n; ++i) {
            if (i) s += ' ';
            // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on chains of "lit" + string.
            auto wrap = [&](const char* open, const char* middle, const char* close) {
                s.append(open).append(word()).append(middle).append(word()).append(close);
            };
            switch (rng() % 14) {
                case 0: wrap("**", " ", "**"); break;
                case 1: wrap("*", " ", "*"); break;
                case 2: wrap("#", "/", ""); break;
                case 3: wrap("[[", " ", "]]"); break;
                case 4: wrap("[", "](https://example.org/", ")"); break;
                case 5: wrap("`", "(", ")`"); break;
                case 6: wrap("==", " ", "=="); break;
                default: s += word();
            }
        }
        return s;
    };
    std::string text;
    int section = 0;
    while (text.size() < targetBytes) {
        text += "## Section " + std::to_string(++section) + " #area/" + word() + "\n\n";
        text += sentence(40) + "\n\n";
        for (int i = 0; i < 6; ++i) {
            text += std::string(i % 3, '\t') + "- " + sentence(8) + "\n";
            text += std::string(i % 3, '\t') + "- [ ] " + sentence(6) + " due:2025-03-1" + std::to_string(i) +
                    " priority:high project:Apollo @20250301\n";
        }
        text += "\n| a | b | c |\n| --- | --- | --- |\n| " + word() + " | " + word() + " | `x` |\n\n";
        text += "```swift\nlet x = 1 // #notatag\n```\n> quoted " + sentence(10) + "\n\n";
    }
    return text;
}

const std::string& note() {
    static const std::string text = generatedNote(1 << 20);
    return text;
}

template <typename Make>
void lexAll(benchmark::State& state, const std::string& text, Make make) {
    std::size_t tokens = 0;
    for (auto _ : state) {
        auto lexer = make(text);
        tokens = 0;
        for (LToken t = lexer.next(); t.kind != LTokenKind::end; t = lexer.next()) ++tokens;
        benchmark::DoNotOptimize(tokens);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["tokens"] = static_cast<double>(tokens);
}

void BM_Lexer_Note1MB(benchmark::State& state) {
    lexAll(state, note(), [](const std::string& t) { return Lexer(t); });
}
void BM_Lexer_Note1MB_Extraction(benchmark::State& state) {
    lexAll(state, note(), [](const std::string& t) { return Lexer(t, nullptr, LexPunctuation::extraction()); });
}
void BM_AltLexer_Note1MB(benchmark::State& state) {
    lexAll(state, note(), [](const std::string& t) { return AltLexer(t); });
}
void BM_Lexer_Note1MB_WithUTF16Ranges(benchmark::State& state) {
    const std::string& text = note();
    for (auto _ : state) {
        Lexer lexer(text);
        LexUTF16Converter conv(text);
        std::size_t sum = 0;
        for (LToken t = lexer.next(); t.kind != LTokenKind::end; t = lexer.next()) sum += conv.utf16Range(t).length;
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// N unclosed openers (on one line, or one per line): time per opener must stay flat as N grows.
void unclosed(benchmark::State& state, const char* unit) {
    std::string text;
    for (std::int64_t i = 0; i < state.range(0); ++i) text += unit;
    text += "\n";
    lexAll(state, text, [](const std::string& t) { return Lexer(t); });
    state.SetComplexityN(state.range(0));
}
void BM_Unclosed_WikiLinks(benchmark::State& state) { unclosed(state, "[["); }
void BM_Unclosed_WikiLinkLines(benchmark::State& state) { unclosed(state, "See [[Plan\n"); }
void BM_Unclosed_BacktickLines(benchmark::State& state) { unclosed(state, "`x\n"); }
void BM_Unclosed_Mixed(benchmark::State& state) { unclosed(state, "**a [b](`c ![d]("); }

}  // namespace

BENCHMARK(BM_Lexer_Note1MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lexer_Note1MB_Extraction)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AltLexer_Note1MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lexer_Note1MB_WithUTF16Ranges)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Unclosed_WikiLinks)->RangeMultiplier(4)->Range(10000, 160000)->Unit(benchmark::kMicrosecond)->Complexity(benchmark::oN);
BENCHMARK(BM_Unclosed_WikiLinkLines)->RangeMultiplier(4)->Range(10000, 160000)->Unit(benchmark::kMicrosecond)->Complexity(benchmark::oN);
BENCHMARK(BM_Unclosed_BacktickLines)->RangeMultiplier(4)->Range(10000, 160000)->Unit(benchmark::kMicrosecond)->Complexity(benchmark::oN);
BENCHMARK(BM_Unclosed_Mixed)->RangeMultiplier(4)->Range(10000, 160000)->Unit(benchmark::kMicrosecond)->Complexity(benchmark::oN);
BENCHMARK_MAIN();

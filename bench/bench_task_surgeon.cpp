// One task's status changed in a 1 MB note with 2,000 task lines: the read, the line edit, the
// atomic write (flushed to disk) and the index update of the note's rows, as `quillbook task done`
// does it. Each iteration flips a task between open and done, so every one writes.
#include "QBBenchSupport.hpp"

#include "QBCore/notefile/QBTaskHash.hpp"
#include "QBCore/tasks/QBTaskFileSurgeon.hpp"

#include <benchmark/benchmark.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;

struct BigNote {
    fs::path root;
    fs::path file;
    std::vector<QBUUID> ids;
    std::shared_ptr<QBIndexStore> store;
    int nextStatus = 2;  // the file outlives each run: the flip carries on from where it stopped
};

// 2,000 tasks, each with a paragraph of words under it, about 1 MB in all.
BigNote& bigNote() {
    static BigNote note = [] {
        BigNote n;
        n.root = QBBenchWorkFolder("task-surgeon") / "Notes";
        fs::create_directories(n.root);
        n.file = n.root / "Big.md";
        const auto& keywords = QBProjectTermsSnapshot::defaults().metadataKeywords;
        std::string body, entries;
        const std::string words =
            "Some words about the task, what it needs and who asked for it, with a #tag and a [[Link]] now and then, "
            "written the way people write notes when they plan a week of work and errands. ";
        for (int i = 0; i < 2000; ++i) {
            const int row = static_cast<int>(std::count(body.begin(), body.end(), '\n'));
            const std::string line = "- [ ] task number " + std::to_string(i) + " due:2026-0" + std::to_string(1 + i % 9) + "-1" +
                                     std::to_string(i % 10) + (i % 3 ? " priority:high" : "");
            n.ids.push_back(QBUUID::random());
            if (!entries.empty()) entries += ',';
            entries += std::to_string(row) + ":" + n.ids.back().string() + ":" + QBTaskHash::taskHash(line, keywords);
            body += line + "\n\t> a comment line\n" + words + words + "\n";
        }
        std::ofstream(n.file, std::ios::binary) << "---\nid: " << QBUUID::random().string()
                                                 << "\ncreated: 2024-01-02T03:04:05Z\nqb-tasks: " << entries << "\n---\n" << body;
        const fs::path storePath = QBBenchWorkFolder("task-surgeon") / "index.store";
        QBIndexStore::removeFiles(storePath);
        n.store = QBIndexStore::open(storePath).store;
        QBSyncEngine::Options options;
        options.mode = QBCollectionMode::quillbook;
        QBSyncEngine(n.root, n.store, options).coldBuild();
        return n;
    }();
    return note;
}

void statusChange(benchmark::State& state, bool withIndex) {
    BigNote& note = bigNote();
    auto context = note.store->newContext();
    const QBTaskFileSurgeon::Collection collection{note.root, QBCollectionMode::quillbook, nullptr,
                                                   withIndex ? context.get() : nullptr, {}};
    const QBTaskReference task{note.ids[1000], std::nullopt, std::nullopt};
    for (auto _ : state) {
        const auto result = QBTaskFileSurgeon::setStatus(collection, note.file, task, note.nextStatus);
        if (!result.changed()) { state.SkipWithError(("nothing changed: outcome " + std::to_string(static_cast<int>(result.outcome))).c_str()); break; }
        note.nextStatus = 2 - note.nextStatus;
    }
    state.counters["fileMB"] = static_cast<double>(fs::file_size(note.file)) / 1e6;
}

void BM_StatusChangeWithIndexUpdate(benchmark::State& state) { statusChange(state, true); }
void BM_StatusChangeFileOnly(benchmark::State& state) { statusChange(state, false); }

// What the index's share of a change costs at the least: the note's row (its 1 MB text) read and
// written back with one line different, in one transaction.
void BM_NoteRowRewriteOnly(benchmark::State& state) {
    BigNote& note = bigNote();
    auto context = note.store->newContext();
    auto setMiddle = [&](std::optional<char> to) {
        char was = 0;
        context->performWrite([&] {
            auto row = context->noteAtFileURL(note.file.string());
            char& middle = row->text[row->text.size() / 2];
            was = middle;
            middle = to.value_or(middle == 'a' ? 'b' : 'a');
            context->update(*row);
        });
        return was;
    };
    const char original = setMiddle(std::nullopt);
    for (auto _ : state) setMiddle(std::nullopt);
    setMiddle(original);  // the row again as the file has it, for the benchmarks that follow
}

BENCHMARK(BM_NoteRowRewriteOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_StatusChangeWithIndexUpdate)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_StatusChangeFileOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();

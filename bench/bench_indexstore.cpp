// Index store: a whole collection written in one transaction through the typed API, against the
// floor of plain prepared inserts of the same rows into the same schema; and the two lookups
// every open note does (note by id, backlinks by target).
#include "QBCore/index/store/QBIndexStore.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

namespace fs = std::filesystem;

namespace {

constexpr int kNotes = 10'000, kTasksPerNote = 5, kTagsPerNote = 3, kLinksPerNote = 5, kTags = 300;

struct Corpus {
    std::vector<QBNote> notes;
    std::vector<QBTag> tags;
    std::vector<std::vector<QBTask>> tasks;            // per note
    std::vector<std::vector<int>> tagIndices;          // per note
    std::vector<std::vector<QBBackLink>> links;        // per note
};

const Corpus& corpus() {
    static const Corpus c = [] {
        Corpus c;
        std::mt19937 rng(7);
        const char* words[] = {"alpha", "meeting", "garden", "café", "report", "draft", "idea", "budget", "travel", "recipe"};
        for (int t = 0; t < kTags; ++t) c.tags.push_back(QBTag{.text = "tag" + std::to_string(t)});
        for (int n = 0; n < kNotes; ++n) {
            std::string text;
            for (int w = 0; w < 150; ++w) (text += words[rng() % 10]) += (w % 12 == 11 ? "\n" : " ");
            QBNote note = QBNote::make("Note " + std::to_string(n), text);
            note.fileURL = "/collection/Note " + std::to_string(n) + ".md";
            note.fileDigest = "0123456789abcdef";
            c.notes.push_back(std::move(note));
        }
        c.tasks.resize(kNotes);
        c.tagIndices.resize(kNotes);
        c.links.resize(kNotes);
        for (int n = 0; n < kNotes; ++n) {
            for (int t = 0; t < kTasksPerNote; ++t) {
                QBTask task;
                task.id = QBUUID::random();
                task.text = "do the thing number " + std::to_string(t);
                task.paragraphIndex = t * 3;
                task.contexts = {"home"};
                c.tasks[n].push_back(std::move(task));
            }
            for (int t = 0; t < kTagsPerNote; ++t) c.tagIndices[n].push_back((n * 7 + t * 31) % kTags);
            for (int l = 0; l < kLinksPerNote; ++l) {
                QBBackLink link;
                const int target = static_cast<int>(rng() % kNotes);
                link.targetNoteID = c.notes[target].id;
                link.targetNoteReference = c.notes[target].title;
                link.sourceParagraph = "see [[" + link.targetNoteReference + "]]";
                link.sourceParagraphIndex = l;
                c.links[n].push_back(std::move(link));
            }
        }
        return c;
    }();
    return c;
}

fs::path freshStorePath() {
    static int counter = 0;
    fs::path dir = fs::temp_directory_path() / ("qbbench-indexstore-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::string name = std::to_string(counter++);
    name += ".store";
    fs::path p = dir / name;
    QBIndexStore::removeFiles(p);
    return p;
}

void insertThroughAPI(QBIndexContext& ctx, Corpus& c) {
    ctx.performWrite([&] {
        for (auto& tag : c.tags) ctx.insert(tag);
        for (int n = 0; n < kNotes; ++n) {
            QBNote& note = c.notes[n];
            ctx.insert(note);
            for (int t : c.tagIndices[n]) ctx.addTag(c.tags[t].rowID, note.rowID);
            for (QBTask& task : c.tasks[n]) {
                task.note = note.rowID;
                ctx.insert(task);
            }
            for (QBBackLink& link : c.links[n]) {
                link.note = note.rowID;
                ctx.insert(link);
            }
        }
    });
}

void BM_InsertCollectionAPI(benchmark::State& state) {
    const Corpus& c = corpus();
    for (auto _ : state) {
        state.PauseTiming();
        // The caller's values exist before it writes them; copying the corpus is not the API's cost.
        Corpus copy = c;
        const fs::path path = freshStorePath();
        auto store = QBIndexStore::open(path).store;
        auto ctx = store->newContext();
        state.ResumeTiming();
        insertThroughAPI(*ctx, copy);
        state.PauseTiming();
        ctx.reset();
        QBIndexStore::removeFiles(path);
        state.ResumeTiming();
    }
    state.counters["rows"] = kNotes * (1 + kTasksPerNote + kTagsPerNote + kLinksPerNote) + kTags;
}

// The floor: the same schema, the same rows, hand-written prepared statements bound straight
// from prepared text (no value types, no JSON encoding, no statement cache lookups).
void BM_InsertCollectionRawSQLite(benchmark::State& state) {
    const Corpus& c = corpus();
    // Everything the API would compute per row is computed before the clock starts.
    std::vector<std::string> noteIDs, taskIDs, linkIDs, linkTargets, tagIDs;
    for (auto& n : c.notes) noteIDs.push_back(n.id.string());
    for (auto& ts : c.tasks)
        for (auto& t : ts) taskIDs.push_back(t.id.string());
    for (auto& ls : c.links)
        for (auto& l : ls) linkIDs.push_back(l.id.string()), linkTargets.push_back(l.targetNoteID->string());
    for (auto& t : c.tags) tagIDs.push_back(t.id.string());
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path path = freshStorePath();
        auto store = QBIndexStore::open(path).store;
        auto ctx = store->newContext();
        sqlite3* db = ctx->database().handle();
        auto prepare = [&](const char* sql) {
            sqlite3_stmt* s = nullptr;
            sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
            return s;
        };
        sqlite3_stmt* tagInsert = prepare("INSERT INTO QBTag (id, text, createdDate) VALUES (?,?,?)");
        sqlite3_stmt* noteInsert = prepare(
            "INSERT INTO QBNote (id, title, text, creationDate, modifiedDate, sortModifiedDate, isFavourite, isTrashed, "
            "isBook, status, dailyDate, lastCursorLocation, lineCount, hasActiveTasks, activeTaskCount, doneTaskCount, "
            "overdueTaskCount, imageAttachments, size, userPropertiesJSON, tagRanksJSON, contentHash, fileDigest, fileURL) "
            "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
        sqlite3_stmt* noteTag = prepare("INSERT INTO QBNoteTag (note, tag) VALUES (?,?)");
        sqlite3_stmt* taskInsert = prepare(
            "INSERT INTO QBTask (id, text, paragraphIndex, contexts, note) VALUES (?,?,?,?,?) "
            "ON CONFLICT(id) DO UPDATE SET text=excluded.text");
        sqlite3_stmt* linkInsert = prepare(
            "INSERT INTO QBBackLink (id, sourceParagraph, sourceParagraphIndex, targetNoteID, targetNoteReference, note) "
            "VALUES (?,?,?,?,?,?)");
        auto text = [](sqlite3_stmt* s, int i, const std::string& v) { sqlite3_bind_text(s, i, v.data(), (int)v.size(), SQLITE_STATIC); };
        auto done = [](sqlite3_stmt* s) {
            sqlite3_step(s);
            sqlite3_reset(s);
        };
        state.ResumeTiming();

        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        std::vector<sqlite3_int64> tagRows;
        for (int t = 0; t < kTags; ++t) {
            text(tagInsert, 1, tagIDs[t]);
            text(tagInsert, 2, c.tags[t].text);
            sqlite3_bind_int64(tagInsert, 3, 0);
            done(tagInsert);
            tagRows.push_back(sqlite3_last_insert_rowid(db));
        }
        static const std::string contexts = "[\"home\"]", digest = "0123456789abcdef", emptyList = "[]", emptyMap = "{}", empty;
        std::size_t taskIndex = 0, linkIndex = 0;
        for (int n = 0; n < kNotes; ++n) {
            const QBNote& note = c.notes[n];
            text(noteInsert, 1, noteIDs[n]);
            text(noteInsert, 2, note.title);
            text(noteInsert, 3, note.text);
            for (int i = 4; i <= 6; ++i) sqlite3_bind_int64(noteInsert, i, 1'700'000'000'000);
            for (int i : {7, 8, 9, 12, 13, 14, 15, 16, 17, 19}) sqlite3_bind_int64(noteInsert, i, 0);
            sqlite3_bind_null(noteInsert, 10);
            sqlite3_bind_null(noteInsert, 11);
            text(noteInsert, 18, emptyList);
            text(noteInsert, 20, emptyMap);
            text(noteInsert, 21, emptyMap);
            text(noteInsert, 22, empty);
            text(noteInsert, 23, digest);
            text(noteInsert, 24, *note.fileURL);
            done(noteInsert);
            const sqlite3_int64 row = sqlite3_last_insert_rowid(db);
            for (int t : c.tagIndices[n]) {
                sqlite3_bind_int64(noteTag, 1, row);
                sqlite3_bind_int64(noteTag, 2, tagRows[t]);
                done(noteTag);
            }
            for (const QBTask& task : c.tasks[n]) {
                text(taskInsert, 1, taskIDs[taskIndex++]);
                text(taskInsert, 2, task.text);
                sqlite3_bind_int64(taskInsert, 3, task.paragraphIndex);
                text(taskInsert, 4, contexts);
                sqlite3_bind_int64(taskInsert, 5, row);
                done(taskInsert);
            }
            for (const QBBackLink& link : c.links[n]) {
                text(linkInsert, 1, linkIDs[linkIndex]);
                text(linkInsert, 2, link.sourceParagraph);
                sqlite3_bind_int64(linkInsert, 3, link.sourceParagraphIndex);
                text(linkInsert, 4, linkTargets[linkIndex++]);
                text(linkInsert, 5, link.targetNoteReference);
                sqlite3_bind_int64(linkInsert, 6, row);
                done(linkInsert);
            }
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);

        state.PauseTiming();
        for (auto* s : {tagInsert, noteInsert, noteTag, taskInsert, linkInsert}) sqlite3_finalize(s);
        ctx.reset();
        QBIndexStore::removeFiles(path);
        state.ResumeTiming();
    }
}

struct Populated {
    fs::path path = freshStorePath();
    std::shared_ptr<QBIndexStore> store = QBIndexStore::open(path).store;
    std::unique_ptr<QBIndexContext> ctx = store->newContext();
    Populated() {
        Corpus copy = corpus();
        insertThroughAPI(*ctx, copy);
    }
};

Populated& populated() {
    static Populated p;
    return p;
}

void BM_NoteByID(benchmark::State& state) {
    auto& p = populated();
    const Corpus& c = corpus();
    std::size_t i = 0;
    for (auto _ : state) {
        auto note = p.ctx->firstNote(c.notes[(i++ * 7919) % kNotes].id);
        benchmark::DoNotOptimize(note);
    }
}

void BM_BacklinksByTarget(benchmark::State& state) {
    auto& p = populated();
    const Corpus& c = corpus();
    std::size_t i = 0, found = 0;
    for (auto _ : state) {
        auto links = p.ctx->linksToTarget(c.notes[(i++ * 7919) % kNotes].id);
        found += links.size();
        benchmark::DoNotOptimize(links);
    }
    state.counters["linksPerTarget"] = static_cast<double>(found) / static_cast<double>(i);
}

void BM_SearchPrefix(benchmark::State& state) {
    auto& p = populated();
    for (auto _ : state) {
        auto hits = p.ctx->search("budg", 20);
        benchmark::DoNotOptimize(hits);
    }
}

}  // namespace

BENCHMARK(BM_InsertCollectionAPI)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_InsertCollectionRawSQLite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_NoteByID)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BacklinksByTarget)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SearchPrefix)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();

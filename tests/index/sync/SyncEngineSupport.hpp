#pragma once
// A collection folder with its own index store, an engine and a consumer over it, and the means
// to wait for the index to settle and to compare it with a fresh cold build of the same folder.
#include "QBCore/index/sync/QBSyncConsumer.hpp"
#include "QBCore/index/sync/QBSyncEngine.hpp"
#include "QBCore/platform/QBDigest.hpp"
#include "QBCore/platform/QBExecutor.hpp"
#include "QBCore/platform/QBLog.hpp"
#include "support/QBTestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

// Log lines captured while a test runs.
class SyncLogCapture {
public:
    SyncLogCapture() {
        std::lock_guard g(lock());
        lines().clear();
        QBLog::setSink([](QBLogLevel, const std::string&, const std::string& line) {
            std::lock_guard g(lock());
            lines().push_back(line);
        });
    }
    ~SyncLogCapture() { QBLog::setSink(nullptr); }
    bool contains(const std::string& text) const {
        std::lock_guard g(lock());
        return std::any_of(lines().begin(), lines().end(), [&](auto& l) { return l.find(text) != std::string::npos; });
    }
    static std::mutex& lock() {
        static std::mutex m;
        return m;
    }
    static std::vector<std::string>& lines() {
        static std::vector<std::string> l;
        return l;
    }
};

inline std::string noteText(const std::string& id, const std::string& body, const std::string& extra = "") {
    return "---\nid: " + id + "\ncreated: 2024-01-02T03:04:05Z\n" + extra + "---\n" + body;
}

// Every file of the folder and its digest: proof that nothing was written.
inline std::map<std::string, std::string> folderChecksums(const fs::path& root) {
    std::map<std::string, std::string> out;
    for (auto& e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file()) continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        out[e.path().lexically_relative(root).string()] = QBDigest::content(bytes);
    }
    return out;
}

// The index as comparable text: every note with its fields, tasks, tags and links; store keys
// and random row ids left out.
inline std::string indexSnapshot(QBIndexContext& c) {
    std::vector<std::string> notes;
    std::map<QBUUID, std::string> titleByID;
    for (const auto& n : c.allNotes()) titleByID[n.id] = n.title;
    for (const auto& n : c.allNotes()) {
        std::ostringstream s;
        s << "note " << n.fileURL.value_or("-") << " id=" << n.id.string() << " title=" << n.title << " text=[" << n.text << "]"
          << " created=" << n.creationDate.time_since_epoch().count() << " modified=" << n.modifiedDate.time_since_epoch().count()
          << " trashed=" << n.isTrashed << " fav=" << n.isFavourite << " book=" << n.isBook << " status=" << n.status.value_or("-")
          << " daily=" << (n.dailyDate ? n.dailyDate->time_since_epoch().count() : -1) << " lines=" << n.lineCount
          << " active=" << n.activeTaskCount << " done=" << n.doneTaskCount << " size=" << n.size << " props=" << n.userPropertiesJSON
          << " hash=" << n.contentHash << " digest=" << n.fileDigest.value_or("-") << "\n";
        for (const auto& t : c.tasksForNote(n.rowID))
            s << "  task " << t.id.string() << " " << t.paragraphIndex << " " << t.statusRaw << " " << t.text << " project="
              << t.project.value_or("-") << "\n";
        std::vector<std::string> tags;
        for (const auto& t : c.tagsForNote(n.rowID)) tags.push_back(t.text);
        std::sort(tags.begin(), tags.end());
        for (const auto& t : tags) s << "  tag " << t << "\n";
        std::vector<std::string> links;
        for (const auto& l : c.linksFromNote(n.rowID))
            links.push_back("  link " + std::to_string(l.sourceParagraphIndex) + " " + l.targetNoteReference + " -> " +
                            (l.targetNoteID ? titleByID[*l.targetNoteID] : std::string("-")) + " in [" + l.sourceParagraph + "]\n");
        std::sort(links.begin(), links.end());
        for (const auto& l : links) s << l;
        notes.push_back(s.str());
    }
    std::sort(notes.begin(), notes.end());
    std::string out;
    for (auto& n : notes) out += n;
    // The full-text table must hold exactly the rows' words, however they got there (a build
    // fills it in bulk, every later change through triggers).
    try {
        c.catchUpSearch();  // long texts reach the table late by design; what counts is where it ends
        c.database().exec("INSERT INTO QBNoteSearch(QBNoteSearch, rank) VALUES('integrity-check', 1)");
        out += "full text matches the rows\n";
    } catch (const std::exception& e) {
        out += std::string("full text differs from the rows: ") + e.what() + "\n";
    }
    return out;
}

class SyncEngineFixture : public ::testing::Test {
public:
    QBTempHome home;
    QBTempDir dir;
    fs::path root;
    std::shared_ptr<QBIndexStore> store;
    std::unique_ptr<QBSyncEngine> engine;
    std::unique_ptr<QBSyncConsumer> consumer;
    std::vector<std::pair<QBSyncChange, QBSyncConsumer::Outcome>> applied;
    QBCollectionMode mode = QBCollectionMode::quillbook;

    void SetUp() override {
        QBMainExecutor::shared();  // this thread is the main thread
        root = dir.path() / "Notes";
        fs::create_directories(root);
        store = QBIndexStore::open(home.path() / "index.store").store;
    }
    void TearDown() override {
        engine.reset();
        QBMainExecutor::shared().drain();
    }

    void write(const std::string& name, const std::string& bytes) {
        fs::create_directories((root / name).parent_path());
        std::ofstream(root / name, std::ios::binary) << bytes;
    }
    std::string read(const std::string& name) {
        std::ifstream in(root / name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }

    static QBSyncEngine::Options fastOptions(QBCollectionMode mode) {
        QBSyncEngine::Options o;
        o.mode = mode;
        o.monitorLatency = std::chrono::milliseconds(40);
        o.deletionHold = std::chrono::milliseconds(700);
        return o;
    }

    QBSyncEngine::LaunchReport launch(bool live) {
        engine.reset();
        engine = std::make_unique<QBSyncEngine>(root, store, fastOptions(mode));
        consumer = std::make_unique<QBSyncConsumer>(engine->containerURL(), store);
        consumer->setObserver([this](const QBSyncChange& c, QBSyncConsumer::Outcome o) { applied.emplace_back(c, o); });
        auto report = engine->launch(false, live);
        consumer->drain(engine->changesStream());
        if (live) consumer->start(engine->changesStream());
        return report;
    }

    // Drains the main queue until `done` holds or the time is up.
    bool eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        return QBMainExecutor::shared().runUntil(done, timeout);
    }
    // Lets every pending event arrive and be applied: the monitor's latency, held deletions.
    void settle(std::chrono::milliseconds quiet = std::chrono::milliseconds(900)) {
        auto& main = QBMainExecutor::shared();
        const auto until = std::chrono::steady_clock::now() + quiet;
        while (std::chrono::steady_clock::now() < until) {
            main.runUntil([] { return false; }, std::chrono::milliseconds(20));
        }
        engine->waitUntilIdle();
        main.drain();
    }

    std::optional<QBNote> rowAt(const std::string& name) { return consumer->context().noteAtFileURL((root / name).string()); }

    std::string snapshot() { return indexSnapshot(consumer->context()); }
    // A fresh cold build of the same folder into a store of its own.
    std::string freshColdBuild() {
        auto fresh = QBIndexStore::open(home.path() / ("fresh-" + QBUUID::random().string() + ".store")).store;
        QBSyncEngine other(root, fresh, fastOptions(mode));
        other.coldBuild();
        auto c = fresh->newContext();
        return indexSnapshot(*c);
    }
};

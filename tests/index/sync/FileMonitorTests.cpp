#include "QBCore/index/sync/QBFileSystemMonitor.hpp"
#include "QBCore/platform/QBLog.hpp"
#include "QBCore/platform/QBUnicode.hpp"
#include "index/sync/FileMonitorSupport.hpp"
#include "support/QBTestSupport.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <set>
#include <thread>

namespace fs = std::filesystem;
using MonitorChange = QBFileSystemMonitor::FileChange;
using namespace std::chrono_literals;

namespace {
// Most tests use a short window so the file runs quickly; the window's own behaviour is tested
// at the real 0.5 s.
constexpr auto kShortLatency = 100ms;

void writeFile(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}
void appendFile(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::app) << bytes;
}
}  // namespace

class FileMonitorTest : public ::testing::Test {
protected:
    void SetUp() override { QBLog::setFileLogging(false); }

    std::unique_ptr<QBFileSystemMonitor> makeMonitor(std::chrono::milliseconds latency = kShortLatency) {
        return std::make_unique<QBFileSystemMonitor>(dir.path(), std::set<std::string>{"md"},
                                                     QBFileSystemMonitor::collectionHiddenDirs(), collector.callback(),
                                                     collector.deliver(), latency);
    }
    fs::path at(const std::string& relative) const { return dir.path() / relative; }

    QBTempDir dir;
    QBTempDir outside;
    BatchCollector collector;  // declared before any monitor: a monitor stops before it goes
};

TEST_F(FileMonitorTest, OneChangePerFilePerWindowAndRenamesPairedInOneBatch) {
    auto monitor = makeMonitor(QBFileSystemMonitor::defaultLatency);
    ASSERT_TRUE(monitor->start());

    // Three writes and a file that comes and goes inside one window: one created, nothing else.
    writeFile(at("a.md"), "one");
    appendFile(at("a.md"), " two");
    writeFile(at("scratch.md"), "x");
    fs::remove(at("scratch.md"));
    appendFile(at("a.md"), " three");
    ASSERT_TRUE(collector.waitUntil([](auto& b) { return !b.empty(); }));
    EXPECT_EQ(collector.batches(), (std::vector<QBFileSystemMonitor::Batch>{{MonitorChange::created(at("a.md"))}}));

    collector.clear();
    fs::rename(at("a.md"), at("b.md"));
    ASSERT_TRUE(collector.waitUntil([](auto& b) { return !b.empty(); }));
    EXPECT_EQ(collector.batches(),
              (std::vector<QBFileSystemMonitor::Batch>{{MonitorChange::deleted(at("a.md")), MonitorChange::created(at("b.md"))}}));

    collector.clear();
    appendFile(at("b.md"), " four");
    ASSERT_TRUE(collector.waitUntil([](auto& b) { return !b.empty(); }));
    EXPECT_EQ(collector.changes(), (std::vector<MonitorChange>{MonitorChange::modified(at("b.md"))}));

    // An atomic replace (temp file renamed over the note) reads as the note created anew.
    collector.clear();
    writeFile(at(".b.md.tmp"), "replaced");
    fs::rename(at(".b.md.tmp"), at("b.md"));
    fs::remove(at("b.md"));
    writeFile(at("c.md"), "c");
    ASSERT_TRUE(collector.waitFor(MonitorChange::created(at("c.md"))));
    EXPECT_EQ(collector.changes(), (std::vector<MonitorChange>{MonitorChange::deleted(at("b.md")), MonitorChange::created(at("c.md"))}));
}

TEST_F(FileMonitorTest, ExtensionAndHiddenFolderFilter) {
    fs::create_directories(at(".obsidian"));
    fs::create_directories(at("Projects"));
    auto monitor = makeMonitor();
    ASSERT_TRUE(monitor->start());

    struct Case {
        const char* path;
        bool reported;
    } cases[] = {
        {"note.md", true},          {"UPPER.MD", true},           {"image.png", false},
        {"long.markdown", false},   {"md", false},                {".hidden.md", false},
        {".obsidian/w.md", false},  {".git/objects/x.md", false}, {".daily/20260105.md", true},
        {".trash/Old.md", true},    {".templates/T.md", true},    {"Projects/.daily/p.md", true},
        {"Projects/.cache/p.md", false}, {".daily/.draft.md", false}, {".queries/q.md", false},
    };
    for (const auto& c : cases) {
        fs::create_directories(at(c.path).parent_path());
        writeFile(at(c.path), "x");
    }
    writeFile(at("zz-sentinel.md"), "s");  // events arrive in order: once this is in, all are
    ASSERT_TRUE(collector.waitFor(MonitorChange::created(at("zz-sentinel.md"))));

    std::set<fs::path> reported;
    for (const auto& c : collector.changes()) reported.insert(c.location);
    for (const auto& c : cases) EXPECT_EQ(reported.count(at(c.path)), c.reported ? 1u : 0u) << c.path;
    for (const auto& c : collector.changes()) EXPECT_EQ(c.kind, MonitorChange::Kind::created) << c.location;
}

TEST_F(FileMonitorTest, NewFoldersAreWatchedWithFilesWrittenBeforeTheirWatch) {
    auto monitor = makeMonitor();
    ASSERT_TRUE(monitor->start());
    // Written immediately after mkdir: the file usually exists before the monitor has seen the
    // folder, so only the scan after adding the watch can find it.
    const std::string nfc = QBUnicode::nfc("Über Notizen"), nfd = QBUnicode::nfd("Über Notizen");
    ASSERT_NE(nfc, nfd);
    const std::vector<std::string> files = {"a/b/c/deep.md", "with space/Note one.md", nfc + "/Ärger.md",
                                            nfd + "/" + QBUnicode::nfd("Ärger.md"), "日本語/メモ.md"};
    for (const auto& f : files) {
        fs::create_directories(at(f).parent_path());
        writeFile(at(f), "x");
    }
    for (const auto& f : files) EXPECT_TRUE(collector.waitFor(MonitorChange::created(at(f)))) << f;

    // The new folders stay watched: later writes in them are seen too, under the exact bytes.
    collector.clear();
    for (const auto& f : files) appendFile(at(f), "y");
    for (const auto& f : files) EXPECT_TRUE(collector.waitFor(MonitorChange::modified(at(f)))) << f;
    for (const auto& c : collector.changes()) EXPECT_NE(c.kind, MonitorChange::Kind::created) << c.location;
}

TEST_F(FileMonitorTest, FolderMovesAndDeletionsRequestRescans) {
    fs::create_directories(at("Inside/Sub"));
    writeFile(at("Inside/Sub/n.md"), "n");
    fs::create_directories(outside / "Incoming/Nested");
    writeFile(outside / "Incoming/Nested/i.md", "i");
    auto monitor = makeMonitor();
    ASSERT_TRUE(monitor->start());

    // Renamed inside the collection: both names, and the watches follow the new name.
    fs::rename(at("Inside"), at("Renamed"));
    ASSERT_TRUE(collector.waitFor(MonitorChange::rescan(at("Renamed"))));
    EXPECT_TRUE(BatchCollector::contains(collector.batches(), MonitorChange::rescan(at("Inside"))));
    writeFile(at("Renamed/Sub/later.md"), "l");
    ASSERT_TRUE(collector.waitFor(MonitorChange::created(at("Renamed/Sub/later.md"))));

    // Moved in from elsewhere: rescanned and watched from then on, nested folders included.
    collector.clear();
    fs::rename(outside / "Incoming", at("Incoming"));
    ASSERT_TRUE(collector.waitFor(MonitorChange::rescan(at("Incoming"))));
    writeFile(at("Incoming/Nested/new.md"), "n");
    ASSERT_TRUE(collector.waitFor(MonitorChange::created(at("Incoming/Nested/new.md"))));

    // Moved out, or renamed into a hidden folder: rescanned, and no longer watched.
    collector.clear();
    fs::rename(at("Renamed"), outside / "Gone");
    fs::rename(at("Incoming"), at(".incoming"));
    ASSERT_TRUE(collector.waitFor(MonitorChange::rescan(at("Incoming"))));
    ASSERT_TRUE(collector.waitFor(MonitorChange::rescan(at("Renamed"))));
    writeFile(outside / "Gone/Sub/after.md", "a");
    writeFile(at(".incoming/Nested/after.md"), "a");
    writeFile(at("sentinel.md"), "s");
    ASSERT_TRUE(collector.waitFor(MonitorChange::created(at("sentinel.md"))));
    for (const auto& c : collector.changes())
        EXPECT_TRUE(c.kind == MonitorChange::Kind::rescan || c.location == at("sentinel.md")) << c.location;

    // Deleted: its files' deletions and the folder itself.
    fs::create_directories(at("Doomed"));
    writeFile(at("Doomed/d.md"), "d");
    ASSERT_TRUE(collector.waitFor(MonitorChange::created(at("Doomed/d.md"))));
    fs::remove_all(at("Doomed"));
    ASSERT_TRUE(collector.waitFor(MonitorChange::rescan(at("Doomed"))));
    EXPECT_TRUE(collector.waitFor(MonitorChange::deleted(at("Doomed/d.md"))));
}

TEST_F(FileMonitorTest, SymlinkedFoldersAreNotFollowedAndUnreadableFoldersAreSkipped) {
    fs::create_directories(at("a"));
    fs::create_directory_symlink(dir.path(), at("a/loop"));
    fs::create_directory_symlink(".", at("a/self"));
    writeFile(outside / "elsewhere.md", "e");
    fs::create_directory_symlink(outside.path(), at("out"));
    const bool permissionsBite = ::geteuid() != 0;
    if (permissionsBite) {
        fs::create_directories(at("locked/inner"));
        writeFile(at("locked/inner/secret.md"), "s");
        fs::permissions(at("locked"), fs::perms::none);
    }
    auto monitor = makeMonitor();
    ASSERT_TRUE(monitor->start());  // returns: a loop through links is never walked

    fs::create_directory_symlink(dir.path(), at("a/loop-later"));
    writeFile(outside / "elsewhere.md", "changed");
    writeFile(at("a/n.md"), "n");
    ASSERT_TRUE(collector.waitFor(MonitorChange::created(at("a/n.md"))));
    for (const auto& c : collector.changes()) {
        const std::string p = c.location.string();
        EXPECT_EQ(p.rfind(dir.path().string() + "/", 0), 0u) << p;
        EXPECT_EQ(p.find("loop"), std::string::npos) << p;
        EXPECT_EQ(p.find("/out/"), std::string::npos) << p;
    }
    if (permissionsBite) fs::permissions(at("locked"), fs::perms::owner_all);
    else GTEST_SKIP() << "running as root: an unreadable folder cannot be made";
}

TEST_F(FileMonitorTest, ManyFilesAtOnceArriveEachOnce) {
    auto monitor = makeMonitor(QBFileSystemMonitor::defaultLatency);
    ASSERT_TRUE(monitor->start());
    constexpr int kFiles = 500;
    const auto began = std::chrono::steady_clock::now();
    for (int i = 0; i < kFiles; ++i) writeFile(at("burst-" + std::to_string(i) + ".md"), "note " + std::to_string(i));
    ASSERT_TRUE(collector.waitUntil([&](auto& batches) {
        std::size_t n = 0;
        for (auto& b : batches) n += b.size();
        return n >= kFiles;
    }));
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
    const auto changes = collector.changes();
    std::set<fs::path> seen;
    for (const auto& c : changes) {
        EXPECT_EQ(c.kind, MonitorChange::Kind::created);
        seen.insert(c.location);
    }
    EXPECT_EQ(seen.size(), std::size_t(kFiles));
    EXPECT_EQ(changes.size(), std::size_t(kFiles));
    RecordProperty("burst_ms", static_cast<int>(took.count()));
    RecordProperty("burst_batches", static_cast<int>(collector.batches().size()));
}

TEST_F(FileMonitorTest, QueueOverflowRequestsAFullScan) {
    // A consumer executor that stalls: the reader hands over its first batch and waits, so the
    // kernel queue fills up behind it.
    std::mutex gate;
    std::condition_variable opened;
    bool released = false;
    std::atomic<bool> stalled{false};
    QBFileSystemMonitor monitor(
        dir.path(), {"md"}, QBFileSystemMonitor::collectionHiddenDirs(), collector.callback(),
        [&](std::function<void()> job) {
            if (!stalled.exchange(true)) {
                std::unique_lock g(gate);
                opened.wait(g, [&] { return released; });
            }
            job();
        },
        kShortLatency);
    ASSERT_TRUE(monitor.start());
    writeFile(at("first.md"), "f");
    for (int i = 0; i < 500 && !stalled; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(stalled);

    // Alternate between two files so the kernel cannot merge the events.
    int limit = 16384;
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> limit;
    const int fdA = ::open(at("x.md").c_str(), O_WRONLY | O_CREAT, 0644), fdB = ::open(at("y.md").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fdA, 0);
    ASSERT_GE(fdB, 0);
    for (int i = 0; i < limit / 2 + 100; ++i) {
        ASSERT_EQ(::write(fdA, "a", 1), 1);
        ASSERT_EQ(::write(fdB, "b", 1), 1);
    }
    ::close(fdA);
    ::close(fdB);
    {
        std::lock_guard g(gate);
        released = true;
    }
    opened.notify_all();
    ASSERT_TRUE(collector.waitFor(MonitorChange::rescan(dir.path())));
    EXPECT_TRUE(BatchCollector::contains(collector.batches(), MonitorChange::created(at("first.md"))));

    // Still watching afterwards.
    writeFile(at("after.md"), "a");
    EXPECT_TRUE(collector.waitFor(MonitorChange::created(at("after.md"))));
}

TEST_F(FileMonitorTest, StartIsIdempotentAndStopEndsDelivery) {
    QBFileSystemMonitor missing(dir.path() / "nope", {"md"}, {}, collector.callback(), collector.deliver());
    EXPECT_FALSE(missing.start());
    EXPECT_FALSE(missing.isRunning());

    auto monitor = makeMonitor();
    ASSERT_TRUE(monitor->start());
    ASSERT_TRUE(monitor->start());
    writeFile(at("once.md"), "1");
    ASSERT_TRUE(collector.waitFor(MonitorChange::created(at("once.md"))));
    EXPECT_EQ(collector.changes().size(), 1u);

    monitor->stop();
    EXPECT_FALSE(monitor->isRunning());
    monitor->stop();
    writeFile(at("after-stop.md"), "2");
    EXPECT_FALSE(collector.waitFor(MonitorChange::created(at("after-stop.md")), kShortLatency * 3));

    // Restartable, and stop() from inside the callback (delivered on the reader thread) returns.
    std::atomic<bool> stoppedInside{false};
    QBFileSystemMonitor* self = nullptr;
    QBFileSystemMonitor inline_(
        dir.path(), {"md"}, {},
        [&](const QBFileSystemMonitor::Batch&) {
            self->stop();
            stoppedInside = true;
        },
        [](std::function<void()> job) { job(); }, kShortLatency);
    self = &inline_;
    ASSERT_TRUE(inline_.start());
    writeFile(at("trigger.md"), "t");
    for (int i = 0; i < 300 && !stoppedInside; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(stoppedInside);
    EXPECT_FALSE(inline_.isRunning());
}

TEST_F(FileMonitorTest, MonitorCommandPrintsEventsUntilInterrupted) {
    QBTempHome home;  // the command logs under HOME
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        ::execl(QB_QUILLBOOK_BINARY, "quillbook", "monitor", "--path", dir.path().c_str(), "--json", nullptr);
        ::_exit(127);
    }
    ::close(out[1]);
    ::fcntl(out[0], F_SETFL, O_NONBLOCK);
    std::string text;
    // The command may still be starting: write until its first line shows.
    for (int i = 0; i < 100 && text.find('\n') == std::string::npos; ++i) {
        writeFile(at("seen.md"), std::to_string(i));
        std::this_thread::sleep_for(50ms);
        char buf[4096];
        ssize_t n;
        while ((n = ::read(out[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
    }
    ::kill(pid, SIGINT);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(out[0]);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const auto line = nlohmann::json::parse(text.substr(0, text.find('\n')));
    EXPECT_TRUE(line["kind"] == "created" || line["kind"] == "modified");
    EXPECT_EQ(line["path"], at("seen.md").string());
}

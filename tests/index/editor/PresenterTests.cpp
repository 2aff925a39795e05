#include "QBCore/index/editor/QBDocumentPresenter.hpp"
#include "QBCore/index/collection/QBModificationDate.hpp"
#include "QBCore/platform/QBAtomicFile.hpp"
#include "QBCore/platform/QBDigest.hpp"
#include "QBCore/platform/QBLog.hpp"
#include "index/sync/FileMonitorSupport.hpp"
#include "support/QBTestSupport.hpp"

#include <fstream>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {
class RecordingDelegate : public QBDocumentPresenterDelegate {
public:
    void presentedItemDidChangeExternally(const fs::path& p) override { record("changed", p); }
    void presentedItemDidMove(const fs::path& p) override { record("moved", p); }
    void accommodatePresentedItemDeletion(const fs::path& p) override { record("deleted", p); }
    void presentedItemDidGainVersion(const fs::path& p) override { record("version", p); }
    void savePresentedItemChanges() override { record("save", {}); }

    bool waitForCount(std::size_t n, std::chrono::milliseconds timeout = 5s) {
        std::unique_lock g(lock_);
        return wake_.wait_for(g, timeout, [&] { return calls_.size() >= n; });
    }
    std::vector<std::pair<std::string, fs::path>> calls() {
        std::lock_guard g(lock_);
        return calls_;
    }

private:
    void record(const std::string& what, const fs::path& p) {
        {
            std::lock_guard g(lock_);
            calls_.emplace_back(what, p);
        }
        wake_.notify_all();
    }
    std::mutex lock_;
    std::condition_variable wake_;
    std::vector<std::pair<std::string, fs::path>> calls_;
};

using Calls = std::vector<std::pair<std::string, fs::path>>;
constexpr auto kShortDelay = 100ms;
}  // namespace

class PresenterTest : public ::testing::Test {
protected:
    void SetUp() override {
        QBLog::setFileLogging(false);
        dir.write("Note.md", "first");
    }
    // The presenter driven by a collection monitor, as on Linux it always is.
    void startMonitor() {
        monitor = std::make_unique<QBFileSystemMonitor>(
            dir.path(), std::set<std::string>{"md"}, QBFileSystemMonitor::collectionHiddenDirs(),
            [this](const QBFileSystemMonitor::Batch& b) { presenter->handle(b); },
            [](std::function<void()> job) { job(); }, kShortDelay);
        ASSERT_TRUE(monitor->start());
    }

    QBTempDir dir;
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::unique_ptr<QBDocumentPresenter> presenter = std::make_unique<QBDocumentPresenter>(delegate, kShortDelay);
    std::unique_ptr<QBFileSystemMonitor> monitor;  // stops before the presenter goes
};

TEST_F(PresenterTest, OwnWritesAndTouchesAreNotOutsideChanges) {
    presenter->attach(dir / "Note.md");
    EXPECT_EQ(presenter->lastKnownDigest(), QBDigest::content("first"));
    startMonitor();

    // Our own save: the digest is recorded, the event that follows is an echo.
    QBAtomicFile::write(dir / "Note.md", "saved by us");
    presenter->noteOwnWrite(QBDigest::content("saved by us"));
    // A touch: a newer date, the same bytes.
    const QBFileTime touched(std::chrono::seconds(2'000'000'000));
    QBModificationDate::set(dir / "Note.md", touched);
    // Once the check has taken in the touch, someone else writes.
    for (int i = 0; i < 500 && presenter->lastKnownModificationDate() != touched; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(presenter->lastKnownModificationDate(), touched);
    EXPECT_TRUE(delegate->calls().empty());
    std::ofstream(dir / "Note.md", std::ios::app) << " and them";

    ASSERT_TRUE(delegate->waitForCount(1));
    EXPECT_FALSE(delegate->waitForCount(2, kShortDelay * 4));
    EXPECT_EQ(delegate->calls(), (Calls{{"changed", dir / "Note.md"}}));
    EXPECT_EQ(presenter->lastKnownDigest(), QBDigest::content("saved by us and them"));
    EXPECT_EQ(presenter->lastKnownModificationDate(), QBModificationDate::read(dir / "Note.md"));
}

TEST_F(PresenterTest, ChangesWithinTheWindowAreOneCheck) {
    QBDocumentPresenter realDelay(delegate);  // the 0.5 s window itself
    realDelay.attach(dir / "Note.md");
    for (const char* text : {"one", "two", "three"}) {
        QBAtomicFile::write(dir / "Note.md", text);
        realDelay.presentedItemDidChange();
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(delegate->waitForCount(1));
    EXPECT_FALSE(delegate->waitForCount(2, 600ms));
    EXPECT_EQ(realDelay.lastKnownDigest(), QBDigest::content("three"));
}

TEST_F(PresenterTest, RenamesMovesToTrashAndFolderRenamesFollowTheFile) {
    fs::create_directories(dir / "Projects");
    presenter->attach(dir / "Note.md");
    startMonitor();

    fs::rename(dir / "Note.md", dir / "Projects/Renamed.md");
    ASSERT_TRUE(delegate->waitForCount(1));
    EXPECT_EQ(presenter->presentedItemURL(), dir / "Projects/Renamed.md");

    fs::rename(dir / "Projects", dir / "Archive");
    ASSERT_TRUE(delegate->waitForCount(2));
    EXPECT_EQ(presenter->presentedItemURL(), dir / "Archive/Renamed.md");

    fs::create_directories(dir / ".trash");
    fs::rename(dir / "Archive/Renamed.md", dir / ".trash/Renamed.md");
    ASSERT_TRUE(delegate->waitForCount(3));

    // Another editor's save by replacement is a change, not a deletion.
    QBAtomicFile::write(dir / ".trash/Renamed.md", "replaced elsewhere");
    ASSERT_TRUE(delegate->waitForCount(4));

    fs::remove(dir / ".trash/Renamed.md");
    ASSERT_TRUE(delegate->waitForCount(5));
    EXPECT_EQ(delegate->calls(), (Calls{{"moved", dir / "Projects/Renamed.md"},
                                        {"moved", dir / "Archive/Renamed.md"},
                                        {"moved", dir / ".trash/Renamed.md"},
                                        {"changed", dir / ".trash/Renamed.md"},
                                        {"deleted", dir / ".trash/Renamed.md"}}));
}

TEST_F(PresenterTest, PlatformCallbacksReachTheDelegateAndDetachSilences) {
    presenter->attach(dir / "Note.md");
    presenter->savePresentedItemChanges();  // returns only once the delegate has saved
    EXPECT_EQ(delegate->calls(), (Calls{{"save", {}}}));
    presenter->presentedItemDidGainVersion();
    ASSERT_TRUE(delegate->waitForCount(2));
    EXPECT_EQ(delegate->calls().back(), std::make_pair(std::string("version"), dir / "Note.md"));

    presenter->presentedItemDidChange();
    presenter->detach();  // the pending check goes with it
    dir.write("Note.md", "after detach");
    presenter->presentedItemDidChange();
    EXPECT_FALSE(delegate->waitForCount(3, kShortDelay * 3));
    EXPECT_EQ(presenter->presentedItemURL(), std::nullopt);
}

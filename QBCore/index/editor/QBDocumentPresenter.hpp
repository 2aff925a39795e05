#pragma once
// Watches the one file an editor has open and tells the editor when someone else changed, moved
// or deleted it.
//
// There is no file coordination on Linux: the presenter's callbacks are driven by the collection's
// QBFileSystemMonitor (hand every batch to handle()), or called directly by whoever knows of a
// change. All callbacks run on the presenter's own serial queue "com.quillbook.documentpresenter";
// the delegate is called there too and must not block on that queue.
//
// A change is reported only when the file's content digest (QBDigest::content of the whole file)
// differs from the one the editor last read or wrote: the editor's own save, and a touch that
// leaves the bytes alone, are not outside changes. Call noteOwnWrite() after every save.
#include "QBCore/index/sync/QBFileSystemMonitor.hpp"
#include "QBCore/platform/QBExecutor.hpp"

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

class QBDocumentPresenterDelegate {
public:
    virtual ~QBDocumentPresenterDelegate() = default;
    virtual void presentedItemDidChangeExternally(const std::filesystem::path& location) = 0;
    // The note was renamed or moved (possibly into ".trash").
    virtual void presentedItemDidMove(const std::filesystem::path& newLocation) = 0;
    // The file is gone (on Linux it already is when this is called).
    virtual void accommodatePresentedItemDeletion(const std::filesystem::path& location) = 0;
    // Another device produced a version of the file: conflict handling takes it from here.
    virtual void presentedItemDidGainVersion(const std::filesystem::path&) {}
    // Another process wants to read the file: write pending edits now.
    virtual void savePresentedItemChanges() {}
};

class QBDocumentPresenter {
public:
    using FileTime = std::chrono::sys_time<std::chrono::nanoseconds>;
    static constexpr std::chrono::milliseconds defaultCoalesceDelay{500};

    explicit QBDocumentPresenter(std::weak_ptr<QBDocumentPresenterDelegate> delegate,
                                 std::chrono::milliseconds coalesceDelay = defaultCoalesceDelay);
    ~QBDocumentPresenter();  // detaches; pending checks are dropped
    QBDocumentPresenter(const QBDocumentPresenter&) = delete;
    QBDocumentPresenter& operator=(const QBDocumentPresenter&) = delete;

    // Starts presenting a file. `digest` is the digest of the bytes the editor loaded; when
    // absent the file is read now.
    void attach(const std::filesystem::path& location, std::optional<std::string> digest = std::nullopt);
    void detach();
    // The editor writes the file itself: remember what it wrote so the echo is not reported.
    // Call it just before or just after the write; the check comes only after the delay.
    void noteOwnWrite(const std::string& digest);

    // Routes the monitor's batch: changes to this file, its rename (matched by the file's
    // identity on disk), its deletion, and rescans of a folder above it.
    void handle(const QBFileSystemMonitor::Batch& batch);

    // The platform callbacks.
    void presentedItemDidChange();  // schedules one check after the coalescing delay
    void presentedItemDidMove(const std::filesystem::path& newLocation);
    void accommodatePresentedItemDeletion();
    void presentedItemDidGainVersion();
    void savePresentedItemChanges();  // returns after the delegate has saved

    std::optional<std::filesystem::path> presentedItemURL();
    std::optional<std::string> lastKnownDigest();
    std::optional<FileTime> lastKnownModificationDate();
    QBSerialExecutor& presentedItemOperationQueue() { return queue_; }

private:
    struct FileIdentity {
        dev_t device = 0;
        ino_t inode = 0;
        bool operator==(const FileIdentity&) const = default;
    };
    static std::optional<FileIdentity> identityOf(const std::filesystem::path& p);
    void runCheck();  // on the queue
    void handleOnQueue(const QBFileSystemMonitor::Batch& batch);
    void movedOnQueue(const std::filesystem::path& to);
    void deletedOnQueue();
    void recordCurrentFile(const std::optional<std::string>& digest);
    void cancelPendingCheck();
    void timerLoop();

    std::weak_ptr<QBDocumentPresenterDelegate> delegate_;
    std::chrono::milliseconds coalesceDelay_;

    // Touched only on the queue.
    std::optional<std::filesystem::path> presentedItemURL_;
    std::optional<FileTime> lastKnownModificationDate_;
    std::optional<std::string> lastKnownDigest_;
    std::optional<FileIdentity> identity_;

    // The pending delayed check (the coalescing work item), guarded by timerLock_.
    std::mutex timerLock_;
    std::condition_variable timerWake_;
    std::optional<std::chrono::steady_clock::time_point> changeCoalesceWorkItem_;
    bool timerStopping_ = false;
    std::thread timer_;

    QBSerialExecutor queue_{"com.quillbook.documentpresenter"};
};

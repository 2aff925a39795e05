#include "QBCore/index/editor/QBDocumentPresenter.hpp"

#include "QBCore/index/collection/QBModificationDate.hpp"
#include "QBCore/platform/QBAtomicFile.hpp"
#include "QBCore/platform/QBDigest.hpp"

#include <sys/stat.h>

#include <vector>

namespace fs = std::filesystem;
using ChangeKind = QBFileSystemMonitor::FileChange::Kind;

QBDocumentPresenter::QBDocumentPresenter(std::weak_ptr<QBDocumentPresenterDelegate> delegate,
                                         std::chrono::milliseconds coalesceDelay)
    : delegate_(std::move(delegate)), coalesceDelay_(coalesceDelay), timer_([this] { timerLoop(); }) {}

QBDocumentPresenter::~QBDocumentPresenter() {
    {
        std::lock_guard g(timerLock_);
        timerStopping_ = true;
        changeCoalesceWorkItem_.reset();
    }
    timerWake_.notify_all();
    timer_.join();
    queue_.sync([this] { presentedItemURL_.reset(); });
}

std::optional<QBDocumentPresenter::FileIdentity> QBDocumentPresenter::identityOf(const fs::path& p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino};
}

void QBDocumentPresenter::recordCurrentFile(const std::optional<std::string>& digest) {
    if (!presentedItemURL_) return;
    lastKnownModificationDate_ = QBModificationDate::read(*presentedItemURL_);
    identity_ = identityOf(*presentedItemURL_);
    if (digest) {
        lastKnownDigest_ = digest;
        return;
    }
    try {
        lastKnownDigest_ = QBDigest::content(QBAtomicFile::read(*presentedItemURL_));
    } catch (const QBFileError&) {
        lastKnownDigest_.reset();
    }
}

void QBDocumentPresenter::attach(const fs::path& location, std::optional<std::string> digest) {
    cancelPendingCheck();
    queue_.sync([&] {
        presentedItemURL_ = location;
        recordCurrentFile(digest);
    });
}

void QBDocumentPresenter::detach() {
    cancelPendingCheck();
    queue_.sync([this] {
        presentedItemURL_.reset();
        lastKnownDigest_.reset();
        lastKnownModificationDate_.reset();
        identity_.reset();
    });
}

void QBDocumentPresenter::noteOwnWrite(const std::string& digest) {
    queue_.sync([&] { recordCurrentFile(digest); });
}

std::optional<fs::path> QBDocumentPresenter::presentedItemURL() {
    return queue_.sync([this] { return presentedItemURL_; });
}
std::optional<std::string> QBDocumentPresenter::lastKnownDigest() {
    return queue_.sync([this] { return lastKnownDigest_; });
}
std::optional<QBDocumentPresenter::FileTime> QBDocumentPresenter::lastKnownModificationDate() {
    return queue_.sync([this] { return lastKnownModificationDate_; });
}

// --- coalescing -----------------------------------------------------------------------------

void QBDocumentPresenter::presentedItemDidChange() {
    {
        std::lock_guard g(timerLock_);
        changeCoalesceWorkItem_ = std::chrono::steady_clock::now() + coalesceDelay_;
    }
    timerWake_.notify_all();
}

void QBDocumentPresenter::cancelPendingCheck() {
    std::lock_guard g(timerLock_);
    changeCoalesceWorkItem_.reset();
}

void QBDocumentPresenter::timerLoop() {
    std::unique_lock g(timerLock_);
    while (!timerStopping_) {
        if (!changeCoalesceWorkItem_) {
            timerWake_.wait(g);
            continue;
        }
        const auto due = *changeCoalesceWorkItem_;
        if (timerWake_.wait_until(g, due) == std::cv_status::timeout && changeCoalesceWorkItem_ == due) {
            changeCoalesceWorkItem_.reset();
            queue_.async([this] { runCheck(); });
        }
    }
}

void QBDocumentPresenter::runCheck() {
    if (!presentedItemURL_) return;
    std::string bytes;
    try {
        bytes = QBAtomicFile::read(*presentedItemURL_);
    } catch (const QBFileError&) {
        return;  // unreadable or gone: a deletion is reported by its own event
    }
    const std::string digest = QBDigest::content(bytes);
    const auto date = QBModificationDate::read(*presentedItemURL_);
    // The bytes decide: a date that moved on over unchanged bytes is our own save or a touch.
    // Only when no digest is known does the date alone count.
    const bool changed = lastKnownDigest_ ? digest != *lastKnownDigest_ : date != lastKnownModificationDate_;
    lastKnownDigest_ = digest;
    lastKnownModificationDate_ = date;
    identity_ = identityOf(*presentedItemURL_);
    if (!changed) return;
    if (auto d = delegate_.lock()) d->presentedItemDidChangeExternally(*presentedItemURL_);
}

// --- moves and deletions --------------------------------------------------------------------

void QBDocumentPresenter::presentedItemDidMove(const fs::path& newLocation) {
    queue_.async([this, newLocation] { movedOnQueue(newLocation); });
}

void QBDocumentPresenter::movedOnQueue(const fs::path& to) {
    if (!presentedItemURL_) return;
    presentedItemURL_ = to;
    identity_ = identityOf(to);
    if (auto d = delegate_.lock()) d->presentedItemDidMove(to);
}

void QBDocumentPresenter::accommodatePresentedItemDeletion() {
    queue_.async([this] { deletedOnQueue(); });
}

void QBDocumentPresenter::deletedOnQueue() {
    if (!presentedItemURL_) return;
    cancelPendingCheck();
    if (auto d = delegate_.lock()) d->accommodatePresentedItemDeletion(*presentedItemURL_);
}

void QBDocumentPresenter::presentedItemDidGainVersion() {
    queue_.async([this] {
        if (!presentedItemURL_) return;
        if (auto d = delegate_.lock()) d->presentedItemDidGainVersion(*presentedItemURL_);
    });
}

void QBDocumentPresenter::savePresentedItemChanges() {
    queue_.sync([this] {
        if (auto d = delegate_.lock()) d->savePresentedItemChanges();
    });
}

void QBDocumentPresenter::handle(const QBFileSystemMonitor::Batch& batch) {
    queue_.async([this, batch] { handleOnQueue(batch); });
}

void QBDocumentPresenter::handleOnQueue(const QBFileSystemMonitor::Batch& batch) {
    if (!presentedItemURL_) return;
    const fs::path url = *presentedItemURL_;
    const std::string urlText = url.string();
    bool changed = false, removed = false;
    std::vector<fs::path> created, rescannedAbove, rescanned;
    for (const auto& c : batch) {
        switch (c.kind) {
            case ChangeKind::created:
            case ChangeKind::modified:
                if (c.location == url) changed = true;
                else if (c.kind == ChangeKind::created) created.push_back(c.location);
                break;
            case ChangeKind::deleted:
                if (c.location == url) removed = true;
                break;
            case ChangeKind::rescan: {
                const std::string folder = c.location.string();
                if (urlText.size() > folder.size() && urlText.compare(0, folder.size(), folder) == 0 &&
                    urlText[folder.size()] == '/')
                    rescannedAbove.push_back(c.location);
                rescanned.push_back(c.location);
                break;
            }
        }
    }
    if (!removed && rescannedAbove.empty()) {
        if (changed) presentedItemDidChange();
        return;
    }
    std::error_code ec;
    if (fs::exists(url, ec)) {
        // Still there: a save by replacement looks like a removal for a moment.
        presentedItemDidChange();
        return;
    }
    // Gone from here: is the same file (same identity on disk) somewhere new?
    std::vector<fs::path> candidates = created;
    for (const auto& above : rescannedAbove)
        for (const auto& folder : rescanned)
            if (folder != above) candidates.push_back(folder / url.lexically_relative(above));
    if (identity_) {
        for (const auto& candidate : candidates) {
            if (identityOf(candidate) == identity_) {
                movedOnQueue(candidate);
                return;
            }
        }
    }
    deletedOnQueue();
}

#include "QBCore/index/sync/QBFileSystemMonitor.hpp"

#include "QBCore/platform/QBExecutor.hpp"
#include "QBCore/platform/QBInotify.hpp"
#include "QBCore/platform/QBLog.hpp"
#include "QBCore/platform/QBUnicode.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {
constexpr const char* kMonitorLog = "FileMonitor";

bool isUnder(const std::string& path, const std::string& folder) {
    if (folder.empty()) return true;
    return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                              path[folder.size()] == '/');
}

bool componentAllowed(const std::string& name, const std::set<std::string>& allowedHiddenDirs) {
    return name.empty() || name[0] != '.' || allowedHiddenDirs.count(name) > 0;
}
}  // namespace

bool QBFileSystemMonitor::isRelevantFolder(const fs::path& relative, const std::set<std::string>& allowedHiddenDirs) {
    for (const auto& part : relative)
        if (!componentAllowed(part.string(), allowedHiddenDirs)) return false;
    return true;
}

bool QBFileSystemMonitor::isRelevantFile(const fs::path& relative, const std::set<std::string>& extensions,
                                         const std::set<std::string>& allowedHiddenDirs) {
    if (!isRelevantFolder(relative, allowedHiddenDirs)) return false;
    std::string ext = relative.extension().string();
    if (ext.size() < 2) return false;
    return extensions.count(QBUnicode::toLower(std::string_view(ext).substr(1))) > 0;
}

QBFileSystemMonitor::Deliver QBFileSystemMonitor::onMainQueue() {
    return [](std::function<void()> job) { QBMainExecutor::shared().async(std::move(job)); };
}

// Everything the reader thread touches. Shared with the thread so that stop() called from the
// consumer's own callback can let the thread finish on its own.
class QBFileSystemMonitor::Reader {
public:
    struct Config {
        fs::path root;
        std::set<std::string> extensions, allowedHiddenDirs;
        std::shared_ptr<Callback> onChange;
        Deliver deliver;
        std::chrono::milliseconds latency;
    };
    explicit Reader(Config c) : config_(std::move(c)) {}

    bool open() {
        if (!inotify_.isOpen()) {
            QB_LOG_ERROR(kMonitorLog, "File monitor unavailable: %s", std::strerror(inotify_.openError()));
            return false;
        }
        watchTree({}, false);
        if (watches_.empty()) {
            QB_LOG_ERROR(kMonitorLog, "File monitor could not watch %s", config_.root.c_str());
            return false;
        }
        return true;
    }

    void run() {
        while (!stopping_.load()) {
            std::optional<std::chrono::milliseconds> timeout;
            if (deadline_)
                timeout = std::max(std::chrono::milliseconds(0),
                                   std::chrono::duration_cast<std::chrono::milliseconds>(*deadline_ - Clock::now()) +
                                       std::chrono::milliseconds(1));
            auto result = inotify_.wait(timeout);
            if (stopping_.load()) break;
            if (result == QBInotify::WaitResult::failed) {
                QB_LOG_ERROR(kMonitorLog, "File monitor stopped reading events for %s", config_.root.c_str());
                break;
            }
            if (result == QBInotify::WaitResult::ready) {
                for (const auto& e : inotify_.readAvailable()) process(e);
                if (!deadline_ && hasPending()) deadline_ = Clock::now() + config_.latency;
            }
            if (deadline_ && Clock::now() >= *deadline_) flush();
        }
    }

    void requestStop() {
        stopped->store(true);
        stopping_.store(true);
        inotify_.wake();
    }

    std::thread thread;
    // Checked by every delivered job, so nothing reaches the consumer once stop() has returned.
    std::shared_ptr<std::atomic<bool>> stopped = std::make_shared<std::atomic<bool>>(false);

private:
    struct Watch {
        fs::path relative;
        dev_t device;
        ino_t inode;
    };
    // What happened to one file during the window: enough to tell created, modified, replaced
    // and deleted apart without asking the file system afterwards.
    struct FileState {
        std::size_t order;
        bool existedBefore;
        bool existsNow;
        bool replaced;
    };
    // `appeared` is a name that was free before (created); `arrived` is a rename onto the name, which
    // may have replaced a file that was there.
    enum class Seen { appeared, arrived, changed, gone };
    struct MovedFolder {
        std::uint32_t cookie;
        fs::path relative;
        bool relevant;
    };

    fs::path absolute(const fs::path& relative) const { return relative.empty() ? config_.root : config_.root / relative; }
    bool hasPending() const { return !files_.empty() || !rescans_.empty() || movedFolder_.has_value(); }
    bool relevantFile(const fs::path& rel) const {
        return isRelevantFile(rel, config_.extensions, config_.allowedHiddenDirs);
    }
    bool relevantFolder(const fs::path& rel) const { return isRelevantFolder(rel, config_.allowedHiddenDirs); }

    void note(const fs::path& relative, Seen seen) {
        auto [it, isNew] = files_.try_emplace(relative.string());
        FileState& s = it->second;
        if (isNew) {
            s = {nextOrder_++, seen != Seen::appeared, seen != Seen::gone, seen == Seen::arrived};
            return;
        }
        switch (seen) {
            case Seen::appeared:
            case Seen::arrived:
                if (s.existedBefore) s.replaced = true;
                s.existsNow = true;
                break;
            case Seen::changed: s.existsNow = true; break;
            case Seen::gone:
                s.existsNow = false;
                s.replaced = true;
                break;
        }
    }

    void requestRescan(const fs::path& relative) {
        if (rescanSet_.insert(relative.string()).second) rescans_.emplace_back(nextOrder_++, relative);
    }

    // Watches `relative` and every real folder below it that is not a filtered hidden folder.
    // With `reportFiles`, the files found count as created: they may have been written before
    // the watch existed, so no event will ever tell of them.
    void watchTree(const fs::path& top, bool reportFiles) {
        std::vector<fs::path> pending{top};
        while (!pending.empty()) {
            fs::path rel = std::move(pending.back());
            pending.pop_back();
            const fs::path full = absolute(rel);
            struct stat st {};
            const bool isRoot = rel.empty();
            if ((isRoot ? ::stat(full.c_str(), &st) : ::lstat(full.c_str(), &st)) != 0 || !S_ISDIR(st.st_mode))
                continue;
            int error = 0;
            const int wd = inotify_.addWatch(full, isRoot, error);
            if (wd < 0) {
                if (error == ENOSPC && !warnedWatchLimit_) {
                    warnedWatchLimit_ = true;
                    QB_LOG_ERROR(kMonitorLog, "File monitor: inotify watch limit reached; %s and later folders are not watched",
                                 full.c_str());
                } else if (error != ENOENT && error != ENOSPC) {
                    QB_LOG_NOTICE(kMonitorLog, "File monitor: cannot watch %s: %s", full.c_str(), std::strerror(error));
                }
                continue;
            }
            if (auto it = watches_.find(wd); it != watches_.end() && it->second.relative != rel) {
                struct stat old {};
                const fs::path oldFull = absolute(it->second.relative);
                if (::lstat(oldFull.c_str(), &old) == 0 && old.st_dev == st.st_dev && old.st_ino == st.st_ino) {
                    // The same folder is reachable twice (a bind mount): walking it again would loop.
                    QB_LOG_NOTICE(kMonitorLog, "File monitor: %s is already watched as %s; not followed", full.c_str(),
                                  oldFull.c_str());
                    continue;
                }
                remap(it->second.relative, rel);  // the folder moved and we had not heard yet
            }
            watches_[wd] = {rel, st.st_dev, st.st_ino};

            std::error_code ec;
            fs::directory_iterator entries(full, fs::directory_options::skip_permission_denied, ec);
            for (; !ec && entries != fs::directory_iterator(); entries.increment(ec)) {
                const fs::path child = rel / entries->path().filename();
                std::error_code sec;
                const auto status = entries->symlink_status(sec);
                if (sec) continue;
                if (fs::is_directory(status)) {
                    if (relevantFolder(child)) pending.push_back(child);
                } else if (reportFiles && relevantFile(child)) {
                    note(child, Seen::appeared);
                }
            }
        }
    }

    void remap(const fs::path& from, const fs::path& to) {
        const std::string f = from.string();
        for (auto& [wd, w] : watches_) {
            const std::string r = w.relative.string();
            if (!isUnder(r, f)) continue;
            w.relative = r.size() == f.size() ? to : to / fs::path(r.substr(f.size() + 1));
        }
    }

    void unwatchTree(const fs::path& relative) {
        const std::string f = relative.string();
        for (auto it = watches_.begin(); it != watches_.end();) {
            if (isUnder(it->second.relative.string(), f)) {
                inotify_.removeWatch(it->first);
                it = watches_.erase(it);
            } else {
                ++it;
            }
        }
    }

    // A folder renamed away whose other half never came: it left the collection.
    void settleMovedFolder() {
        if (!movedFolder_) return;
        if (movedFolder_->relevant) {
            unwatchTree(movedFolder_->relative);
            requestRescan(movedFolder_->relative);
        }
        movedFolder_.reset();
    }

    void process(const QBInotify::Event& e) {
        if (e.has(QBInotify::overflow)) {
            settleMovedFolder();
            QB_LOG_NOTICE(kMonitorLog, "File monitor: event queue overflowed under %s; requesting a full scan",
                          config_.root.c_str());
            watchTree({}, false);  // folders created meanwhile were never announced
            requestRescan({});
            return;
        }
        // The two halves of a rename are queued back to back: anything else in between means
        // the folder went somewhere we do not watch.
        if (movedFolder_ && !(e.has(QBInotify::movedTo) && e.cookie == movedFolder_->cookie)) settleMovedFolder();

        auto it = watches_.find(e.watch);
        if (it == watches_.end()) return;  // a watch we already dropped
        const fs::path folder = it->second.relative;
        if (e.has(QBInotify::watchRemoved)) {
            watches_.erase(it);
            return;
        }
        if (e.has(QBInotify::selfDeleted) || e.has(QBInotify::selfMoved)) {
            if (folder.empty()) {
                QB_LOG_NOTICE(kMonitorLog, "File monitor: the collection folder %s was moved or deleted", config_.root.c_str());
                requestRescan({});
            }
            return;  // other folders: their parent's event tells it
        }
        if (e.name.empty()) return;
        const fs::path rel = folder / e.name;

        if (e.has(QBInotify::isDirectory)) {
            const bool relevant = relevantFolder(rel);
            if (e.has(QBInotify::movedFrom)) {
                movedFolder_ = MovedFolder{e.cookie, rel, relevant};
            } else if (e.has(QBInotify::movedTo)) {
                std::optional<MovedFolder> from;
                if (movedFolder_ && movedFolder_->cookie == e.cookie) from.swap(movedFolder_);
                const bool fromInside = from && from->relevant;
                if (fromInside && relevant) {
                    remap(from->relative, rel);
                    requestRescan(from->relative);
                    requestRescan(rel);
                } else if (fromInside) {
                    unwatchTree(from->relative);
                    requestRescan(from->relative);
                } else if (relevant) {
                    watchTree(rel, false);
                    requestRescan(rel);
                }
            } else if (relevant && e.has(QBInotify::created)) {
                watchTree(rel, true);
            } else if (relevant && e.has(QBInotify::deleted)) {
                requestRescan(rel);
            }
            return;
        }

        if (!relevantFile(rel)) return;
        if (e.has(QBInotify::deleted) || e.has(QBInotify::movedFrom)) note(rel, Seen::gone);
        else if (e.has(QBInotify::movedTo)) note(rel, Seen::arrived);
        else if (e.has(QBInotify::created)) note(rel, Seen::appeared);
        else if (e.flags & (QBInotify::modified | QBInotify::attributesChanged | QBInotify::closedAfterWrite))
            note(rel, Seen::changed);
    }

    void flush() {
        // The second half of a rename may still sit in the queue; take it into this batch.
        for (const auto& e : inotify_.readAvailable()) process(e);
        settleMovedFolder();
        deadline_.reset();

        std::vector<std::pair<std::size_t, FileChange>> ordered;
        for (auto& [path, s] : files_) {
            const fs::path location = absolute(path);
            if (!s.existedBefore && !s.existsNow) continue;  // came and went within the window
            if (!s.existedBefore) ordered.emplace_back(s.order, FileChange::created(location));
            else if (!s.existsNow) ordered.emplace_back(s.order, FileChange::deleted(location));
            else if (s.replaced) ordered.emplace_back(s.order, FileChange::created(location));
            else ordered.emplace_back(s.order, FileChange::modified(location));
        }
        for (auto& [order, rel] : rescans_) ordered.emplace_back(order, FileChange::rescan(absolute(rel)));
        files_.clear();
        rescans_.clear();
        rescanSet_.clear();
        if (ordered.empty()) return;
        std::sort(ordered.begin(), ordered.end(), [](auto& a, auto& b) { return a.first < b.first; });
        Batch batch;
        batch.reserve(ordered.size());
        for (auto& [order, change] : ordered) batch.push_back(std::move(change));
        config_.deliver([onChange = config_.onChange, stopped = stopped, batch = std::move(batch)] {
            if (!stopped->load()) (*onChange)(batch);
        });
    }

    Config config_;
    QBInotify inotify_;
    std::atomic<bool> stopping_{false};
    std::unordered_map<int, Watch> watches_;
    std::unordered_map<std::string, FileState> files_;
    std::vector<std::pair<std::size_t, fs::path>> rescans_;
    std::unordered_set<std::string> rescanSet_;
    std::size_t nextOrder_ = 0;
    std::optional<Clock::time_point> deadline_;
    std::optional<MovedFolder> movedFolder_;
    bool warnedWatchLimit_ = false;
};

namespace {
std::set<std::string> normalisedExtensions(const std::set<std::string>& in) {
    std::set<std::string> out;
    for (const auto& e : in) out.insert(QBUnicode::toLower(!e.empty() && e[0] == '.' ? e.substr(1) : e));
    return out;
}

fs::path normalisedRoot(const fs::path& root) {
    std::error_code ec;
    fs::path p = fs::absolute(root, ec).lexically_normal();
    if (ec) p = root.lexically_normal();
    if (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
    return p;
}
}  // namespace

QBFileSystemMonitor::QBFileSystemMonitor(fs::path rootURL, std::set<std::string> extensions,
                                         std::set<std::string> allowedHiddenDirs, Callback onChange, Deliver deliver,
                                         std::chrono::milliseconds latency)
    : root_(normalisedRoot(rootURL)),
      extensions_(normalisedExtensions(extensions)),
      allowedHiddenDirs_(std::move(allowedHiddenDirs)),
      onChange_(std::move(onChange)),
      deliver_(std::move(deliver)),
      latency_(latency) {}

QBFileSystemMonitor::~QBFileSystemMonitor() { stop(); }

bool QBFileSystemMonitor::start() {
    if (reader_) return true;
    auto reader = std::make_shared<Reader>(Reader::Config{root_, extensions_, allowedHiddenDirs_,
                                                          std::make_shared<Callback>(onChange_), deliver_, latency_});
    if (!reader->open()) return false;
    reader->thread = std::thread([reader] { reader->run(); });
    reader_ = std::move(reader);
    return true;
}

void QBFileSystemMonitor::stop() {
    if (!reader_) return;
    auto reader = std::move(reader_);
    reader->requestStop();
    if (reader->thread.get_id() == std::this_thread::get_id()) reader->thread.detach();
    else if (reader->thread.joinable()) reader->thread.join();
}

bool QBFileSystemMonitor::isRunning() const { return reader_ != nullptr; }

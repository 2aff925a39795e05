#include "QBCore/platform/QBInotify.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {
constexpr std::uint32_t kWatchMask = IN_CREATE | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_DELETE | IN_MOVED_FROM |
                                     IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;

std::uint32_t translate(std::uint32_t mask) {
    std::uint32_t f = 0;
    if (mask & IN_CREATE) f |= QBInotify::created;
    if (mask & IN_MODIFY) f |= QBInotify::modified;
    if (mask & IN_ATTRIB) f |= QBInotify::attributesChanged;
    if (mask & IN_CLOSE_WRITE) f |= QBInotify::closedAfterWrite;
    if (mask & IN_DELETE) f |= QBInotify::deleted;
    if (mask & IN_MOVED_FROM) f |= QBInotify::movedFrom;
    if (mask & IN_MOVED_TO) f |= QBInotify::movedTo;
    if (mask & IN_DELETE_SELF) f |= QBInotify::selfDeleted;
    if (mask & IN_MOVE_SELF) f |= QBInotify::selfMoved;
    if (mask & IN_IGNORED) f |= QBInotify::watchRemoved;
    if (mask & IN_Q_OVERFLOW) f |= QBInotify::overflow;
    if (mask & IN_UNMOUNT) f |= QBInotify::unmounted;
    if (mask & IN_ISDIR) f |= QBInotify::isDirectory;
    return f;
}
}  // namespace

QBInotify::QBInotify() {
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) openError_ = errno;
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd_ < 0 && openError_ == 0) openError_ = errno;
}

QBInotify::~QBInotify() {
    if (fd_ >= 0) ::close(fd_);
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

int QBInotify::addWatch(const std::filesystem::path& folder, bool followSymlink, int& error) {
    error = 0;
    if (fd_ < 0) {
        error = EBADF;
        return -1;
    }
    const std::uint32_t mask = kWatchMask | (followSymlink ? 0u : static_cast<std::uint32_t>(IN_DONT_FOLLOW));
    int wd = ::inotify_add_watch(fd_, folder.c_str(), mask);
    if (wd < 0) error = errno;
    return wd;
}

void QBInotify::removeWatch(int watch) {
    if (fd_ >= 0 && watch >= 0) ::inotify_rm_watch(fd_, watch);
}

QBInotify::WaitResult QBInotify::wait(std::optional<std::chrono::milliseconds> timeout) {
    if (!isOpen()) return WaitResult::failed;
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    const int ms = timeout ? static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, timeout->count())) : -1;
    for (;;) {
        int n = ::poll(fds, 2, ms);
        if (n < 0) {
            if (errno == EINTR) continue;
            return WaitResult::failed;
        }
        if (n == 0) return WaitResult::timedOut;
        if (fds[1].revents & POLLIN) {
            std::uint64_t value = 0;
            [[maybe_unused]] auto r = ::read(wakeFd_, &value, sizeof value);
            return WaitResult::woken;
        }
        if (fds[0].revents & (POLLERR | POLLNVAL)) return WaitResult::failed;
        return WaitResult::ready;
    }
}

std::vector<QBInotify::Event> QBInotify::readAvailable() {
    std::vector<Event> events;
    if (fd_ < 0) return events;
    alignas(struct inotify_event) char buf[64 * 1024];
    for (;;) {
        ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;  // EAGAIN: nothing more queued
        }
        if (n == 0) break;
        for (char* p = buf; p < buf + n;) {
            auto* raw = reinterpret_cast<struct inotify_event*>(p);
            Event e;
            e.watch = raw->wd;
            e.flags = translate(raw->mask);
            e.cookie = raw->cookie;
            if (raw->len > 0) e.name.assign(raw->name, ::strnlen(raw->name, raw->len));
            events.push_back(std::move(e));
            p += sizeof(struct inotify_event) + raw->len;
        }
    }
    return events;
}

void QBInotify::wake() {
    if (wakeFd_ < 0) return;
    std::uint64_t one = 1;
    [[maybe_unused]] auto r = ::write(wakeFd_, &one, sizeof one);
}

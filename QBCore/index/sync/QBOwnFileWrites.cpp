#include "QBCore/index/sync/QBOwnFileWrites.hpp"

#include "QBCore/index/sync/QBOwnFileContent.hpp"

#include <algorithm>

namespace fs = std::filesystem;

std::string QBOwnFileWrites::key(const fs::path& location) {
    std::error_code ec;
    fs::path p = location.is_absolute() ? location : fs::absolute(location, ec);
    return p.lexically_normal().string();
}

QBOwnFileWrites& QBOwnFileWrites::shared() {
    static QBOwnFileWrites instance;
    return instance;
}

void QBOwnFileWrites::begin(const fs::path& location) {
    std::lock_guard g(lock_);
    ++inFlight_[key(location)];
}

void QBOwnFileWrites::end(const fs::path& location) {
    std::lock_guard g(lock_);
    auto it = inFlight_.find(key(location));
    if (it != inFlight_.end() && --it->second <= 0) inFlight_.erase(it);
}

bool QBOwnFileWrites::isWriting(const fs::path& location) const {
    std::lock_guard g(lock_);
    return inFlight_.count(key(location)) > 0;
}

QBOwnFileContent& QBOwnFileContent::shared() {
    static QBOwnFileContent instance;
    return instance;
}

namespace {
void dropExpired(std::vector<QBOwnFileContent::Write>& list, QBInstant now) {
    std::erase_if(list, [&](const QBOwnFileContent::Write& w) { return now - w.at >= QBOwnFileContent::kLifetime; });
}
}  // namespace

void QBOwnFileContent::record(const fs::path& location, const std::string& digest, QBInstant at) {
    if (digest.empty()) return;
    std::lock_guard g(lock_);
    auto& list = writes_[QBOwnFileWrites::key(location)];
    dropExpired(list, at);
    list.push_back({digest, at});
}

bool QBOwnFileContent::isEcho(const fs::path& location, const std::string& digest, QBInstant now) const {
    if (digest.empty()) return false;
    std::lock_guard g(lock_);
    auto it = writes_.find(QBOwnFileWrites::key(location));
    if (it == writes_.end() || it->second.empty()) return false;
    const Write& latest = it->second.back();
    return latest.digest == digest && now - latest.at < kLifetime;
}

bool QBOwnFileContent::consumeEcho(const fs::path& location, const std::string& digest, QBInstant now) {
    if (digest.empty()) return false;
    std::lock_guard g(lock_);
    auto it = writes_.find(QBOwnFileWrites::key(location));
    if (it == writes_.end() || it->second.empty()) return false;
    const Write latest = it->second.back();
    dropExpired(it->second, now);
    const bool echo = latest.digest == digest && now - latest.at < kLifetime;
    // Consumed together with everything older: none of it can be an echo any more.
    if (echo) it->second.clear();
    if (it->second.empty()) writes_.erase(it);
    return echo;
}

std::vector<QBOwnFileContent::Write> QBOwnFileContent::writes(const fs::path& location) const {
    std::lock_guard g(lock_);
    auto it = writes_.find(QBOwnFileWrites::key(location));
    return it == writes_.end() ? std::vector<Write>{} : it->second;
}

void QBOwnFileContent::removeAll() {
    std::lock_guard g(lock_);
    writes_.clear();
}

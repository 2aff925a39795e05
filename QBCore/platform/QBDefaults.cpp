#include "QBCore/platform/QBDefaults.hpp"

#include "QBCore/platform/QBAtomicFile.hpp"
#include "QBCore/platform/QBJSON.hpp"
#include "QBCore/platform/QBLog.hpp"
#include "QBCore/platform/QBPaths.hpp"

#include <mutex>

namespace {
std::mutex gDefaultsLock;

nlohmann::json load() {
    std::string text;
    try {
        text = QBAtomicFile::read(QBDefaults::file());
    } catch (const QBFileError&) {
        return nlohmann::json::object();
    }
    auto parsed = nlohmann::json::parse(text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        QB_LOG_ERROR("Defaults", "settings file %s does not decode; using empty settings", QBDefaults::file().c_str());
        return nlohmann::json::object();
    }
    return parsed;
}
}  // namespace

std::filesystem::path QBDefaults::file() { return QBPaths::configDirectory() / "settings.json"; }

std::optional<nlohmann::json> QBDefaults::value(const std::string& key) {
    std::lock_guard g(gDefaultsLock);
    auto all = load();
    auto it = all.find(key);
    if (it == all.end()) return std::nullopt;
    return *it;
}

bool QBDefaults::boolValue(const std::string& key, bool fallback) {
    auto v = value(key);
    return v && v->is_boolean() ? v->get<bool>() : fallback;
}

std::string QBDefaults::stringValue(const std::string& key, const std::string& fallback) {
    auto v = value(key);
    return v && v->is_string() ? v->get<std::string>() : fallback;
}

void QBDefaults::set(const std::string& key, const nlohmann::json& v) {
    std::lock_guard g(gDefaultsLock);
    auto all = load();
    all[key] = v;
    QBAtomicFile::write(file(), QBJSON::write(all));
}

void QBDefaults::remove(const std::string& key) {
    std::lock_guard g(gDefaultsLock);
    auto all = load();
    if (all.erase(key)) QBAtomicFile::write(file(), QBJSON::write(all));
}

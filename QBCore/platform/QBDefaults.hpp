#pragma once
// Per-user settings ("defaults"): one JSON object in $XDG_CONFIG_HOME/quillbook/settings.json,
// keys exactly as the features name them ("qbColdBuildComplete", "ignoredForeignFiles", ...).
// Every call reads the file afresh, so several processes see each other's changes; writes are
// read-modify-write under a process-wide lock and replace the file atomically.
#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>

namespace QBDefaults {
std::filesystem::path file();
std::optional<nlohmann::json> value(const std::string& key);
bool boolValue(const std::string& key, bool fallback = false);
std::string stringValue(const std::string& key, const std::string& fallback = {});
void set(const std::string& key, const nlohmann::json& value);
void remove(const std::string& key);
}  // namespace QBDefaults

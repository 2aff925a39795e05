#include "QBCore/platform/QBPaths.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace fs = std::filesystem;

static fs::path fromEnvironment(const char* name) {
    const char* v = std::getenv(name);
    // XDG says relative values are invalid and must be ignored.
    if (v && *v && v[0] == '/') return fs::path(v);
    return {};
}

fs::path QBPaths::home() {
    if (const char* h = std::getenv("HOME"); h && *h) return fs::path(h);
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return fs::path(pw->pw_dir);
    return fs::path("/");
}

fs::path QBPaths::configDirectory() {
    fs::path base = fromEnvironment("XDG_CONFIG_HOME");
    if (base.empty()) base = home() / ".config";
    return base / "quillbook";
}

fs::path QBPaths::applicationSupport() {
    fs::path base = fromEnvironment("XDG_DATA_HOME");
    if (base.empty()) base = home() / ".local" / "share";
    return base / "Quillbook";
}

fs::path QBPaths::documentsDirectory() {
    fs::path d = fromEnvironment("XDG_DOCUMENTS_DIR");
    return d.empty() ? home() / "Documents" : d;
}

fs::path QBPaths::logFile() { return applicationSupport() / "Logs" / "quillbook.log"; }

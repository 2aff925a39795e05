#include "QBCore/platform/QBLog.hpp"

#include "QBCore/platform/QBPaths.hpp"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace {
std::mutex gLogLock;
QBLogLevel gStderrLevel = QBLogLevel::error;
bool gFileLogging = true;
void (*gSink)(QBLogLevel, const std::string&, const std::string&) = nullptr;

const char* levelName(QBLogLevel l) {
    switch (l) {
        case QBLogLevel::debug: return "debug";
        case QBLogLevel::info: return "info";
        case QBLogLevel::notice: return "notice";
        case QBLogLevel::error: return "error";
        case QBLogLevel::fault: return "fault";
        case QBLogLevel::off: return "off";
    }
    return "?";
}
}  // namespace

void QBLog::setStderrLevel(QBLogLevel level) { std::lock_guard g(gLogLock); gStderrLevel = level; }
void QBLog::setFileLogging(bool enabled) { std::lock_guard g(gLogLock); gFileLogging = enabled; }
void QBLog::setSink(void (*sink)(QBLogLevel, const std::string&, const std::string&)) { std::lock_guard g(gLogLock); gSink = sink; }

std::string QBLog::renderV(const char* format, va_list args) {
    std::string out;
    for (const char* p = format; *p;) {
        if (*p != '%') { out.push_back(*p++); continue; }
        if (p[1] == '%') { out.push_back('%'); p += 2; continue; }
        const char* start = p++;
        bool isBool = false;
        if (*p == '{') {
            const char* close = p;
            while (*close && *close != '}') ++close;
            std::string attrs(p + 1, close);
            isBool = attrs.find("bool") != std::string::npos;
            p = *close ? close + 1 : close;
        }
        // Flags, width, precision, length, conversion: rebuilt without the annotation.
        std::string spec = "%";
        while (*p && std::string_view("-+ #0").find(*p) != std::string_view::npos) spec.push_back(*p++);
        while (*p >= '0' && *p <= '9') spec.push_back(*p++);
        if (*p == '.') { spec.push_back(*p++); while (*p >= '0' && *p <= '9') spec.push_back(*p++); }
        int longs = 0;
        bool size = false;
        while (*p == 'l' || *p == 'z' || *p == 'h') { if (*p == 'l') ++longs; if (*p == 'z') size = true; spec.push_back(*p++); }
        char conv = *p ? *p++ : '\0';
        spec.push_back(conv);
        char buf[128];
        switch (conv) {
            case 'd': case 'i': {
                long long v = size ? static_cast<long long>(va_arg(args, long)) : longs >= 2 ? va_arg(args, long long) : longs == 1 ? va_arg(args, long) : va_arg(args, int);
                if (isBool) { out += v ? "true" : "false"; break; }
                std::snprintf(buf, sizeof buf, (spec.substr(0, spec.size() - 1 - longs - (size ? 1 : 0)) + "lld").c_str(), v);
                out += buf;
                break;
            }
            case 'u': case 'x': case 'X': {
                unsigned long long v = size ? va_arg(args, unsigned long) : longs >= 2 ? va_arg(args, unsigned long long) : longs == 1 ? va_arg(args, unsigned long) : va_arg(args, unsigned);
                std::snprintf(buf, sizeof buf, (spec.substr(0, spec.size() - 1 - longs - (size ? 1 : 0)) + "ll" + conv).c_str(), v);
                out += buf;
                break;
            }
            case 'f': case 'g': case 'e': {
                double v = va_arg(args, double);
                std::snprintf(buf, sizeof buf, spec.c_str(), v);
                out += buf;
                break;
            }
            case 's':
            case '@': {  // "%{public}@" names an object; ours pass its text
                const char* s = va_arg(args, const char*);
                out += s ? s : "(null)";
                break;
            }
            case 'c': out.push_back(static_cast<char>(va_arg(args, int))); break;
            case 'p': std::snprintf(buf, sizeof buf, "%p", va_arg(args, void*)); out += buf; break;
            default: out.append(start, p); break;
        }
    }
    return out;
}

std::string QBLog::render(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string s = renderV(format, args);
    va_end(args);
    return s;
}

void QBLog::log(QBLogLevel level, const char* category, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string line = renderV(format, args);
    va_end(args);

    std::lock_guard g(gLogLock);
    if (gSink) gSink(level, category, line);
    if (level >= gStderrLevel && gStderrLevel != QBLogLevel::off)
        std::fprintf(stderr, "[%s] %s\n", category, line.c_str());
    if (!gFileLogging || level < QBLogLevel::info) return;
    static std::ofstream file;
    static std::filesystem::path openPath;
    const auto path = QBPaths::logFile();
    if (openPath != path) {
        file.close();
        std::error_code ec;
        std::filesystem::create_directories(path.parent_path(), ec);
        file.open(path, std::ios::app);
        openPath = path;
    }
    if (!file) return;
    char stamp[32];
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &tm);
    file << stamp << ' ' << levelName(level) << " [" << category << "] " << line << '\n';
    file.flush();
}

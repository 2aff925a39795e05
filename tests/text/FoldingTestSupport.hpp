#pragma once
// Helpers for the folding, hoisting and task-row tests: visible text, row identities, fold
// state, and a log sink that collects lines.
#include "QBCore/platform/QBLog.hpp"
#include "QBTextTestSupport.hpp"

#include <mutex>
#include <string>
#include <vector>

inline std::string visibleText(const QBTestDocument& doc) { return QBUnicode::toUTF8(doc.mutator.text()); }
inline std::string fullBody(const QBDocumentCore& core) { return QBUnicode::toUTF8(core.fullText()); }

inline std::vector<QBUUID> rowIDs(const QBDocumentCore& core) {
    std::vector<QBUUID> ids;
    for (const auto& p : core.paragraphs) ids.push_back(p.id);
    return ids;
}

inline std::vector<bool> foldFlags(const QBDocumentCore& core) {
    std::vector<bool> flags;
    for (const auto& p : core.paragraphs) flags.push_back(p.childrenAreFolded);
    return flags;
}

// Index of the visible row whose line is `line`.
inline std::size_t rowNamed(const QBDocumentCore& core, const std::string& line) {
    for (std::size_t i = 0; i < core.paragraphs.size(); ++i)
        if (QBUnicode::toUTF8(core.lineText(i)) == line) return i;
    return static_cast<std::size_t>(-1);
}

// Collects log lines while alive.
class QBLogCapture {
public:
    QBLogCapture() {
        QBLog::setFileLogging(false);
        lines().clear();
        QBLog::setSink(&QBLogCapture::sink);
    }
    ~QBLogCapture() { QBLog::setSink(nullptr); }
    bool contains(const std::string& text) const {
        for (const auto& l : lines())
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    static std::vector<std::string>& lines() {
        static std::vector<std::string> all;
        return all;
    }

private:
    static void sink(QBLogLevel, const std::string&, const std::string& line) { lines().push_back(line); }
};

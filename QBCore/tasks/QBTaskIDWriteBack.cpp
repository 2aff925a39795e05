#include "QBCore/tasks/QBTaskIDWriteBack.hpp"

#include "QBCore/index/sync/QBOwnNoteWrite.hpp"
#include "QBCore/platform/QBAtomicFile.hpp"
#include "QBCore/platform/QBLog.hpp"
#include "QBCore/platform/QBUnicode.hpp"

QBTaskIDWriteBack::Outcome QBTaskIDWriteBack::write(const std::filesystem::path& file, std::string_view text,
                                                    const std::string& readDigest) {
    const std::string name = file.filename().string();
    if (auto bad = QBUnicode::firstInvalidUTF8(text)) {
        QB_LOG_ERROR("tasks", "task-id write-back failed for %{public}s: %{public}s", file.c_str(),
                     ("the new text is not valid UTF-8 (bad byte at offset " + std::to_string(*bad) + ")").c_str());
        return Outcome::failed;
    }
    QBAtomicWriteOptions options;
    options.expectedDigest = readDigest;
    try {
        if (file.extension() == ".md") QBOwnNoteWrite::replace(file, text, options);
        else QBAtomicFile::write(file, text, options);
        return Outcome::written;
    } catch (const QBFileError& e) {
        if (e.kind == QBFileError::Kind::changedSinceRead) {
            QB_LOG_NOTICE("tasks", "task-id write-back skipped — %{public}s changed since it was read", name.c_str());
            return Outcome::fileChanged;
        }
        QB_LOG_ERROR("tasks", "task-id write-back failed for %{public}s: %{public}s", file.c_str(), e.what());
        return Outcome::failed;
    }
}

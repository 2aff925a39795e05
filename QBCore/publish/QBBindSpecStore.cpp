#include "QBCore/publish/QBBindSpecStore.hpp"

#include "QBCore/platform/QBAtomicFile.hpp"
#include "QBCore/platform/QBCollectionFolders.hpp"
#include "QBCore/platform/QBLog.hpp"
#include "QBCore/platform/QBUnicode.hpp"

#include <algorithm>

namespace fs = std::filesystem;

QBBindSpecStore::QBBindSpecStore(fs::path collectionRoot) : root_(std::move(collectionRoot)) {}

fs::path QBBindSpecStore::folder() const { return root_ / QBCollectionFolders::config / "bindspecs"; }

fs::path QBBindSpecStore::fileFor(const std::string& name) const {
    std::string safe = QBUnicode::trimmed(name);
    for (char& c : safe)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '-';
    while (!safe.empty() && safe.front() == '.') safe.erase(0, 1);
    if (safe.empty()) safe = "Untitled Spec";
    return folder() / (safe + ".json");
}

std::vector<QBBindSpecStore::Stored> QBBindSpecStore::list() const {
    std::vector<Stored> out;
    std::error_code error;
    for (fs::directory_iterator it(folder(), error), end; !error && it != end; it.increment(error)) {
        if (it->path().extension() != ".json" || !it->is_regular_file()) continue;
        try {
            out.push_back({QBBindSpec::decode(QBAtomicFile::read(it->path())), it->path()});
        } catch (const std::exception& e) {
            QB_LOG_NOTICE("publish", "[Bind] skipped the spec file %{public}s: %{public}s", it->path().c_str(), e.what());
        }
    }
    std::sort(out.begin(), out.end(), [](const Stored& a, const Stored& b) { return a.spec.name < b.spec.name; });
    return out;
}

QBBindSpec QBBindSpecStore::named(const std::string& name) const {
    const std::string key = QBUnicode::foldCase(QBUnicode::trimmed(name));
    for (const auto& preset : QBBindSpec::presets())
        if (QBUnicode::foldCase(preset.name) == key) return preset;
    const fs::path file = fileFor(name);
    if (fs::exists(file)) {
        try {
            return QBBindSpec::decode(QBAtomicFile::read(file));
        } catch (const std::exception& e) {
            throw QBBindSpecStoreError(file.string() + ": " + e.what());
        }
    }
    for (auto& stored : list())
        if (QBUnicode::foldCase(stored.spec.name) == key) return stored.spec;
    throw QBBindSpecStoreError("No bind spec named \"" + name + "\" (the presets are \"Standard Manuscript\", \"Paperback\" and \"Plain\")");
}

fs::path QBBindSpecStore::save(const std::string& name, QBBindSpec spec) const {
    const std::string trimmed = QBUnicode::trimmed(name);
    if (trimmed.empty()) throw QBBindSpecStoreError("A bind spec needs a name");
    for (const auto& preset : QBBindSpec::presets())
        if (QBUnicode::foldCase(preset.name) == QBUnicode::foldCase(trimmed))
            throw QBBindSpecStoreError("\"" + preset.name + "\" is a built-in spec; save yours under another name");
    const fs::path file = fileFor(trimmed);
    spec.name = trimmed;
    spec.createdDate = std::nullopt;
    try {
        if (fs::exists(file)) spec.createdDate = QBBindSpec::decode(QBAtomicFile::read(file)).createdDate;
    } catch (const std::exception&) {
        // An unreadable old file is replaced; its date is lost with it.
    }
    const QBInstant now = std::chrono::floor<std::chrono::seconds>(QBNow());
    if (!spec.createdDate) spec.createdDate = now;
    spec.modifiedDate = now;
    QBAtomicFile::write(file, QBBindSpec::encode(spec));
    return file;
}

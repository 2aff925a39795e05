#include "QBCore/query/QBQueryStore.hpp"

#include "QBCore/platform/QBAtomicFile.hpp"
#include "QBCore/platform/QBDefaults.hpp"
#include "QBCore/platform/QBFileMove.hpp"
#include "QBCore/platform/QBLog.hpp"
#include "QBCore/platform/QBNotificationCenter.hpp"
#include "QBCore/query/QBSavedQueryJSON.hpp"

#include <algorithm>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Exactly "json": "Query.JSON", "Query.json.bak" and editor swap files are not queries.
bool isQueryFile(const fs::path& path) { return path.extension() == ".json"; }

// The collection as the seeding record names it: the same folder reached by another spelling
// (a trailing slash, a symbolic link) is the same collection.
std::string seedingName(const fs::path& root) {
    std::error_code error;
    fs::path canonical = fs::weakly_canonical(root, error);
    return (error ? root.lexically_normal() : canonical).string();
}

bool needsValue(QBQueryRule::Operator op) {
    using Op = QBQueryRule::Operator;
    switch (op) {
        case Op::is:
        case Op::isNot:
        case Op::contains:
        case Op::doesNotContain:
        case Op::before:
        case Op::after:
        case Op::beforeDaysFromToday:
        case Op::greaterThan:
        case Op::lessThan:
        case Op::isUnder:
        case Op::notUnder:
            return true;
        // "within last N days" reads a missing count as 7; the others take no value at all.
        case Op::withinLastDays:
        case Op::isTrue:
        case Op::isFalse:
        case Op::isOverdue:
        case Op::isToday:
        case Op::isThisWeek:
        case Op::isNextWeek:
        case Op::isNone:
            return false;
    }
    return false;
}

bool isBlankText(std::string_view text) { return text.find_first_not_of(" \t\r\n") == std::string_view::npos; }

}  // namespace

QBQueryStore::QBQueryStore(fs::path collectionRoot) : root_(std::move(collectionRoot)) {}

fs::path QBQueryStore::folder() const { return root_ / kFolderName; }

fs::path QBQueryStore::fileFor(const QBUUID& id) const { return folder() / (id.string() + ".json"); }

void QBQueryStore::migrateLegacyFolder() const {
    const fs::path legacy = root_ / kLegacyFolderName;
    std::error_code error;
    if (!fs::is_directory(legacy, error)) return;
    fs::create_directories(folder(), error);
    for (fs::directory_iterator it(legacy, error), end; !error && it != end; it.increment(error)) {
        if (!isQueryFile(it->path()) || !it->is_regular_file()) continue;
        // Never over a query of the same name: the one already in ".queries" is the newer home.
        int failure = QBFileMove::renameNoReplace(it->path(), folder() / it->path().filename());
        if (failure != 0 && failure != EEXIST)
            QB_LOG_ERROR("QBQueryStore", "⚠️ QBQueryStore: Cannot move legacy query %{public}s: %{public}s",
                         it->path().c_str(), std::generic_category().message(failure).c_str());
    }
    fs::remove(legacy, error);  // only succeeds when empty, which is what we want
}

std::optional<QBSavedQuery> QBQueryStore::read(const fs::path& file) const {
    try {
        return QBSavedQueryJSON::parse(QBAtomicFile::read(file)).withBuiltInRules();
    } catch (const std::exception& e) {
        QB_LOG_ERROR("QBQueryStore", "⚠️ QBQueryStore: Cannot decode query at %{public}s", file.c_str());
        QB_LOG_INFO("QBQueryStore", "%{public}s", e.what());
        return std::nullopt;
    }
}

std::vector<QBSavedQuery> QBQueryStore::loadAll() const {
    migrateLegacyFolder();
    std::vector<QBSavedQuery> queries;
    std::error_code error;
    std::vector<fs::path> files;
    for (fs::directory_iterator it(folder(), error), end; !error && it != end; it.increment(error))
        if (isQueryFile(it->path()) && !it->is_directory()) files.push_back(it->path());
    std::sort(files.begin(), files.end());  // a stable order among equal dates
    for (const auto& file : files)
        if (auto query = read(file)) queries.push_back(std::move(*query));
    std::stable_sort(queries.begin(), queries.end(),
                     [](const QBSavedQuery& a, const QBSavedQuery& b) { return a.createdDate < b.createdDate; });
    return queries;
}

std::optional<QBSavedQuery> QBQueryStore::load(const QBUUID& id) const {
    std::error_code error;
    const fs::path file = fileFor(id);
    if (!fs::exists(file, error)) return std::nullopt;
    return read(file);
}

void QBQueryStore::save(const QBSavedQuery& query) const {
    if (auto problem = savingProblem(query)) throw QBSavedQueryError(problem->title + ": " + problem->message);
    QBAtomicFile::write(fileFor(query.id), QBSavedQueryJSON::text(query));
    announce();
}

bool QBQueryStore::remove(const QBUUID& id) const {
    std::error_code error;
    const bool removed = fs::remove(fileFor(id), error);
    if (error) throw QBFileError(QBFileError::Kind::writeFailed, fileFor(id),
                                 "Cannot delete the query file " + fileFor(id).string() + ": " + error.message());
    if (removed) announce();
    return removed;
}

int QBQueryStore::seedDefaults() const {
    const std::string name = seedingName(root_);
    nlohmann::json seeded = QBDefaults::value(std::string(kSeedingKey)).value_or(nlohmann::json::object());
    // An older per-user record (a bare number) says nothing about this collection.
    if (!seeded.is_object()) seeded = nlohmann::json::object();
    if (auto it = seeded.find(name); it != seeded.end() && it->is_number() && it->get<double>() > 0) return 0;

    int written = 0;
    bool everyWriteSucceeded = true;
    for (const QBSavedQuery& builtIn : QBSavedQuery::builtIns()) {
        const fs::path file = fileFor(builtIn.id);
        // A cloud placeholder (".NAME.json.icloud") means the file exists, just not here yet.
        const fs::path placeholder = folder() / ("." + file.filename().string() + ".icloud");
        std::error_code error;
        if (fs::exists(file, error) || fs::exists(placeholder, error)) continue;
        try {
            QBAtomicFile::write(file, QBSavedQueryJSON::text(builtIn), {.createOnly = true});
            ++written;
        } catch (const QBFileError& e) {
            if (e.kind == QBFileError::Kind::alreadyExists) continue;
            everyWriteSucceeded = false;
            QB_LOG_ERROR("QBQueryStore", "⚠️ QBQueryStore: Cannot seed %{public}s: %{public}s", file.c_str(), e.what());
        }
    }
    if (everyWriteSucceeded) {
        seeded[name] = 1;
        QBDefaults::set(std::string(kSeedingKey), seeded);
    }
    if (written > 0) announce();
    return written;
}

std::optional<QBQueryStore::Problem> QBQueryStore::savingProblem(const QBSavedQuery& query) {
    const Problem problem{"Cannot Save Query", "Add at least one rule with a value before saving."};
    const bool hasGroupRules = query.taskGroup && !query.taskGroup->rules.empty();
    if (query.rules.empty() && !hasGroupRules) return problem;
    auto incomplete = [](const QBQueryRule& rule) { return needsValue(rule.op) && isBlankText(rule.value); };
    if (std::any_of(query.rules.begin(), query.rules.end(), incomplete)) return problem;
    if (hasGroupRules && std::any_of(query.taskGroup->rules.begin(), query.taskGroup->rules.end(), incomplete))
        return problem;
    return std::nullopt;
}

void QBQueryStore::announce() const {
    QBNotificationCenter::shared().post(std::string(kChangedNotification), {{"collection", root_.string()}});
}

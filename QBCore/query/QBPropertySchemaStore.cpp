#include "QBCore/query/QBPropertySchemaStore.hpp"

#include "QBCore/index/collection/QBFileAvailability.hpp"
#include "QBCore/index/collection/QBModificationDate.hpp"
#include "QBCore/platform/QBAtomicFile.hpp"
#include "QBCore/platform/QBCollectionFolders.hpp"
#include "QBCore/platform/QBDigest.hpp"
#include "QBCore/platform/QBJSON.hpp"
#include "QBCore/platform/QBLog.hpp"
#include "QBCore/platform/QBNotificationCenter.hpp"
#include "QBCore/platform/QBUnicode.hpp"
#include "QBCore/query/QBBuiltInProperties.hpp"
#include "QBCore/query/QBPropertyDefinitionJSON.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <map>
#include <memory>

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// The keys the front matter reader takes for its own fields, unprefixed forms included: a
// property by one of these names would be read back as front matter, not as the property.
constexpr std::array<std::string_view, 9> kReservedNames = {"id", "created", "title", "manuscript-role", "tasks",
                                                            "folded", "cursor", "daily", "hash"};

struct NameProblem {
    bool reserved;       // protectedKeyCollision rather than invalidName
    std::string reason;  // for invalidName
};

std::optional<NameProblem> nameProblem(const std::string& name, bool builtInNamesAllowed) {
    if (name.empty()) return NameProblem{false, "it is empty"};
    if (name.find(':') != std::string::npos) return NameProblem{false, "it contains ':'"};
    for (std::size_t pos = 0; pos < name.size();)
        if (QBUnicode::isNewline(QBUnicode::decode(name, pos))) return NameProblem{false, "it contains a line break"};
    if (QBUnicode::trimmed(name) != name) return NameProblem{false, "it starts or ends with white space"};
    const std::string lower = QBUnicode::toLower(name);
    if (lower.starts_with("qb-")) return NameProblem{true, {}};
    if (builtInNamesAllowed && QBBuiltInProperties::named(name)) return std::nullopt;
    if (std::find(kReservedNames.begin(), kReservedNames.end(), lower) != kReservedNames.end()) return NameProblem{true, {}};
    return std::nullopt;
}

// The stamp's modification time: seconds since 2001-01-01 00:00:00 UTC as the shortest decimal
// text that reads back as the same double.
std::string secondsText(double seconds) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, seconds);
    return std::string(buffer, result.ptr);
}

constexpr std::chrono::seconds kReferenceDate{978307200};  // 2001-01-01 00:00:00 UTC

}  // namespace

// One element of the stored array: a definition, or one of a type this version does not know,
// kept as written (`definition` none).
struct StoredElement {
    std::optional<QBPropertyDefinition> definition;
    json raw;
    QBUUID id;
    std::string name;
};

struct QBPropertySchemaStore::Contents {
    std::vector<StoredElement> elements;
    std::optional<std::string> problem;  // why the file must not be rewritten
    bool exists = false;
    std::string digest;  // of the bytes read, when the file exists
};

QBPropertySchemaStore& QBPropertySchemaStore::forCollection(const fs::path& root) {
    static std::mutex registryLock;
    static std::map<fs::path, std::unique_ptr<QBPropertySchemaStore>> stores;
    std::error_code ec;
    fs::path key = fs::weakly_canonical(fs::absolute(root, ec), ec);
    if (ec || key.empty()) key = fs::absolute(root).lexically_normal();
    if (!key.has_filename() && key.has_relative_path()) key = key.parent_path();
    std::lock_guard guard(registryLock);
    auto& store = stores[key];
    if (!store) store.reset(new QBPropertySchemaStore(key));
    return *store;
}

fs::path QBPropertySchemaStore::schemaFile(const fs::path& root) {
    return root / QBCollectionFolders::properties / "schema.json";
}

QBPropertySchemaStore::QBPropertySchemaStore(fs::path root) : root_(std::move(root)) {}

void QBPropertySchemaStore::checkName(const std::string& name) {
    if (auto problem = nameProblem(name, false)) {
        if (problem->reserved) throw QBPropertySchemaError::protectedKeyCollision(name);
        throw QBPropertySchemaError::invalidName(name, problem->reason);
    }
}

std::optional<std::string> QBPropertySchemaStore::propertyKeyProblem(const std::string& name) {
    auto problem = nameProblem(name, true);
    if (!problem) return std::nullopt;
    if (problem->reserved) return QBPropertySchemaError::protectedKeyCollision(name).what();
    return QBPropertySchemaError::invalidName(name, problem->reason).what();
}

std::string QBPropertySchemaStore::stamp() const {
    const fs::path file = schemaFile(root_);
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    if (ec) return "missing";
    double seconds = 0;
    if (auto mtime = QBModificationDate::read(file))
        seconds = std::chrono::duration<double>(mtime->time_since_epoch() - kReferenceDate).count();
    return std::to_string(size) + "-" + secondsText(seconds);
}

QBPropertySchemaStore::Contents QBPropertySchemaStore::readFile() const {
    Contents contents;
    const fs::path file = schemaFile(root_);
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(file, ec))) return contents;
    contents.exists = true;
    if (QBFileAvailability::isDataless(file)) {
        // Its content is not on this machine yet; readers make do without it, writers wait.
        QB_LOG_NOTICE("QBPropertySchemaStore", "QBPropertySchemaStore: schema file not downloaded yet: %{public}s", file.c_str());
        contents.problem = "is not downloaded yet";
        return contents;
    }
    std::string bytes;
    try {
        bytes = QBAtomicFile::read(file);
    } catch (const QBFileError& e) {
        QB_LOG_ERROR("QBPropertySchemaStore", "⚠️ QBPropertySchemaStore: Cannot read schema file %{public}s: %{public}s", file.c_str(),
                     e.what());
        contents.problem = std::string("cannot be read (") + e.what() + ")";
        return contents;
    }
    contents.digest = QBDigest::content(bytes);

    auto undecodable = [&](const std::string& problem) {
        QB_LOG_ERROR("QBPropertySchemaStore", "⚠️ QBPropertySchemaStore: Cannot decode schema file %{public}s: %{public}s",
                     file.c_str(), problem.c_str());
        if (!contents.problem) contents.problem = "cannot be decoded: " + problem;
    };
    json document;
    try {
        document = json::parse(bytes);
    } catch (const json::exception& e) {
        undecodable(std::string("it is not JSON (") + e.what() + ")");
        return contents;
    }
    if (!document.is_array()) {
        undecodable("it is not a JSON array");
        return contents;
    }
    for (std::size_t i = 0; i < document.size(); ++i) {
        const json& element = document[i];
        StoredElement stored;
        stored.raw = element;
        try {
            stored.definition = QBPropertyDefinitionJSON::decode(element);
            stored.id = stored.definition->id;
            stored.name = stored.definition->name;
        } catch (const QBPropertyDefinitionError& e) {
            // A type from a newer version, in an otherwise sound definition: kept as written.
            const json* type = element.is_object() && element.contains("type") ? &element["type"] : nullptr;
            const json* id = element.is_object() && element.contains("id") ? &element["id"] : nullptr;
            const json* name = element.is_object() && element.contains("name") ? &element["name"] : nullptr;
            const bool futureType = type && type->is_string() && !QBPropertyTypeName::parse(type->get<std::string>()) && id &&
                                    id->is_string() && QBUUID::parse(id->get<std::string>()) && name && name->is_string();
            if (!futureType) {
                undecodable("element " + std::to_string(i) + ": " + e.what());
                continue;
            }
            stored.id = *QBUUID::parse(id->get<std::string>());
            stored.name = name->get<std::string>();
        }
        contents.elements.push_back(std::move(stored));
    }
    return contents;
}

std::vector<QBPropertyDefinition> QBPropertySchemaStore::definitions() {
    const QBInstant now = QBNow();
    {
        std::lock_guard guard(lock_);
        if (cached_ && now - lastChecked_ < kRecheckInterval) return *cached_;
        lastChecked_ = now;
    }
    const std::string currentStamp = stamp();
    {
        std::lock_guard guard(lock_);
        if (cached_ && cachedStamp_ == currentStamp) return *cached_;
    }

    const Contents contents = readFile();
    std::vector<QBPropertyDefinition> list(QBBuiltInProperties::all().begin(), QBBuiltInProperties::all().end());
    for (const auto& element : contents.elements)
        if (element.definition && !QBBuiltInProperties::named(element.definition->name)) list.push_back(*element.definition);
    std::stable_sort(list.begin(), list.end(),
                     [](const QBPropertyDefinition& a, const QBPropertyDefinition& b) { return a.createdDate < b.createdDate; });

    std::lock_guard guard(lock_);
    cached_ = list;
    cachedStamp_ = currentStamp;
    lastChecked_ = now;
    return list;
}

std::optional<QBPropertyDefinition> QBPropertySchemaStore::definition(std::string_view name) {
    const std::string wanted = QBUnicode::toLower(name);
    for (auto& d : definitions())
        if (QBUnicode::toLower(d.name) == wanted) return d;
    return std::nullopt;
}

std::set<std::string> QBPropertySchemaStore::multiSelectNames() {
    std::set<std::string> names;
    for (const auto& d : definitions())
        if (d.type == QBPropertyType::multiSelect) names.insert(QBUnicode::toLower(d.name));
    return names;
}

void QBPropertySchemaStore::invalidate() {
    std::lock_guard guard(lock_);
    cached_.reset();
    cachedStamp_.reset();
    lastChecked_ = QBInstant::min();
}

QBPropertySchemaStore::Contents QBPropertySchemaStore::readForMutation() const {
    Contents contents = readFile();
    if (contents.problem) throw QBPropertySchemaError::schemaFileUnusable(schemaFile(root_), *contents.problem);
    return contents;
}

void QBPropertySchemaStore::write(const Contents& contents) {
    json array = json::array();
    for (const auto& element : contents.elements)
        array.push_back(element.definition ? QBPropertyDefinitionJSON::encode(*element.definition) : element.raw);
    QBAtomicWriteOptions options;
    // Only over what was read: a file written meanwhile by another process fails this write
    // (changedSinceRead) rather than losing that process's change.
    if (contents.exists) options.expectedDigest = contents.digest;
    else options.createOnly = true;
    QBAtomicFile::write(schemaFile(root_), QBJSON::write(array), options);
    invalidate();
}

// Outside the mutation lock: an observer may read the schema, or change it, at once.
void QBPropertySchemaStore::announce() const {
    QBNotificationCenter::shared().post(kChangedNotification, json{{"root", root_.string()}});
}

namespace {
bool sameName(const std::string& a, const std::string& b) { return QBUnicode::toLower(a) == QBUnicode::toLower(b); }

// The message names the built-in by its own name, whatever name the caller's copy carries.
QBPropertySchemaError builtInNotMutable(const QBUUID& id) {
    for (const auto& d : QBBuiltInProperties::all())
        if (d.id == id) return QBPropertySchemaError::builtInNotMutable(d.name);
    return QBPropertySchemaError::builtInNotMutable("");
}
}  // namespace

void QBPropertySchemaStore::add(const QBPropertyDefinition& definition) {
    checkName(definition.name);
    if (QBBuiltInProperties::named(definition.name)) throw QBPropertySchemaError::builtInNotMutable(definition.name);
    {
        std::lock_guard mutation(mutationLock_);
        Contents contents = readForMutation();
        for (const auto& element : contents.elements)
            if (sameName(element.name, definition.name)) throw QBPropertySchemaError::duplicateName(definition.name);
        contents.elements.push_back({definition, {}, definition.id, definition.name});
        write(contents);
    }
    announce();
}

void QBPropertySchemaStore::update(const QBPropertyDefinition& definition) {
    if (QBBuiltInProperties::isBuiltIn(definition.id)) throw builtInNotMutable(definition.id);
    {
        std::lock_guard mutation(mutationLock_);
        Contents contents = readForMutation();
        auto it = std::find_if(contents.elements.begin(), contents.elements.end(),
                               [&](const StoredElement& e) { return e.id == definition.id; });
        if (it == contents.elements.end()) throw QBPropertySchemaError::notFound(definition.id);
        if (!sameName(it->name, definition.name)) {
            checkName(definition.name);
            if (QBBuiltInProperties::named(definition.name)) throw QBPropertySchemaError::builtInNotMutable(definition.name);
            for (const auto& element : contents.elements)
                if (&element != &*it && sameName(element.name, definition.name))
                    throw QBPropertySchemaError::duplicateName(definition.name);
        }
        *it = {definition, {}, definition.id, definition.name};
        write(contents);
    }
    announce();
}

void QBPropertySchemaStore::remove(const QBUUID& id) {
    if (QBBuiltInProperties::isBuiltIn(id)) throw builtInNotMutable(id);
    {
        std::lock_guard mutation(mutationLock_);
        Contents contents = readForMutation();
        auto it = std::find_if(contents.elements.begin(), contents.elements.end(), [&](const StoredElement& e) { return e.id == id; });
        if (it == contents.elements.end()) throw QBPropertySchemaError::notFound(id);
        contents.elements.erase(it);
        write(contents);
    }
    announce();
}

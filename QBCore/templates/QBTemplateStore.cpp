#include "QBCore/templates/QBTemplateStore.hpp"

#include "QBCore/index/collection/QBFileAvailability.hpp"
#include "QBCore/platform/QBAtomicFile.hpp"
#include "QBCore/platform/QBCollectionFolders.hpp"
#include "QBCore/platform/QBLog.hpp"
#include "QBCore/platform/QBNotificationCenter.hpp"
#include "QBCore/platform/QBUnicode.hpp"
#include "QBCore/query/QBPropertySchemaStore.hpp"
#include "QBCore/templates/QBTemplateJSON.hpp"
#include "QBCore/templates/QBTemplateProperties.hpp"
#include "QBCore/templates/QBTemplateTags.hpp"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <memory>

namespace fs = std::filesystem;

namespace {

// Exactly "json": "A.JSON", "A.json.bak" and editor swap files are not templates.
bool isTemplateFile(const fs::path& path) { return path.extension() == ".json"; }

void announce() { QBNotificationCenter::shared().post(std::string(QBTemplateStore::kChangedNotification)); }

std::string curlyQuoted(const std::string& s) { return "“" + s + "”"; }

// Names the resolver takes before any parameter: a parameter by one of them could never be used.
bool isResolverKey(const std::string& name) {
    static constexpr std::array<std::string_view, 5> keys = {"cursor", "date", "time", "title", "tags"};
    return std::find(keys.begin(), keys.end(), name) != keys.end() || name.starts_with("date:") || name.starts_with("time:");
}

}  // namespace

QBTemplateStore::QBTemplateStore(fs::path collectionRoot, std::string localeID)
    : root_(std::move(collectionRoot)), localeID_(std::move(localeID)) {}

fs::path QBTemplateStore::folder() const { return root_ / QBCollectionFolders::templates; }

fs::path QBTemplateStore::fileFor(const QBUUID& id) const { return folder() / (id.string() + ".json"); }

std::optional<QBTemplate> QBTemplateStore::read(const fs::path& file) const {
    if (QBFileAvailability::isDataless(file)) {
        QB_LOG_INFO("QBTemplateStore", "QBTemplateStore: %{public}s is not downloaded yet; skipped", file.c_str());
        return std::nullopt;
    }
    try {
        return QBTemplateJSON::parse(QBAtomicFile::read(file));
    } catch (const std::exception& e) {
        QB_LOG_ERROR("QBTemplateStore", "⚠️ QBTemplateStore: Cannot decode template at %{public}s: %{public}s", file.c_str(), e.what());
        return std::nullopt;
    }
}

std::vector<QBTemplate> QBTemplateStore::loadAll() const {
    std::vector<QBTemplate> templates;
    std::error_code error;
    for (fs::directory_iterator it(folder(), error), end; !error && it != end; it.increment(error))
        if (isTemplateFile(it->path()) && !it->is_directory())
            if (auto t = read(it->path())) templates.push_back(std::move(*t));

    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = localeID_.empty() ? icu::Locale::getDefault() : icu::Locale(localeID_.c_str());
    // The POSIX locale's collation is byte order ("Z" before "a"); a process started without a
    // language (LANG=C) gets that, so it takes the root collation, which any language refines.
    if (std::string_view(locale.getBaseName()) == "en_US_POSIX" || std::string_view(locale.getLanguage()).empty())
        locale = icu::Locale::getRoot();
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(locale, status));
    if (U_SUCCESS(status)) collator->setStrength(icu::Collator::SECONDARY);  // letter case ignored, accents not
    auto less = [&](const QBTemplate& a, const QBTemplate& b) {
        if (U_SUCCESS(status)) {
            UErrorCode compareStatus = U_ZERO_ERROR;
            const auto order = collator->compareUTF8(a.name, b.name, compareStatus);
            if (U_SUCCESS(compareStatus) && order != UCOL_EQUAL) return order == UCOL_LESS;
        } else if (auto fa = QBUnicode::foldCase(a.name), fb = QBUnicode::foldCase(b.name); fa != fb) {
            return fa < fb;
        }
        return a.id < b.id;
    };
    std::sort(templates.begin(), templates.end(), less);
    return templates;
}

std::optional<QBTemplate> QBTemplateStore::load(const QBUUID& id) const {
    std::error_code error;
    const fs::path file = fileFor(id);
    if (!fs::exists(file, error)) return std::nullopt;
    return read(file);
}

void QBTemplateStore::check(const QBTemplate& t) const {
    if (QBUnicode::trimmed(t.name).empty()) throw QBTemplateError("A template needs a name.");
    const std::string where = "The template " + curlyQuoted(t.name) + ": ";
    for (std::size_t i = 0; i < t.parameters.size(); ++i) {
        const std::string& name = t.parameters[i].name;
        if (name.empty()) throw QBTemplateError(where + "parameter " + std::to_string(i + 1) + " has no name.");
        if (name.find_first_of("{}") != std::string::npos)
            throw QBTemplateError(where + "the parameter name " + curlyQuoted(name) + " cannot hold “{” or “}”.");
        if (isResolverKey(name))
            throw QBTemplateError(where + "the parameter name " + curlyQuoted(name) + " is a placeholder of its own; choose another name.");
        for (std::size_t j = 0; j < i; ++j)
            if (t.parameters[j].name == name) throw QBTemplateError(where + "two parameters are named " + curlyQuoted(name) + ".");
    }
    for (const auto& tag : t.tags)
        if (!QBTemplateTags::cleaned(tag)) throw QBTemplateError(where + curlyQuoted(tag) + " cannot be made into a tag name.");
    auto& schema = QBPropertySchemaStore::forCollection(root_);
    QBTemplateProperties::checked(t, [&](const std::string& name) { return schema.definition(name); });
}

void QBTemplateStore::save(const QBTemplate& t) const {
    check(t);
    QBAtomicFile::write(fileFor(t.id), QBTemplateJSON::text(t));
    announce();
}

bool QBTemplateStore::remove(const QBUUID& id) const {
    std::error_code error;
    const fs::path file = fileFor(id);
    const bool removed = fs::remove(file, error);
    if (error)
        throw QBFileError(QBFileError::Kind::writeFailed, file, "Cannot delete the template file " + file.string() + ": " + error.message());
    if (removed) announce();
    return removed;
}

#include "QBCore/projects/QBProjectTerms.hpp"

#include "QBCore/platform/QBCollectionFolders.hpp"
#include "QBCore/platform/QBAtomicFile.hpp"
#include "QBCore/platform/QBJSON.hpp"
#include "QBCore/platform/QBLog.hpp"
#include "QBCore/platform/QBNotificationCenter.hpp"
#include "QBCore/platform/QBUnicode.hpp"

#include <algorithm>
#include <map>

namespace {
const char* const kBuiltInSingular = "project";
const char* const kBuiltInPlural = "projects";

std::u32string scalars(const std::string& utf8) {
    std::u32string out;
    std::size_t pos = 0;
    while (pos < utf8.size()) out.push_back(QBUnicode::decode(utf8, pos));
    return out;
}

void appendUnique(std::vector<std::string>& list, const std::string& word) {
    if (!word.empty() && std::find(list.begin(), list.end(), word) == list.end()) list.push_back(word);
}

std::vector<std::string> lowered(std::vector<std::string> words) {
    for (auto& w : words) w = QBUnicode::toLower(w);
    return words;
}

struct StoredTerms {
    std::string singular = kBuiltInSingular, plural = kBuiltInPlural;
    std::vector<std::string> previousSingulars, previousPlurals;
};

std::filesystem::path termsFile(const std::filesystem::path& folder) { return folder / QBCollectionFolders::config / "terminology.json"; }

StoredTerms readStored(const std::filesystem::path& folder) {
    StoredTerms t;
    if (folder.empty()) return t;
    try {
        auto j = nlohmann::json::parse(QBAtomicFile::read(termsFile(folder)));
        StoredTerms read;
        read.singular = j.at("singular").get<std::string>();
        read.plural = j.at("plural").get<std::string>();
        if (j.contains("previousSingulars")) read.previousSingulars = j["previousSingulars"].get<std::vector<std::string>>();
        if (j.contains("previousPlurals")) read.previousPlurals = j["previousPlurals"].get<std::vector<std::string>>();
        t = std::move(read);
    } catch (const QBFileError& e) {
        // Missing: the default words, no previous ones. Unreadable: the same, but said.
        if (e.kind != QBFileError::Kind::notFound)
            QB_LOG_ERROR("QBProjectTerms", "could not read %{public}s: %{public}s; using the default words",
                         termsFile(folder).c_str(), e.what());
    } catch (const std::exception& e) {
        QB_LOG_ERROR("QBProjectTerms", "could not decode %{public}s: %{public}s; using the default words",
                     termsFile(folder).c_str(), e.what());
    }
    return t;
}

bool isTermTagCharacter(char32_t c) { return QBUnicode::isLetter(c) || QBUnicode::isDigit(c) || c == '-' || c == '/'; }
}  // namespace

QBProjectTermsSnapshot QBProjectTermsSnapshot::make(std::string singular, std::string plural,
                                                    std::vector<std::string> previousSingulars,
                                                    std::vector<std::string> previousPlurals) {
    QBProjectTermsSnapshot s;
    s.singular = QBUnicode::toLower(singular);
    s.plural = QBUnicode::toLower(plural);
    s.previousSingulars = lowered(std::move(previousSingulars));
    s.previousPlurals = lowered(std::move(previousPlurals));
    appendUnique(s.metadataKeywords, s.singular);
    for (const auto& w : s.previousSingulars) appendUnique(s.metadataKeywords, w);
    appendUnique(s.metadataKeywords, kBuiltInSingular);
    appendUnique(s.tagPrefixes, s.plural);
    for (const auto& w : s.previousPlurals) appendUnique(s.tagPrefixes, w);
    appendUnique(s.tagPrefixes, kBuiltInPlural);
    for (const auto& k : s.metadataKeywords) {
        std::u32string sc = scalars(k + ":");
        if (std::find(s.keywordFirstScalars.begin(), s.keywordFirstScalars.end(), sc.front()) == s.keywordFirstScalars.end())
            s.keywordFirstScalars.push_back(sc.front());
        // (last scalar of the keyword, ":"): the boundary where a marker's value starts.
        s.keywordBreakPairs.emplace_back(sc[sc.size() - 2], U':');
        s.keywordScalars.emplace_back(k, std::move(sc));
    }
    return s;
}

const QBProjectTermsSnapshot& QBProjectTermsSnapshot::defaults() {
    static const QBProjectTermsSnapshot s = make(kBuiltInSingular, kBuiltInPlural);
    return s;
}

std::shared_ptr<const QBProjectTermsSnapshot> QBProjectTermsSnapshot::orDefaults(std::shared_ptr<const QBProjectTermsSnapshot> terms) {
    // The default words live for the whole process: a pointer that owns nothing is enough.
    return terms ? terms : std::shared_ptr<const QBProjectTermsSnapshot>(std::shared_ptr<void>(), &defaults());
}

QBProjectTerms::QBProjectTerms(std::filesystem::path folder) : folder_(std::move(folder)) {}

std::shared_ptr<QBProjectTerms> QBProjectTerms::of(const std::filesystem::path& root) {
    static std::mutex lock;
    // Weak, so a collection nobody works on any more is not kept; keyed by the normal form of the
    // path, so "a/b" and "a/b/" share one object.
    static std::map<std::filesystem::path, std::weak_ptr<QBProjectTerms>> open;
    std::error_code error;
    std::filesystem::path key = std::filesystem::weakly_canonical(root, error);
    if (error) key = root.lexically_normal();
    if (!key.empty() && !key.has_filename()) key = key.parent_path();
    std::lock_guard guard(lock);
    if (auto held = open[key].lock()) return held;
    auto made = std::make_shared<QBProjectTerms>(root);
    open[key] = made;
    return made;
}

std::shared_ptr<const QBProjectTermsSnapshot> QBProjectTerms::snapshot() {
    std::lock_guard guard(lock_);
    if (!cached_) {
        StoredTerms t = readStored(folder_);
        cached_ = std::make_shared<const QBProjectTermsSnapshot>(
            QBProjectTermsSnapshot::make(t.singular, t.plural, t.previousSingulars, t.previousPlurals));
    }
    return cached_;
}

std::optional<std::string> QBProjectTerms::validate(const std::string& singularIn, const std::string& pluralIn) {
    const std::string s = QBUnicode::toLower(QBUnicode::trimmed(singularIn));
    const std::string p = QBUnicode::toLower(QBUnicode::trimmed(pluralIn));
    if (s.empty() || p.empty()) return "Both words are required.";
    auto hasSpace = [](const std::string& w) {
        std::size_t pos = 0;
        while (pos < w.size()) if (QBUnicode::isWhitespace(QBUnicode::decode(w, pos))) return true;
        return false;
    };
    if (hasSpace(s) || hasSpace(p)) return "Words cannot contain spaces.";
    if (s == p) return "The singular and plural words must differ.";
    for (const char* reserved : {"due", "done", "priority", "status", "id"})
        if (s == reserved) return "“" + s + "” is reserved for task metadata.";
    for (std::size_t pos = 0; pos < p.size();) {
        char32_t c = QBUnicode::decode(p, pos);
        if (!isTermTagCharacter(c) || c == '/') return "“" + p + "” contains characters not allowed in tags.";
    }
    if (s.find(':') != std::string::npos || s.find('/') != std::string::npos)
        return "“" + s + "” cannot contain “:” or “/”.";
    return std::nullopt;
}

void QBProjectTerms::update(const std::string& singularIn, const std::string& pluralIn) {
    const std::string s = QBUnicode::toLower(QBUnicode::trimmed(singularIn));
    const std::string p = QBUnicode::toLower(QBUnicode::trimmed(pluralIn));
    if (auto message = validate(s, p)) throw QBProjectTermsError(*message);
    {
        std::lock_guard guard(lock_);
        StoredTerms t = readStored(folder_);
        auto remember = [](std::vector<std::string>& previous, const std::string& stored, const std::string& builtIn,
                           const std::string& next) {
            const std::string old = QBUnicode::toLower(stored);
            if (old != next && old != builtIn && std::find(previous.begin(), previous.end(), old) == previous.end())
                previous.push_back(old);
            previous.erase(std::remove(previous.begin(), previous.end(), next), previous.end());
        };
        remember(t.previousSingulars, t.singular, kBuiltInSingular, s);
        remember(t.previousPlurals, t.plural, kBuiltInPlural, p);
        nlohmann::json j = {{"singular", s}, {"plural", p}};
        if (!t.previousSingulars.empty()) j["previousSingulars"] = t.previousSingulars;
        if (!t.previousPlurals.empty()) j["previousPlurals"] = t.previousPlurals;
        if (!folder_.empty()) QBAtomicFile::write(termsFile(folder_), QBJSON::write(j));
        cached_ = std::make_shared<const QBProjectTermsSnapshot>(
            QBProjectTermsSnapshot::make(s, p, t.previousSingulars, t.previousPlurals));
    }
    QBNotificationCenter::shared().post("com.quillbook.terminologyChanged");
}

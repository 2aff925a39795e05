#pragma once
// The collection's words for "project". Readers on any thread take one immutable snapshot; the
// built-in words "project"/"projects" are always recognised, and words used before keep working
// so existing notes keep parsing after a rename.
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

struct QBProjectTermsSnapshot {
    std::string singular;
    std::string plural;
    std::vector<std::string> previousSingulars;
    std::vector<std::string> previousPlurals;
    std::vector<std::string> metadataKeywords;  // singular, previous singulars, "project"
    std::vector<std::string> tagPrefixes;       // plural, previous plurals, "projects"
    std::vector<std::pair<std::string, std::u32string>> keywordScalars;  // keyword → scalars of "keyword:"
    std::vector<char32_t> keywordFirstScalars;
    std::vector<std::pair<char32_t, char32_t>> keywordBreakPairs;

    static QBProjectTermsSnapshot make(std::string singular, std::string plural,
                                       std::vector<std::string> previousSingulars = {},
                                       std::vector<std::string> previousPlurals = {});
    static const QBProjectTermsSnapshot& defaults();  // "project" / "projects"
    friend bool operator==(const QBProjectTermsSnapshot&, const QBProjectTermsSnapshot&) = default;
};

struct QBProjectTermsError : std::runtime_error {
    explicit QBProjectTermsError(const std::string& message) : std::runtime_error(message) {}  // invalid(message)
};

class QBProjectTerms {
public:
    static QBProjectTerms& shared();

    // The folder whose ".config/terminology.json" holds the words; changing it drops the cache.
    void setCollectionFolder(std::filesystem::path folder);
    std::shared_ptr<const QBProjectTermsSnapshot> snapshot();
    static std::optional<std::string> validate(const std::string& singular, const std::string& plural);
    // Throws QBProjectTermsError; posts "com.quillbook.terminologyChanged" after success.
    void update(const std::string& singular, const std::string& plural);

private:
    std::mutex lock_;
    std::filesystem::path folder_;
    std::shared_ptr<const QBProjectTermsSnapshot> cached_;
};

#pragma once
// A collection's words for "project". Readers on any thread take one immutable snapshot; the
// built-in words "project"/"projects" are always recognised, and words used before keep working
// so existing notes keep parsing after a rename.
//
// The words belong to one collection, never to the process: task hashes depend on them, and a
// process (the app, a test) can hold several collections open. Whoever works on a collection
// gets its words from `of(root)` and hands the snapshot to the parsing and hashing it calls.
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
    // `terms`, or the default words when it is null.
    static std::shared_ptr<const QBProjectTermsSnapshot> orDefaults(std::shared_ptr<const QBProjectTermsSnapshot> terms);
    friend bool operator==(const QBProjectTermsSnapshot&, const QBProjectTermsSnapshot&) = default;
};

struct QBProjectTermsError : std::runtime_error {
    explicit QBProjectTermsError(const std::string& message) : std::runtime_error(message) {}  // invalid(message)
};

class QBProjectTerms {
public:
    // The words kept in `folder`/.config/terminology.json; an empty folder has the default words.
    explicit QBProjectTerms(std::filesystem::path folder);
    QBProjectTerms(const QBProjectTerms&) = delete;
    QBProjectTerms& operator=(const QBProjectTerms&) = delete;

    // The one object for the collection at `root` in this process, so that an update made
    // through any holder is what every reader of that collection sees next.
    static std::shared_ptr<QBProjectTerms> of(const std::filesystem::path& root);

    const std::filesystem::path& folder() const { return folder_; }
    // Read once, then cached until update().
    std::shared_ptr<const QBProjectTermsSnapshot> snapshot();
    static std::optional<std::string> validate(const std::string& singular, const std::string& plural);
    // Throws QBProjectTermsError; posts "com.quillbook.terminologyChanged" after success.
    void update(const std::string& singular, const std::string& plural);

private:
    std::mutex lock_;
    const std::filesystem::path folder_;
    std::shared_ptr<const QBProjectTermsSnapshot> cached_;
};

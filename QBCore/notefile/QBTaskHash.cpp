#include "QBCore/notefile/QBTaskHash.hpp"

#include "QBCore/platform/QBDigest.hpp"
#include "QBCore/platform/QBLog.hpp"
#include "QBCore/platform/QBUnicode.hpp"

#include <unicode/regex.h>

#include <memory>

namespace {

constexpr std::string_view kCheckboxPrefixes[] = {"- [ ] ", "- [/] ", "- [x] ", "- [-] "};

std::vector<std::string> markerWords(const std::vector<std::string>& projectKeywords, QBTaskHash::Form form) {
    std::vector<std::string> words = {"due", "done", "priority", "id"};
    if (form == QBTaskHash::Form::primary) words.push_back("context");
    for (const auto& k : projectKeywords)
        if (!k.empty()) words.push_back(k);
    return words;
}

// Indentation and one checkbox prefix off the front.
std::string_view stripPrefix(std::string_view line) {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    for (auto p : kCheckboxPrefixes)
        if (line.substr(0, p.size()) == p) {
            line.remove_prefix(p.size());
            break;
        }
    return line;
}

bool allASCII(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// The regular expression's \s and \w restricted to ASCII (checked against ICU by the tests).
bool isSpaceASCII(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isWordASCII(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// "\s*\b(?:words):\S+" deleted everywhere, leftmost first, for an ASCII line and ASCII words.
// A match is the keyword at a word boundary, ":" and at least one non-space, extended to the
// next white space, together with the run of white space just before the keyword.
std::string deleteMarkersASCII(std::string_view s, const std::vector<std::string>& words) {
    std::string out;
    std::size_t copied = 0;
    const std::size_t n = s.size();
    for (std::size_t i = 0; i < n; ++i) {
        const bool prevWord = i > 0 && isWordASCII(s[i - 1]);
        if (prevWord == isWordASCII(s[i])) continue;  // not a boundary
        for (const auto& w : words) {
            const std::size_t len = w.size();
            if (i + len + 1 >= n || s[i + len] != ':' || isSpaceASCII(s[i + len + 1])) continue;
            bool same = true;
            for (std::size_t k = 0; k < len && same; ++k) same = QBUnicode::asciiLower(s[i + k]) == QBUnicode::asciiLower(w[k]);
            if (!same) continue;
            std::size_t start = i;
            while (start > copied && isSpaceASCII(s[start - 1])) --start;
            std::size_t end = i + len + 1;
            while (end < n && !isSpaceASCII(s[end])) ++end;
            out.append(s.substr(copied, start - copied));
            copied = end;
            i = end - 1;
            break;
        }
    }
    out.append(s.substr(copied));
    return out;
}

std::string escapedForRegex(const std::string& word) {
    std::string out;
    for (char c : word) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x80 && !isWordASCII(c)) out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

// Compiled patterns are reused while the words stay the same (they change only on a rename).
struct CompiledPattern {
    std::vector<std::string> words;
    std::unique_ptr<icu::RegexPattern> pattern;
};

const icu::RegexPattern* patternFor(const std::vector<std::string>& words) {
    thread_local std::vector<CompiledPattern> cache;
    for (auto& c : cache)
        if (c.words == words) return c.pattern.get();
    std::string source = "\\s*\\b(?:";
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i) source += "|";
        source += escapedForRegex(words[i]);
    }
    source += "):\\S+";
    UErrorCode status = U_ZERO_ERROR;
    UParseError pe;
    std::unique_ptr<icu::RegexPattern> p(
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(source), UREGEX_CASE_INSENSITIVE, pe, status));
    if (U_FAILURE(status)) {
        QB_LOG_ERROR("QBTaskHash", "could not compile the marker pattern %{public}s: %{public}s", source.c_str(),
                     u_errorName(status));
        return nullptr;
    }
    if (cache.size() >= 8) cache.erase(cache.begin());
    cache.push_back({words, std::move(p)});
    return cache.back().pattern.get();
}

std::string deleteMarkersRegex(std::string_view s, const std::vector<std::string>& words) {
    const icu::RegexPattern* pattern = patternFor(words);
    if (!pattern) {
        QB_LOG_ERROR("QBTaskHash", "task line %{public}s hashed with its markers", std::string(s).c_str());
        return std::string(s);
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString input = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
    // A line whose markers cannot be stripped is hashed as it stands: its hash then changes with
    // its markers, so the failure is logged with the line rather than passed over.
    auto unstripped = [&] {
        QB_LOG_ERROR("QBTaskHash", "could not strip the markers of task line %{public}s: %{public}s; hashed as it is",
                     std::string(s).c_str(), u_errorName(status));
        return std::string(s);
    };
    std::unique_ptr<icu::RegexMatcher> m(pattern->matcher(input, status));
    if (U_FAILURE(status)) return unstripped();
    icu::UnicodeString result = m->replaceAll(icu::UnicodeString(), status);
    if (U_FAILURE(status)) return unstripped();
    std::string out;
    result.toUTF8String(out);
    return out;
}

}  // namespace

std::string QBTaskHash::contentHash(std::string_view body) { return QBDigest::content(body); }

bool QBTaskHash::isTaskLine(std::string_view line) {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.size() < 6 || line[0] != '-') return false;
    for (auto p : kCheckboxPrefixes)
        if (line.substr(0, p.size()) == p) return true;
    return false;
}

std::string QBTaskHash::normalizedTaskLine(std::string_view line, const std::vector<std::string>& projectKeywords, Form form) {
    const std::string_view rest = stripPrefix(line);
    const auto words = markerWords(projectKeywords, form);
    bool asciiWords = true;
    for (const auto& w : words) asciiWords = asciiWords && allASCII(w);
    if (asciiWords && allASCII(rest)) return QBUnicode::trimmed(deleteMarkersASCII(rest, words));
    return QBUnicode::trimmed(deleteMarkersRegex(rest, words));
}

std::string QBTaskHash::detail::normalizedTaskLineWithRegex(std::string_view line, const std::vector<std::string>& projectKeywords,
                                                            Form form) {
    return QBUnicode::trimmed(deleteMarkersRegex(stripPrefix(line), markerWords(projectKeywords, form)));
}

std::string QBTaskHash::taskHash(std::string_view line, const std::vector<std::string>& projectKeywords, Form form) {
    return QBDigest::task(normalizedTaskLine(line, projectKeywords, form));
}


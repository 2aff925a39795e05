#include "QBCore/tasks/QBTaskLineEdit.hpp"

#include "QBCore/notefile/QBDateOnly.hpp"
#include "QBCore/notefile/QBLineBreaks.hpp"
#include "QBCore/notefile/QBTaskPriority.hpp"

#include <unicode/regex.h>

#include <map>
#include <memory>
#include <mutex>

namespace {

constexpr std::size_t kPrefixLength = 6;  // "- [ ] "

// Compiled patterns, kept for the process: the same few come back on every edit.
const icu::RegexPattern& regexFor(std::string_view source, bool caseInsensitive) {
    static std::mutex lock;
    static std::map<std::pair<std::string, bool>, std::unique_ptr<icu::RegexPattern>> cache;
    std::lock_guard guard(lock);
    auto key = std::make_pair(std::string(source), caseInsensitive);
    if (auto it = cache.find(key); it != cache.end()) return *it->second;
    UErrorCode status = U_ZERO_ERROR;
    UParseError where;
    std::unique_ptr<icu::RegexPattern> pattern(icu::RegexPattern::compile(
        icu::UnicodeString::fromUTF8(icu::StringPiece(source.data(), static_cast<int32_t>(source.size()))),
        caseInsensitive ? UREGEX_CASE_INSENSITIVE : 0, where, status));
    if (U_FAILURE(status) || !pattern)
        throw QBTaskPatternError("“" + std::string(source) + "” is not a valid marker pattern (" + u_errorName(status) + ")");
    if (cache.size() > 64) cache.clear();
    return *cache.emplace(std::move(key), std::move(pattern)).first->second;
}

std::string replacedAll(std::string_view text, const icu::RegexPattern& pattern) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString input = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(input, status));
    if (U_FAILURE(status)) return std::string(text);
    const icu::UnicodeString result = matcher->replaceAll(icu::UnicodeString(), status);
    if (U_FAILURE(status)) return std::string(text);
    std::string out;
    result.toUTF8String(out);
    return out;
}

// The line split after its checkbox prefix: (indentation and prefix, the task's text).
std::pair<std::string_view, std::string_view> split(std::string_view line) {
    const std::size_t cut = std::min(line.size(), QBTaskLineEdit::indentation(line).size() + kPrefixLength);
    return {line.substr(0, cut), line.substr(cut)};
}

// `text` without trailing white space ("\s+$"), then `marker` after one space (none when the text
// is empty: the prefix already ends with one).
std::string appending(std::string text, std::string_view marker) {
    text = replacedAll(text, regexFor("\\s+$", false));
    if (!text.empty()) text += ' ';
    text += marker;
    return text;
}

}  // namespace

std::optional<int> QBTaskLineEdit::statusOfCharacter(char c) {
    switch (c) {
    case ' ': return 0;
    case '/': return 1;
    case 'x': return 2;
    case '-': return 3;
    default: return std::nullopt;
    }
}

char QBTaskLineEdit::characterOfStatus(int status) { return " /x-"[status]; }

std::optional<int> QBTaskLineEdit::status(std::string_view line) {
    const std::size_t open = line.find('[');
    if (open == std::string_view::npos || open + 1 >= line.size()) return std::nullopt;
    return statusOfCharacter(line[open + 1]);
}

std::optional<std::string> QBTaskLineEdit::withStatus(std::string_view line, int newStatus, std::string_view today) {
    const auto old = status(line);
    if (!old) return std::nullopt;
    if (*old == newStatus) return std::string(line);
    std::string out(line);
    out[line.find('[') + 1] = characterOfStatus(newStatus);
    auto [prefix, text] = split(out);
    std::string rest(text);
    if (newStatus == 2 && out.find("done:") == std::string::npos) rest = appending(std::move(rest), "done:" + std::string(today));
    else if (*old == 2 && newStatus != 2) rest = replacedAll(rest, regexFor("\\s*done:\\d{4}-\\d{2}-\\d{2}", false));
    return std::string(prefix) + rest;
}

std::string QBTaskLineEdit::withMarker(std::string_view line, std::string_view pattern, bool caseInsensitive,
                                       const std::optional<std::string>& marker) {
    const icu::RegexPattern& compiledPattern = regexFor(pattern, caseInsensitive);
    auto [prefix, text] = split(line);
    std::string rest = replacedAll(text, compiledPattern);
    if (marker) rest = appending(std::move(rest), *marker);
    return std::string(prefix) + rest;
}

std::string QBTaskLineEdit::withDue(std::string_view line, std::optional<std::chrono::local_days> day) {
    std::optional<std::string> marker;
    if (day) marker = "due:" + QBDateOnly::formatDay(*day);
    return withMarker(line, "\\s*\\bdue:\\d{4}-\\d{2}-\\d{2}", false, marker);
}

std::string QBTaskLineEdit::withPriority(std::string_view line, int priority) {
    return withMarker(line, "\\s*\\bpriority:\\S+", false, QBTaskPriority::markerText(priority));
}

std::optional<std::string> QBTaskLineEdit::withText(std::string_view line, std::string_view text) {
    const std::string_view indent = indentation(line);
    if (line.size() - indent.size() < kPrefixLength) return std::nullopt;
    return std::string(line.substr(0, indent.size() + kPrefixLength)) + singleLine(text);
}

std::string_view QBTaskLineEdit::indentation(std::string_view line) {
    std::size_t n = 0;
    while (n < line.size() && (line[n] == ' ' || line[n] == '\t')) ++n;
    return line.substr(0, n);
}

bool QBTaskLineEdit::isCommentLine(std::string_view line) {
    const std::string_view rest = line.substr(indentation(line).size());
    return rest == ">" || rest.substr(0, 2) == "> ";
}

std::string QBTaskLineEdit::singleLine(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (const std::size_t n = QBLineBreaks::breakLength(text, i)) {
            out += ' ';
            i += n;
        } else {
            out += text[i++];
        }
    }
    return out;
}

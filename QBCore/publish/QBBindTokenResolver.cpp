#include "QBCore/publish/QBBindTokenResolver.hpp"

#include "QBCore/platform/QBDateFormat.hpp"
#include "QBCore/platform/QBUnicode.hpp"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/rbnf.h>
#include <unicode/timezone.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <array>
#include <memory>
#include <vector>

namespace QBBindTokenResolver {

namespace {

std::string utf8(const icu::UnicodeString& s) {
    std::string out;
    s.toUTF8String(out);
    return out;
}

std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> out;
    std::string current;
    for (char ch : text) {
        if (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r') {
            if (!current.empty()) out.push_back(std::move(current));
            current.clear();
        } else {
            current += ch;
        }
    }
    if (!current.empty()) out.push_back(std::move(current));
    return out;
}

std::string lowercase(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool isSuffix(std::string_view word) {
    static const std::array<std::string_view, 16> suffixes{"jr", "jr.", "sr", "sr.", "ii", "iii", "iv", "v",
                                                           "phd", "ph.d.", "md", "m.d.", "esq", "esq.", "jnr", "snr"};
    std::string w = lowercase(word);
    while (!w.empty() && w.back() == ',') w.pop_back();
    for (auto s : suffixes)
        if (w == s) return true;
    return false;
}

bool isParticle(std::string_view word) {
    static const std::array<std::string_view, 18> particles{"van", "von", "de", "da", "di", "du", "del", "della", "der",
                                                            "den", "la", "le", "ter", "ten", "bin", "ibn", "al", "dos"};
    for (auto p : particles)
        if (word == p) return true;  // only in lower case: "De Niro" starts with a given name
    return false;
}

// First letter of each space-separated word in upper case; the rest as written.
std::string capitalisedWords(std::string_view text) {
    icu::UnicodeString s = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    icu::UnicodeString out;
    bool atStart = true;
    for (int32_t i = 0; i < s.length();) {
        UChar32 c = s.char32At(i);
        i += U16_LENGTH(c);
        if (u_isWhitespace(c)) {
            atStart = true;
            out.append(c);
            continue;
        }
        out.append(atStart ? u_totitle(c) : c);
        atStart = false;
    }
    return utf8(out);
}

std::string fullDate(QBInstant date, const std::string& locale, const std::string& zoneID) {
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateInstance(icu::DateFormat::kFull, icu::Locale(locale.c_str())));
    if (!format) return QBDateFormat::format(date, "yyyy-MM-dd", zoneID);
    format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zoneID)));
    icu::UnicodeString out;
    format->format(static_cast<UDate>(date.time_since_epoch().count()), out);
    return utf8(out);
}

std::optional<std::string> numberForms(std::string_view form, std::optional<int> number, const QBBindTokenContext& context) {
    if (!number) return std::nullopt;
    if (form.empty()) return std::to_string(*number);
    if (form == "_roman_upper") return roman(*number, true);
    if (form == "_roman_lower") return roman(*number, false);
    if (form == "_word") return numberWords(*number, context.locale);
    return std::nullopt;
}

std::optional<std::string> nonEmpty(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    return text;
}

constexpr std::array<std::string_view, 18> kNames{
    "n",        "n_roman_upper", "n_roman_lower", "n_word",   "title",            "notetitle",
    "part_n",   "part_n_roman_upper", "part_n_roman_lower", "part_n_word", "tag_name", "tag_leaf",
    "tag_display_name", "author", "author_surname", "date", "date_iso", "wordcount"};

}  // namespace

std::string roman(int number, bool upper) {
    if (number <= 0 || number >= 4000) return std::to_string(number);
    static const std::array<std::pair<int, std::string_view>, 13> table{
        {{1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"}, {90, "XC"}, {50, "L"}, {40, "XL"}, {10, "X"}, {9, "IX"}, {5, "V"}, {4, "IV"}, {1, "I"}}};
    std::string out;
    for (const auto& [value, letters] : table)
        while (number >= value) {
            out += letters;
            number -= value;
        }
    return upper ? out : lowercase(out);
}

std::string numberWords(long long number, const std::string& locale) {
    UErrorCode status = U_ZERO_ERROR;
    icu::RuleBasedNumberFormat format(icu::URBNF_SPELLOUT, icu::Locale(locale.c_str()), status);
    if (U_FAILURE(status)) return std::to_string(number);
    icu::UnicodeString out;
    format.format(static_cast<int64_t>(number), out);
    return utf8(out);
}

std::string surname(std::string_view author) {
    const std::string trimmed = QBUnicode::trimmed(author);
    if (auto comma = trimmed.find(','); comma != std::string::npos) {
        std::string before = QBUnicode::trimmed(std::string_view(trimmed).substr(0, comma));
        std::string after = QBUnicode::trimmed(std::string_view(trimmed).substr(comma + 1));
        // "Martin Luther King, Jr." puts a suffix after the comma, not the given names.
        if (!before.empty() && !isSuffix(after)) return before;
        if (!before.empty()) return surname(before);
    }
    auto parts = words(trimmed);
    while (parts.size() > 1 && isSuffix(parts.back())) parts.pop_back();
    if (parts.empty()) return {};
    std::size_t start = parts.size() - 1;
    while (start > 1 && isParticle(parts[start - 1])) --start;
    std::string out;
    for (std::size_t i = start; i < parts.size(); ++i) out += (i > start ? " " : "") + parts[i];
    return out;
}

std::string tagLeaf(std::string_view tagName) {
    auto slash = tagName.rfind('/');
    return std::string(slash == std::string_view::npos ? tagName : tagName.substr(slash + 1));
}

std::string tagDisplayName(std::string_view tagName) {
    std::string leaf = tagLeaf(tagName);
    for (char& c : leaf)
        if (c == '-' || c == '_') c = ' ';
    return capitalisedWords(leaf);
}

bool isKnown(std::string_view name) {
    for (auto n : kNames)
        if (n == name) return true;
    return false;
}

std::optional<std::string> resolve(std::string_view name, const QBBindTokenContext& c) {
    if (name.starts_with("part_n")) return isKnown(name) ? numberForms(name.substr(6), c.partNumber, c) : std::nullopt;
    if (name == "n" || name == "n_roman_upper" || name == "n_roman_lower" || name == "n_word")
        return numberForms(name.substr(1), c.chapterNumber, c);
    if (name == "title") return nonEmpty(c.chapterTitle);
    if (name == "notetitle") return nonEmpty(c.noteTitle);
    if (name == "tag_name") return nonEmpty(c.tagName);
    if (name == "tag_leaf") return nonEmpty(tagLeaf(c.tagName));
    if (name == "tag_display_name") return nonEmpty(tagDisplayName(c.tagName));
    if (name == "author") return nonEmpty(QBUnicode::trimmed(c.author));
    if (name == "author_surname") return nonEmpty(surname(c.author));
    if (name == "date") return fullDate(c.date, c.locale, c.zoneID);
    if (name == "date_iso") return QBDateFormat::format(c.date, "yyyy-MM-dd", c.zoneID);
    if (name == "wordcount") return c.wordcount ? std::optional(std::to_string(*c.wordcount)) : std::nullopt;
    return std::nullopt;
}

std::string expand(std::string_view text, const QBBindTokenContext& context, Absent absent) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto open = text.find('{', i);
        if (open == std::string_view::npos) break;
        const auto close = text.find('}', open + 1);
        if (close == std::string_view::npos) break;
        const auto name = text.substr(open + 1, close - open - 1);
        // A "{" inside the name means the real token starts later ("{{n}").
        if (name.find('{') != std::string_view::npos) {
            out.append(text.substr(i, open + 1 - i));
            i = open + 1;
            continue;
        }
        out.append(text.substr(i, open - i));
        if (auto value = resolve(name, context)) out += *value;
        else if (!isKnown(name) || absent == Absent::keep) out.append(text.substr(open, close - open + 1));
        i = close + 1;
    }
    out.append(text.substr(i));
    return out;
}

}  // namespace QBBindTokenResolver

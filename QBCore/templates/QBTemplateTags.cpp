#include "QBCore/templates/QBTemplateTags.hpp"

#include "QBCore/notefile/QBTagExtractor.hpp"
#include "QBCore/notefile/QBTagNameRules.hpp"
#include "QBCore/platform/QBUnicode.hpp"
#include "QBCore/query/QBMultiSelectValue.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <set>

namespace {

bool isMark(char32_t c) { return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_M_MASK) != 0; }

}  // namespace

std::optional<std::string> QBTemplateTags::cleaned(std::string_view text) {
    std::string out;
    bool pendingDash = false;
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = QBUnicode::decode(text, pos);
        if (QBUnicode::isWhitespace(c) || QBUnicode::isNewline(c)) {
            pendingDash = !out.empty();
            continue;
        }
        const bool letter = QBUnicode::isLetter(c);
        // Nothing before the first letter: a tag starts with one.
        if (out.empty() && !letter) continue;
        if (!(letter || QBUnicode::isDigit(c) || isMark(c) || c == '-' || c == '/')) continue;
        if (c == '/') {
            pendingDash = false;
            if (out.back() != '/') out.push_back('/');
            continue;
        }
        if (pendingDash && c != '-' && out.back() != '/' && out.back() != '-') out.push_back('-');
        pendingDash = false;
        QBUnicode::appendUTF8(out, c);
    }
    while (!out.empty() && out.back() == '/') out.pop_back();
    if (QBTagNameRules::validate(out)) return std::nullopt;
    return out;
}

std::vector<std::string> QBTemplateTags::forNote(const QBTemplate& t, const std::map<std::string, std::string>& values) {
    std::vector<std::string> raw = t.tags;
    for (const auto& p : t.parameters) {
        if (!p.autoTagNote) continue;
        auto it = values.find(p.name);
        if (it == values.end() || it->second.empty()) continue;
        if (p.type == QBPropertyType::multiSelect) {
            for (auto& item : QBMultiSelectValue::parse(it->second)) raw.push_back(item);
        } else {
            raw.push_back(it->second);
        }
    }
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (const auto& text : raw)
        if (auto tag = cleaned(text); tag && seen.insert(QBUnicode::foldCase(*tag)).second) out.push_back(*tag);
    return out;
}

std::string QBTemplateTags::addedToBody(std::string_view body, const std::vector<std::string>& tags,
                                        std::shared_ptr<const QBProjectTermsSnapshot> terms) {
    QBTagExtractor::Options options;
    options.terms = std::move(terms);
    std::set<std::string> present;
    for (const auto& tag : QBTagExtractor::extract(body, options).tags) present.insert(QBUnicode::foldCase(tag));
    std::string line;
    for (const auto& tag : tags)
        if (present.insert(QBUnicode::foldCase(tag)).second) line += (line.empty() ? "#" : " #") + tag;
    std::string out(body);
    if (line.empty()) return out;
    // A line of its own after the text, with the text's last line ending kept as it was.
    if (out.find_first_not_of(" \t\r\n") == std::string::npos) return line + "\n";
    if (out.back() != '\n') out.push_back('\n');
    // Set apart by an empty line, unless the text already ends with one.
    if (!out.ends_with("\n\n")) out.push_back('\n');
    return out + line + "\n";
}

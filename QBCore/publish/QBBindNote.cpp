#include "QBCore/publish/QBBindNote.hpp"

#include "QBCore/platform/QBUnicode.hpp"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <array>
#include <map>

namespace {

constexpr std::array<std::pair<QBBindNoteRole, std::string_view>, 9> kRoles{{{QBBindNoteRole::chapter, "chapter"},
                                                                             {QBBindNoteRole::part, "part"},
                                                                             {QBBindNoteRole::scene, "scene"},
                                                                             {QBBindNoteRole::book, "book"},
                                                                             {QBBindNoteRole::titlePage, "title-page"},
                                                                             {QBBindNoteRole::frontMatter, "front-matter"},
                                                                             {QBBindNoteRole::endMatter, "end-matter"},
                                                                             {QBBindNoteRole::plain, "plain"},
                                                                             {QBBindNoteRole::skip, "skip"}}};

// Lower case without combining marks, so a keyword typed with its accents still matches.
std::string keywordKey(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    icu::UnicodeString s = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    s.toLower(icu::Locale::getRoot());
    if (U_SUCCESS(status)) s = nfd->normalize(s, status);
    icu::UnicodeString out;
    for (int32_t i = 0; i < s.length();) {
        UChar32 c = s.char32At(i);
        i += U16_LENGTH(c);
        if (u_charType(c) != U_NON_SPACING_MARK) out.append(c);
    }
    std::string utf8;
    out.toUTF8String(utf8);
    return utf8;
}

const std::map<QBBindNoteRole, std::vector<std::string>>& table() {
    static const std::map<QBBindNoteRole, std::vector<std::string>> t{
        {QBBindNoteRole::frontMatter, {"front", "vorspann", "avant", "inicio", "前", "앞", "voor"}},
        {QBBindNoteRole::part, {"part", "teil", "partie", "parte", "部", "부", "deel"}},
        {QBBindNoteRole::chapter, {"chapter", "kapitel", "chapitre", "capitulo", "章", "장", "hoofdstuk"}},
        {QBBindNoteRole::endMatter, {"back", "anhang", "annexe", "final", "後", "后", "뒤", "achter"}},
        {QBBindNoteRole::skip, {"skip", "uberspringen", "ignorer", "omitir", "除外", "跳过", "제외", "overslaan"}},
    };
    return t;
}

}  // namespace

std::string_view rawValue(QBBindNoteRole role) {
    for (const auto& [r, raw] : kRoles)
        if (r == role) return raw;
    return "plain";
}

std::optional<QBBindNoteRole> parseNoteRole(std::string_view raw) {
    const std::string key = QBUnicode::foldCase(QBUnicode::trimmed(raw));
    if (key == "chapters") return QBBindNoteRole::book;
    for (const auto& [r, value] : kRoles)
        if (value == key) return r;
    return std::nullopt;
}

namespace QBBindRoleKeywords {

const std::vector<std::string>& keywords(QBBindNoteRole role) {
    static const std::vector<std::string> none;
    auto it = table().find(role);
    return it == table().end() ? none : it->second;
}

std::optional<QBBindNoteRole> roleFor(std::string_view keyword) {
    const std::string key = keywordKey(QBUnicode::trimmed(keyword));
    for (const auto& [role, words] : table())
        for (const auto& word : words)
            if (word == key) return role;
    return std::nullopt;
}

std::optional<RoleHeading> roleHeading(std::string_view line) {
    const std::string trimmed = QBUnicode::trimmed(line);
    if (!trimmed.starts_with("# ")) return std::nullopt;
    const std::string text = QBUnicode::trimmed(std::string_view(trimmed).substr(2));
    const auto colon = text.find(':');
    if (colon == std::string::npos) return std::nullopt;
    auto role = roleFor(std::string_view(text).substr(0, colon));
    if (!role) return std::nullopt;
    return RoleHeading{*role, QBUnicode::trimmed(std::string_view(text).substr(colon + 1))};
}

}  // namespace QBBindRoleKeywords

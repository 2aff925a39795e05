#include "QBCore/index/lookup/QBTagLookup.hpp"

#include "QBCore/platform/QBUnicode.hpp"

#include <unicode/uchar.h>

#include <algorithm>

std::optional<QBTag> QBTagLookup::find(std::string_view text, QBIndexContext& context) {
    const std::string given(text);
    const bool ascii = std::all_of(given.begin(), given.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    std::set<std::string> forms{given};
    if (!ascii) forms.insert({QBUnicode::nfc(given), QBUnicode::nfd(given)});
    std::optional<QBTag> found;
    for (const auto& form : forms)
        for (auto& tag : context.tagsWithText(form))
            if (!found || tag.rowID > found->rowID) found = std::move(tag);
    return found;
}

std::optional<QBTag> QBTagLookup::Cache::find(std::string_view text, QBIndexContext& context) {
    if (auto it = tags_.find(text); it != tags_.end()) return it->second;
    auto found = QBTagLookup::find(text, context);
    if (found) tags_.insert_or_assign(std::string(text), *found);
    return found;
}

bool QBTagLookup::containsCombiningMarks(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto type = u_charType(static_cast<UChar32>(QBUnicode::decode(text, i)));
        if (type == U_NON_SPACING_MARK || type == U_COMBINING_SPACING_MARK || type == U_ENCLOSING_MARK) return true;
    }
    return false;
}

std::set<std::string> QBTagLookup::lowercased(const std::set<std::string>& tags) {
    std::set<std::string> out;
    for (const auto& tag : tags) out.insert(QBUnicode::toLower(tag));
    return out;
}

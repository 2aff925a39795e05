#include "QBCore/index/store/QBTitleKey.hpp"

#include "QBCore/platform/QBUnicode.hpp"


namespace {

bool isASCII(std::string_view text) {
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}


}  // namespace

std::string QBTitleKey::key(std::string_view title) {
    if (isASCII(title)) return QBUnicode::asciiLower(title);
    // Lower-casing can produce decomposed sequences ("İ" → "i̇"), so normalise on both sides.
    return QBUnicode::nfc(QBUnicode::toLower(QBUnicode::nfc(title)));
}

std::string QBTitleKey::keyWithoutExtension(std::string_view referenceKey) {
    constexpr std::string_view ext = ".md";
    if (referenceKey.size() <= ext.size() || !referenceKey.ends_with(ext)) return {};
    return std::string(referenceKey.substr(0, referenceKey.size() - ext.size()));
}

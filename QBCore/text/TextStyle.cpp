#include "QBCore/text/TextStyle.hpp"

#include "QBCore/text/QBAttributeKey.hpp"

std::string_view caseName(TextStyle style) {
    switch (style) {
        case TextStyle::bold: return "bold";
        case TextStyle::italic: return "italic";
        case TextStyle::strikethrough: return "strikethrough";
        case TextStyle::highlight: return "highlight";
        case TextStyle::inlineCode: return "inlineCode";
        case TextStyle::legacyHighlight: return "legacyHighlight";
    }
    return "bold";
}

std::optional<TextStyle> textStyleNamed(std::string_view name) {
    for (TextStyle s : kAllTextStyles)
        if (caseName(s) == name) return s;
    return std::nullopt;
}

std::u16string_view delimiter(TextStyle style) {
    switch (style) {
        case TextStyle::bold: return u"**";
        case TextStyle::italic: return u"*";
        case TextStyle::strikethrough: return u"~~";
        case TextStyle::highlight: return u"==";
        case TextStyle::inlineCode: return u"`";
        case TextStyle::legacyHighlight: return u"::";
    }
    return u"**";
}

std::string_view beginKey(TextStyle style) {
    switch (style) {
        case TextStyle::bold: return QBAttributeKey::beginBold;
        case TextStyle::italic: return QBAttributeKey::beginItalic;
        case TextStyle::strikethrough: return QBAttributeKey::beginStrikethrough;
        case TextStyle::highlight: return QBAttributeKey::beginHighlight;
        case TextStyle::inlineCode: return QBAttributeKey::inlineCode;
        case TextStyle::legacyHighlight: return QBAttributeKey::beginLegacyHighlight;
    }
    return QBAttributeKey::beginBold;
}

std::string_view endKey(TextStyle style) {
    switch (style) {
        case TextStyle::bold: return QBAttributeKey::endBold;
        case TextStyle::italic: return QBAttributeKey::endItalic;
        case TextStyle::strikethrough: return QBAttributeKey::endStrikethrough;
        case TextStyle::highlight: return QBAttributeKey::endHighlight;
        case TextStyle::inlineCode: return QBAttributeKey::inlineCode;
        case TextStyle::legacyHighlight: return QBAttributeKey::endLegacyHighlight;
    }
    return QBAttributeKey::endBold;
}

std::optional<TextStyle> styleForKey(std::string_view key) {
    for (TextStyle s : kAllTextStyles)
        if (beginKey(s) == key || endKey(s) == key) return s;
    return std::nullopt;
}

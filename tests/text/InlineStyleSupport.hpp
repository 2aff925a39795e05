#pragma once
// Texts with their selection written inline, for the style tables: "«" and "»" bound a selection,
// "‸" is a caret. A text without marks has the caret at its start.
#include "QBCore/platform/QBUnicode.hpp"
#include "QBCore/platform/QBTextRange.hpp"

#include <string>
#include <utility>

namespace InlineStyleSupport {

inline std::pair<std::u16string, QBTextRange> parseMarked(const std::string& marked) {
    std::u16string in = QBUnicode::toUTF16(marked), out;
    QBTextRange sel;
    std::size_t open = std::u16string::npos;
    for (char16_t c : in) {
        if (c == u'«') open = out.size();
        else if (c == u'»') sel = {open, out.size() - open};
        else if (c == u'‸') sel = {out.size(), 0};
        else out.push_back(c);
    }
    return {out, sel};
}

inline std::string marked(std::u16string_view text, QBTextRange sel) {
    std::u16string out(text.substr(0, sel.location));
    if (sel.length == 0) {
        out += u'‸';
    } else {
        out += u'«';
        out += text.substr(sel.location, sel.length);
        out += u'»';
    }
    out += text.substr(sel.end());
    return QBUnicode::toUTF8(out);
}

}  // namespace InlineStyleSupport

#include "QBCore/publish/QBHTMLEscape.hpp"

namespace {

void appendEntityEscaped(std::string& out, std::string_view value, bool quotes) {
    for (char c : value) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"':
                if (quotes) out += "&quot;";
                else out += c;
                break;
            case '\'':
                if (quotes) out += "&#39;";
                else out += c;
                break;
            default: out += c;
        }
    }
}

constexpr char kHex[] = "0123456789ABCDEF";

}  // namespace

std::string QBHTMLEscape::text(std::string_view value) {
    std::string out;
    out.reserve(value.size() + 8);
    appendEntityEscaped(out, value, true);
    return out;
}

std::string QBHTMLEscape::attribute(std::string_view value) {
    std::string out;
    out.reserve(value.size() + 8);
    appendEntityEscaped(out, value, true);
    return out;
}

std::string QBHTMLEscape::urlComponent(std::string_view value) {
    std::string out;
    out.reserve(value.size() * 3 / 2 + 4);
    for (char ch : value) {
        const auto c = static_cast<unsigned char>(ch);
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                                c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string QBHTMLEscape::cssString(std::string_view value) {
    std::string out;
    out.reserve(value.size() + 8);
    for (char ch : value) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F || c == '"' || c == '\'' || c == '\\' || c == '<' || c == '>' || c == '&') {
            // A hex escape ends at its first non-hex character; the space after it is eaten by the
            // CSS parser, so the next character can never extend the number.
            out += '\\';
            if (c >= 16) out += kHex[c >> 4];
            out += kHex[c & 15];
            out += ' ';
        } else {
            out += ch;
        }
    }
    return out;
}

std::string QBHTMLEscape::xml(std::string_view value) {
    std::string out;
    out.reserve(value.size() + 8);
    for (std::size_t i = 0; i < value.size(); ++i) {
        const auto c = static_cast<unsigned char>(value[i]);
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') continue;
        // U+FFFE and U+FFFF: EF BF BE / EF BF BF.
        if (c == 0xEF && i + 2 < value.size() && static_cast<unsigned char>(value[i + 1]) == 0xBF &&
            (static_cast<unsigned char>(value[i + 2]) == 0xBE || static_cast<unsigned char>(value[i + 2]) == 0xBF)) {
            i += 2;
            continue;
        }
        appendEntityEscaped(out, value.substr(i, 1), true);
    }
    return out;
}

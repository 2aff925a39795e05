#include "QBCore/publish/QBBindHTMLText.hpp"

namespace QBBindHTMLText {

namespace {
std::string htmlEscaped(std::string_view raw, bool doubleQuote, bool singleQuote) {
    std::string out;
    out.reserve(raw.size() + 16);
    for (char c : raw) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += doubleQuote ? "&quot;" : "\""; break;
            case '\'': out += singleQuote ? "&apos;" : "'"; break;
            default: out += c;
        }
    }
    return out;
}
}  // namespace

std::string text(std::string_view raw) { return htmlEscaped(raw, false, false); }
std::string attribute(std::string_view raw) { return htmlEscaped(raw, true, false); }
std::string xml(std::string_view raw) { return htmlEscaped(raw, true, true); }

}  // namespace QBBindHTMLText

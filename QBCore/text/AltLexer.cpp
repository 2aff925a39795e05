#include "QBCore/text/AltLexer.hpp"

std::vector<LToken> AltLexer::tokens() {
    std::vector<LToken> out;
    for (;;) {
        out.push_back(next());
        if (out.back().kind == LTokenKind::end) return out;
    }
}

std::vector<DelimiterKind> AltLexer::delimiterStack() const {
    std::vector<DelimiterKind> kinds;
    for (const LToken& t : engine_.openDelimiters()) {
        switch (t.kind) {
            case LTokenKind::leftBold: kinds.push_back(DelimiterKind::bold); break;
            case LTokenKind::leftEmphasis: kinds.push_back(DelimiterKind::emphasis); break;
            case LTokenKind::leftHighlight: kinds.push_back(DelimiterKind::highlight); break;
            case LTokenKind::legacyLeftHighlight: kinds.push_back(DelimiterKind::legacyHighlight); break;
            default: kinds.push_back(DelimiterKind::strikethrough); break;
        }
    }
    return kinds;
}

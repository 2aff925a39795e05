#include "QBCore/text/Lexer.hpp"

std::vector<LToken> Lexer::tokens() {
    std::vector<LToken> out;
    for (;;) {
        out.push_back(next());
        if (out.back().kind == LTokenKind::end) return out;
    }
}

std::vector<LToken> LexAll(std::string_view text, std::shared_ptr<const QBProjectTermsSnapshot> projectTerms,
                           LexPunctuation punctuationSet) {
    return Lexer(text, std::move(projectTerms), punctuationSet).tokens();
}

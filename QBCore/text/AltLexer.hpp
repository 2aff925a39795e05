#pragma once
// The second inline lexer, over an explicit `LexScanner`: the same line-start and inline rules as
// `Lexer`, always with every inline special (so emphasis is always tokenised), and its open
// delimiters exposed as a plain stack of `DelimiterKind`s, innermost last. The editor uses it to
// know which styles are open at a point of a line; with the standard punctuation set its token
// stream is identical to `Lexer`'s.
//
// The text must outlive the lexer.
#include "QBCore/text/LexEngine.hpp"

#include <memory>
#include <string_view>
#include <vector>

class AltLexer {
public:
    explicit AltLexer(std::string_view text, std::shared_ptr<const QBProjectTermsSnapshot> projectTerms = nullptr)
        : engine_(text, std::move(projectTerms), LexPunctuation::standard()) {}

    LToken next() { return engine_.next(); }
    std::vector<LToken> tokens();

    const LexScanner& scanner() const { return engine_.scanner(); }
    std::vector<DelimiterKind> delimiterStack() const;
    bool startLine() const { return engine_.startLine(); }
    bool tabScanned() const { return engine_.tabScanned(); }
    bool isIndented() const { return engine_.isIndented(); }
    bool currentLineIsTask() const { return engine_.currentLineIsTask(); }

private:
    LexEngine engine_;
};

#pragma once
// The inline lexer: turns a whole note text into `LToken`s, one per call of next(), until `end`.
// The editor's renderer styles text from them; extraction and the note loader find tags, wiki
// links, task markers and dates in them.
//
// `punctuationSet` chooses which inline specials interrupt plain text. Readers that need no
// emphasis (extraction, the note loader) use LexPunctuation::extraction(), the standard set minus
// "*". The project terms snapshot supplies the words that name a task's project marker.
//
// The text must outlive the lexer; the tokens own their payloads and outlive both.
#include "QBCore/text/LexEngine.hpp"

#include <memory>
#include <string_view>
#include <vector>

class Lexer {
public:
    explicit Lexer(std::string_view input, std::shared_ptr<const QBProjectTermsSnapshot> projectTerms = nullptr,
                   LexPunctuation punctuationSet = LexPunctuation::standard())
        : engine_(input, std::move(projectTerms), punctuationSet), punctuationSet_(punctuationSet) {}

    LToken next() { return engine_.next(); }
    // Every token to the end of the text, the final `end` included.
    std::vector<LToken> tokens();

    const std::vector<LToken>& leftDelimiters() const { return engine_.openDelimiters(); }
    const LexPunctuation& punctuationSet() const { return punctuationSet_; }
    std::size_t currentIndex() const { return engine_.scanner().index(); }
    bool endOfText() const { return engine_.endOfText(); }
    bool startLine() const { return engine_.startLine(); }
    bool currentLineIsTask() const { return engine_.currentLineIsTask(); }

private:
    LexEngine engine_;
    LexPunctuation punctuationSet_;
};

// Convenience for the common case: all tokens of `text`.
std::vector<LToken> LexAll(std::string_view text, std::shared_ptr<const QBProjectTermsSnapshot> projectTerms = nullptr,
                           LexPunctuation punctuationSet = LexPunctuation::standard());

#pragma once
// The tokens of a note body that count for the index: the inline lexer's tokens over the body
// with its hidden regions blanked (QBHiddenRegions), "*" read as plain text, and every token
// between a code fence and the fence that closes it left out. Extraction, the wiki-link scan and
// the tag rewriter all read a body through this one walk, so what one of them counts as a tag or
// a link is exactly what the others count.
//
// Fences pair in order (first with second, third with fourth, ...); an opening fence that is
// never closed hides nothing. Line ends inside a skipped block still advance the line index.
#include "QBCore/notefile/QBHiddenRegions.hpp"
#include "QBCore/projects/QBProjectTerms.hpp"
#include "QBCore/text/Lexer.hpp"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace QBIndexedTokens {

// Calls visit(const LToken&, std::size_t lineIndex) for each token that counts, in text order,
// `end` excluded. Token positions are byte offsets into `body`. `terms` null: the default words.
template <class Visit>
void forEach(std::string_view body, std::shared_ptr<const QBProjectTermsSnapshot> terms, Visit&& visit) {
    terms = QBProjectTermsSnapshot::orDefaults(std::move(terms));
    const std::optional<std::string> masked = QBHiddenRegions::masked(body);
    Lexer lexer(masked ? std::string_view(*masked) : body, std::move(terms), LexPunctuation::extraction());
    std::size_t line = 0;
    // Tokens after an opening fence are held until its closer turns up; only an opening fence
    // that is never closed sends them on after all.
    bool inFence = false;
    std::vector<LToken> held;
    for (LToken t = lexer.next(); t.kind != LTokenKind::end; t = lexer.next()) {
        if (!inFence) {
            if (t.kind == LTokenKind::codeBlockFence) {
                inFence = true;
                held.clear();
                held.push_back(std::move(t));
                continue;
            }
            visit(static_cast<const LToken&>(t), line);
            if (t.kind == LTokenKind::eol) ++line;
            continue;
        }
        if (t.kind == LTokenKind::codeBlockFence) {
            for (const LToken& h : held)
                if (h.kind == LTokenKind::eol) ++line;
            held.clear();
            inFence = false;
            continue;
        }
        held.push_back(std::move(t));
    }
    for (const LToken& h : held) {
        visit(h, line);
        if (h.kind == LTokenKind::eol) ++line;
    }
}

}  // namespace QBIndexedTokens

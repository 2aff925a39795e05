#pragma once
// Inline tokens of a note's text, as produced by `Lexer` and `AltLexer`.
//
// Positions: `location` and `length` are UTF-8 byte offsets into the text that was lexed, so
// extraction over files can slice the text directly. The editor counts UTF-16 code units; it
// converts with `LexUTF16Converter`, which walks from the last converted offset and so costs
// O(distance) per token over a stream (and nothing at all for ASCII-only text).
//
// Tokens own their payloads: they stay valid after the text and the lexer are gone.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

enum class LTokenKind : std::uint8_t {
    tabLevel,        // number: indentation level 0..22 (a token for every line, also level 0)
    string,          // text: a run of plain text, as written
    heading,         // number: level 1..6
    tag,             // text: the tag as written, with its leading "#"
    blockQuote,      // text: the quote markers as written, e.g. "> > "
    admonition,      // text: the label inside "[!…]"; value: the title after it (range: marker only)
    dateRef,         // text: the reference as written, with its leading "@"
    unordered,       // text: the marker character, "-" or "*"
    ordered,         // number: the list number
    codeBlockFence,  // text: the language after the backticks (trimmed; may be empty)
    inlineCode,      // text: what lies between the backtick runs
    bracket,         // text: what lies between "[" and "]"
    backLink,        // text: the wiki link's target, between "[[" and "]]"
    url,             // text: the link target between "(" and its matching ")"
    image,           // text: the target; value: the alternative text
    taskMeta,        // text: the key as written; value: the value
    footnoteRef,     // text: the label after "[^"
    htmlComment,     // text: the whole comment, "<!--" and "-->" included
    task,
    doneTask,
    inProgressTask,
    cancelledTask,
    leftEmphasis,
    rightEmphasis,
    leftBold,
    rightBold,
    leftHighlight,
    rightHighlight,
    legacyLeftHighlight,
    legacyRightHighlight,
    leftStrikethrough,
    rightStrikethrough,
    eol,  // covers the line terminator ("\r\n" is one terminator)
    end,
    ignore,
};

struct LToken {
    LTokenKind kind = LTokenKind::end;
    std::string text;
    std::string value;
    std::int64_t number = 0;
    std::size_t location = 0;  // UTF-8 bytes from the start of the lexed text
    std::size_t length = 0;    // UTF-8 bytes

    friend bool operator==(const LToken&, const LToken&) = default;
};

// The case name, e.g. "leftBold": used by the command line and in test failure messages.
std::string_view LTokenKindName(LTokenKind kind);
// "kind", "kind(text)", "kind(text, value)" or "kind(n)": a compact form for listings and tests.
std::string LTokenDescription(const LToken& token);

#pragma once
// The row tokens returned by ParagraphLexer: what one line's leading markers say it is.
#include <cstdint>

struct PToken {
    enum class Kind : std::uint8_t {
        tabLevel,  // payload: indentation level
        heading,   // payload: level 1..6
        ordered,   // payload: the list number
        task,
        doneTask,
        inProgressTask,
        cancelledTask,
        unordered,
        eol,
        end,
        ignore,
        blockQuote,
        codeBlockFence,
        tableRow,
        horizontalRule,
        footnoteDefinition,
        htmlCommentOpen,
        htmlCommentClose,
    };

    Kind kind = Kind::end;
    std::int64_t value = 0;  // only for tabLevel, heading and ordered

    static PToken make(Kind kind, std::int64_t value = 0) { return PToken{kind, value}; }
    friend bool operator==(const PToken&, const PToken&) = default;
};

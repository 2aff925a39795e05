#pragma once
// What a row is, as its markdown line syntax says, and the small enumerations around it.
#include <cstdint>
#include <string_view>

struct ParagraphType {
    enum class Kind : std::uint8_t {
        heading,  // payload: level 1..6
        ordered,  // payload: the list number
        unordered,
        blockQuote,
        task,
        doneTask,
        inProgressTask,
        cancelledTask,
        isEmpty,
        codeBlockFence,
        tableRow,
        horizontalRule,
        footnoteDefinition,
        htmlCommentOpen,
        htmlCommentClose,
        undefined,
    };

    Kind kind = Kind::undefined;
    std::int64_t payload = 0;  // heading level or list number; 0 for the other cases

    static ParagraphType heading(int level) { return {Kind::heading, level}; }
    static ParagraphType ordered(std::int64_t number) { return {Kind::ordered, number}; }

    bool is(Kind k) const { return kind == k; }
    bool isHeading() const { return kind == Kind::heading; }
    int headingLevel() const { return kind == Kind::heading ? static_cast<int>(payload) : 0; }
    bool isTaskLike() const {
        return kind == Kind::task || kind == Kind::doneTask || kind == Kind::inProgressTask ||
               kind == Kind::cancelledTask;
    }
    bool isList() const { return kind == Kind::ordered || kind == Kind::unordered || isTaskLike(); }

    friend bool operator==(const ParagraphType&, const ParagraphType&) = default;
};

std::string_view caseName(ParagraphType::Kind kind);

enum class TaskStatus : std::uint8_t { notStarted, inProgress, done, cancelled };
std::string_view caseName(TaskStatus status);

enum class TableRole : std::uint8_t { none, header, separator, data };
std::string_view caseName(TableRole role);

// Which paragraph list a diagnostic dump or lookup works on: the live rows, a debug copy, the rows
// removed by edits, or the rows of a folded section being unfolded.
enum class ParagraphArrayType : std::uint8_t { editor, debug, deleted, unfold };

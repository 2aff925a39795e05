#pragma once
// One line of a note's body as the editor sees it. The array of rows is owned by QBDocumentCore;
// a row's `id` never changes while the row exists, so folds and moves carry the same record.
#include "QBCore/platform/QBTextRange.hpp"
#include "QBCore/platform/QBUUID.hpp"
#include "QBCore/text/ParagraphType.hpp"
#include "QBCore/text/QBAttributedText.hpp"
#include "QBCore/text/QBTaskDetail.hpp"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct Paragraph {
    QBTextRange range;                  // the whole line, terminator included (UTF-16 units)
    std::size_t index = 0;              // not used by classification
    std::optional<std::string> tag;     // origin label: "Editor" for rows re-inserted by an unfold
    bool inCodeBlock = false;           // strictly between two paired fences
    bool isUnpairedFence = false;
    bool inTable = false;
    bool inComment = false;             // strictly between an HTML comment opener and its closer
    TableRole tableRole = TableRole::none;
    QBUUID tableID;
    int quoteLevel = 0;
    ParagraphType type;
    QBUUID id;
    int tabLevel = 0;                   // 0..22
    int childTasks = 0;
    int childTasksComplete = 0;
    int childTasksOverDue = 0;
    bool hasChildren = false;           // the row can fold
    bool childrenAreFolded = false;
    bool isLocked = false;
    // Shared and never changed in place: few rows carry one, and a row is copied often, so the
    // record is not inlined in every row.
    std::shared_ptr<const QBTaskDetail> taskDetail;
    std::optional<std::u16string> text;  // cached line text with its terminator
    std::optional<QBAttributedText> attrText;

    // A fresh row: undefined type, no flags, new ids.
    static Paragraph make(QBTextRange range);

    // Row identities are made by the thousand on every build; this draws them from a fast
    // generator seeded once from the system's random source instead of one system call each.
    static QBUUID freshID();

    TaskStatus taskStatus() const;  // meaningful only for task-like rows
};

// An edit as the rows saw it: the character range it touched and the rows it replaced.
struct ParagraphChange {
    QBTextRange changedRange;
    std::vector<Paragraph> oldParagraphs;
};

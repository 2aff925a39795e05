#pragma once
// What the index needs from a note body: its tags, tasks (status, dates, priority, project,
// contexts, detail), date references, wiki-link targets, local attachments and task counts.
// Everything is read from the inline lexer's tokens (QBIndexedTokens: hidden regions and fenced
// code left out, "*" plain), never by regular expressions over the raw text, so a "#" in a URL,
// inside inline code or inside a wiki link is never a tag.
//
// Pure apart from the optional attachment check, which asks the file system whether each
// attachment exists in the collection's ".attachments" folder; safe on any thread.
#include "QBCore/platform/QBClock.hpp"
#include "QBCore/projects/QBProjectTerms.hpp"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

struct QBTagExtractor {
    struct TaskInfo {
        std::string text;  // the task's words as gathered from its tokens, checkbox and markers left out
        bool isComplete = false;
        int statusRaw = 0;  // 0 open, 1 in progress, 2 done, 3 cancelled
        std::optional<QBInstant> dueDate;   // the start of the due day in the zone extracted in
        std::optional<QBInstant> doneDate;  // the start of the done day in that zone
        std::optional<std::chrono::local_days> dueDay;   // the due marker's calendar day
        std::optional<std::chrono::local_days> doneDay;  // the done marker's calendar day
        int priority = 0;
        std::optional<std::string> project;
        std::vector<std::string> contexts;  // lower-cased, no repeats, in order of appearance
        int paragraphIndex = 0;             // zero-based line of the task in the body
        std::optional<std::string> detail;  // the quoted lines under the task
        bool isOverdue = false;             // active, and the due moment has passed
        friend bool operator==(const TaskInfo&, const TaskInfo&) = default;
    };

    struct ExtractionResult {
        std::set<std::string> tags;  // without "#", letter case as written
        bool hasActiveTasks = false;
        int activeTaskCount = 0;
        int doneTaskCount = 0;  // done and cancelled
        int overdueTaskCount = 0;
        std::set<std::string> dateRefs;  // "yyyyMMdd"
        std::vector<TaskInfo> tasks;     // in line order
        std::vector<std::string> imageAttachments;  // relative to ".attachments"; repeats kept
        std::set<std::string> backlinks;            // wiki-link targets
        friend bool operator==(const ExtractionResult&, const ExtractionResult&) = default;
    };

    // One wiki link as the index stores it: the line it stands on and its reference.
    struct WikiLink {
        std::size_t lineIndex = 0;
        std::string lineText;   // the whole line, as in the body
        std::string reference;  // the text between "[[" and "]]", trimmed; never empty
        friend bool operator==(const WikiLink&, const WikiLink&) = default;
    };

    struct Options {
        // Attachments are kept only when they exist in `collectionFolder`/.attachments; without a
        // folder every local attachment name is kept.
        std::optional<std::filesystem::path> collectionFolder;
        QBInstant now = QBNow();
        std::string zoneID = QBClock::current()->timeZoneID();
        std::shared_ptr<const QBProjectTermsSnapshot> terms;  // the collection's words; null: the default ones
        // When set, also receives what wikiLinks() would give, from the same walk of the body.
        std::vector<WikiLink>* wikiLinks = nullptr;
    };

    static ExtractionResult extract(std::string_view body, const Options& options);
    static ExtractionResult extract(std::string_view body, const std::optional<std::filesystem::path>& collectionFolder = std::nullopt,
                                    QBInstant now = QBNow());

    // The wiki links of the body in line order, found by the same walk as extract(): a link
    // inside fenced code, inline code or a hidden region is none.
    static std::vector<WikiLink> wikiLinks(std::string_view body, std::shared_ptr<const QBProjectTermsSnapshot> terms = nullptr);

    // "pdf", "png", ... (lower case, no dot): the extensions that make a link an attachment.
    static bool isAttachmentExtension(std::string_view extension);
    // The attachment name an image or link target stands for, before the existence check:
    // nothing for web targets ("http://", "https://", any letter case) and for names that would
    // leave the attachments folder; else the target without a leading ".attachments/" and
    // without everything from the first "#".
    static std::optional<std::string> attachmentName(std::string_view target);
};

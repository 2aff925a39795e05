#pragma once
// The seam where a note's body becomes what the index keeps of it: tags, task lines, counts,
// attachments (extraction), and the note's outgoing wiki-link rows (link rows). The sync engine
// calls only this; the extraction and link resolution behind it can change without touching the
// engine.
#include "QBCore/index/QBIndexContext.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

struct QBNoteExtraction {
    struct Task {
        std::string text;
        bool isComplete = false;
        int statusRaw = 0;  // 0 open, 1 in progress, 2 done, 3 cancelled
        std::optional<QBInstant> dueDate;
        std::optional<QBInstant> doneDate;
        int priority = 0;
        std::optional<std::string> project;
        std::vector<std::string> contexts;
        int paragraphIndex = 0;
        std::optional<std::string> detail;
    };
    std::set<std::string> tags;
    bool hasActiveTasks = false;
    std::int64_t activeTaskCount = 0;
    std::int64_t doneTaskCount = 0;
    std::int64_t overdueTaskCount = 0;
    std::vector<Task> tasks;  // in line order
    std::vector<std::string> imageAttachments;
    std::set<std::string> backlinks;
};

namespace QBNoteIndexing {

QBNoteExtraction extract(std::string_view body, const std::filesystem::path& collectionRoot, QBInstant now);

// Resolves link titles to notes for one pass (a whole cold build, or one event); built lazily
// and never kept beyond its context's pass.
class LinkPass {
public:
    explicit LinkPass(QBIndexContext& context);
    ~LinkPass();
    LinkPass(const LinkPass&) = delete;
    LinkPass& operator=(const LinkPass&) = delete;
    // Titles changed (a row was enriched or renamed): the next lookup starts afresh.
    void invalidate();

    struct Outcome {
        bool changed = false;       // any row inserted, deleted or updated
        bool linksChanged = false;  // a link appeared, went or re-resolved (not only moved lines)
        std::set<QBUUID> targets;
    };
    // Makes the note's QBBackLink rows match the links of its body.
    Outcome apply(const QBNote& note, std::string_view body);

    class Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace QBNoteIndexing

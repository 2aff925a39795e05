#pragma once
// The seam where a note's body becomes what the index keeps of it: tags, task lines, counts,
// attachments (QBTagExtractor), and the note's outgoing wiki-link rows (QBLinkRows). The sync
// engine calls only this, so what stands behind it can change without touching the engine.
#include "QBCore/index/store/QBIndexContext.hpp"
#include "QBCore/index/indexing/QBLinkRows.hpp"
#include "QBCore/index/lookup/QBTitleIndex.hpp"
#include "QBCore/notefile/QBTagExtractor.hpp"
#include "QBCore/projects/QBProjectTerms.hpp"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

using QBNoteExtraction = QBTagExtractor::ExtractionResult;

namespace QBNoteIndexing {

// What a note's collection decides about indexing it: which attachments exist, and which words
// mark a project (task ids hash the line without them).
struct Collection {
    std::filesystem::path root;
    std::shared_ptr<const QBProjectTermsSnapshot> terms;  // null: the default words

    const std::vector<std::string>& projectKeywords() const;
};

// `links`, when given, receives the body's wiki links from the same walk.
QBNoteExtraction extract(std::string_view body, const Collection& collection, QBInstant now,
                         std::vector<QBTagExtractor::WikiLink>* links = nullptr);

// All a body gives the index before the store is touched: a build works it out on another
// thread, ahead of the one that writes.
struct Extracted {
    QBNoteExtraction extraction;
    std::vector<QBTagExtractor::WikiLink> links;
    std::optional<std::map<int, QBUUID>> taskIDs;  // per line index; QBNoteRowSync::prepare fills it
};
Extracted extractAll(std::string_view body, const Collection& collection, QBInstant now);

// Link rows for one pass: a whole build shares one title index; a single event resolves on its
// own (one query per reference, or a title index above 40 of them).
class LinkPass {
public:
    // `shared`: one title index for the whole pass.
    LinkPass(QBIndexContext& context, bool shared);
    LinkPass(const LinkPass&) = delete;
    LinkPass& operator=(const LinkPass&) = delete;

    struct Outcome {
        bool changed = false;       // any row inserted, deleted or updated
        bool linksChanged = false;  // a link appeared, went or re-resolved (not only moved lines)
        std::set<QBUUID> targets;
    };
    // Makes the note's QBBackLink rows match the links of its body; `terms` as in Collection.
    Outcome apply(const QBNote& note, std::string_view body, std::shared_ptr<const QBProjectTermsSnapshot> terms);
    // `previousText`: the note's text before this change when the stored row holds a new one.
    Outcome apply(const QBNote& note, std::vector<QBTagExtractor::WikiLink> links,
                  std::optional<std::string_view> previousText = std::nullopt);

    // A note appeared, went, was renamed or trashed: links elsewhere written with these titles
    // are resolved again, and their notes told ("com.quillbook.linkRowsChanged").
    void reresolve(const std::vector<std::string>& titles, const std::optional<QBUUID>& note);

private:
    QBIndexContext& context_;
    std::optional<QBTitleIndex> titles_;
};

}  // namespace QBNoteIndexing

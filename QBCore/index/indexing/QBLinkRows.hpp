#pragma once
// A note's wiki links as QBBackLink rows. Whoever indexes a note (a save, a sync event, a build)
// calls apply with the note's body; the rows then match the links of the body, each resolved to
// the one note its reference names, or unresolved.
//
// Links come from the same scan as the rest of extraction: a "[[...]]" inside a code fence or a
// hidden region is not a link.
//
// Rows are paired with found links by reference, in line order, so a link that only moved keeps
// its row and its id (open editors and panels hold link ids).
#include "QBCore/index/store/QBIndexContext.hpp"
#include "QBCore/index/lookup/QBTitleIndex.hpp"
#include "QBCore/notefile/QBTagExtractor.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

struct QBLinkRows {
    enum class Change {
        none,
        lines,  // only the text or index of existing links' lines changed
        links,  // a link was added or removed, or now resolves to another note (or none)
    };

    struct Outcome {
        Change change = Change::none;
        std::set<QBUUID> targets;  // notes whose incoming links changed: refresh their backlink lists

        friend bool operator==(const Outcome&, const Outcome&) = default;
    };

    // One link found in a note.
    struct Link {
        std::string reference;        // between the brackets, trimmed; the target's title
        std::string sourceParagraph;  // the whole line
        std::int64_t sourceParagraphIndex = 0;

        friend bool operator==(const Link&, const Link&) = default;
    };

    // The links of a body, in line order.
    static std::vector<Link> scan(std::string_view body);
    // The same, from links extraction already found.
    static std::vector<Link> from(std::vector<QBTagExtractor::WikiLink> found);

    // Replaces the note's rows (on the caller's context, inside one write) so that they match
    // `links`. `note` must be a stored row (its rowID) holding the text the links were found in.
    // `titleIndex`, when given, resolves every reference (a build shares one for the whole pass).
    // `previousText`: the note's text before this change, when the stored row already holds the
    // new one (the rows' lines are compared with what they were written against).
    static Outcome apply(const QBNote& note, const std::vector<Link>& links, QBIndexContext& context,
                         QBTitleIndex* titleIndex = nullptr, std::optional<std::string_view> previousText = std::nullopt);
    static Outcome apply(const QBNote& note, std::string_view body, QBIndexContext& context,
                         QBTitleIndex* titleIndex = nullptr);

    // A note appeared, was renamed, trashed, restored or removed: links written with any of
    // `titles` (and, when given, links that point at `note`) are resolved again. Call it after
    // the note's own row is written. Returns, per source note whose rows changed, what changed
    // (always `links`) — post each with postChanged.
    static std::map<QBUUID, Outcome> reresolve(QBIndexContext& context, const std::vector<std::string>& titles,
                                               std::optional<QBUUID> note = std::nullopt);

    // "com.quillbook.linkRowsChanged" for a source note, unless nothing changed.
    static void postChanged(const QBUUID& noteID, const Outcome& outcome);
    static nlohmann::json userInfo(const QBUUID& noteID, const Outcome& outcome);

    static constexpr const char* kChangedNotification = "com.quillbook.linkRowsChanged";
};

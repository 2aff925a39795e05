#pragma once
// What the reader of a note's HTML sees: how wiki links, tags, task lines, comments and
// attachment links are written. A plain value; every converter call takes its own copy's worth.
#include <functional>
#include <optional>
#include <string>

// What happens to task lines and task markers.
enum class TaskExportMode {
    keepAll,        // task lines and their markers stay
    stripMetadata,  // task markers are removed, the lines stay
    stripLines,     // task lines are left out
};

// How links to the collection's attachments are written.
enum class AttachmentHandling {
    chip,      // a card naming the file
    strip,     // the link goes, its text stays
    keepLinks, // an ordinary link
};

struct SharingOptions {
    bool stripTags = false;          // remove tags instead of marking them
    bool flattenBacklinks = false;   // wiki links as their plain title
    bool backlinkClickable = false;  // wiki links as "quillbook://open?title=…" links
    TaskExportMode taskMode = TaskExportMode::keepAll;
    bool stripComments = true;  // HTML comments removed before rendering
    AttachmentHandling attachmentHandling = AttachmentHandling::chip;
    bool attachmentsMayBeAnyType = false;  // attachment links may name any file, not only images
    // A wiki link's title → the href written for it; nothing leaves the link unresolved (a span
    // of class "backlink backlink-unresolved"). Takes precedence over backlinkClickable.
    std::function<std::optional<std::string>(const std::string& title)> backlinkResolver;
    // Output that leaves the program (shared, bound into a book) must not run code: event-handler
    // attributes (on…) and javascript:, vbscript: and non-image data: URLs are removed from every
    // element. Only a trusted in-app view may turn this off.
    bool stripActiveContent = true;
};

#pragma once
// One note's markdown → an HTML fragment (no document wrapper), for preview, sharing and binding.
//
// The program's own syntax is turned into markup before cmark-gfm renders the rest: front matter
// goes, outline tabs become the indentation CommonMark expects, blocks typed without blank lines
// are kept apart, document-level tags (<script>, <style>, <html>, …) are shown as text, and wiki
// links, tags, date references, task markers and highlights are decorated — never inside fenced
// or inline code, raw HTML tags, link targets or URLs. After rendering, task checkboxes are bound
// to their task identities, images get their size and lone images become figures.
//
// Raw HTML in a note passes through (cmark-gfm's "unsafe" rendering): the fragment is meant for
// our own preview and books. With SharingOptions::stripActiveContent (the default) event handlers
// and script URLs are removed, but other markup the author wrote is kept as written.
//
// Pure and thread-safe; never throws. A renderer failure gives one of the three error paragraphs.
#include "QBCore/projects/QBProjectTerms.hpp"
#include "QBCore/publish/QBSharingOptions.hpp"

#include <memory>

#include <string>
#include <string_view>
#include <vector>

struct QBMarkdownToHTML {
    struct Options {
        // The identities of the note's task lines, in line order: one per line that the note
        // file counts as a task line (QBTaskHash::isTaskLine, fenced code included), as the front
        // matter's task entries list them. The n-th task line's checkbox carries the n-th id in
        // "data-task-id". Empty: checkboxes are left unbound. Ids that are not hex digits and
        // hyphens are skipped (their line stays unbound).
        std::vector<std::string> taskIDs;
        bool interactiveCheckboxes = false;  // bound checkboxes lose "disabled"
        bool hardBreaks = false;             // a single line break is a <br>
        // Prefixed to every id the fragment defines (footnotes and their references), so that the
        // fragments of several notes can stand in one document without their ids meeting.
        std::string idPrefix;
        // False: images from the web are replaced by a "Web image not loaded" placeholder.
        bool loadWebImages = true;
        // The collection's words for "project" (a task marker like due:); null: the default words.
        std::shared_ptr<const QBProjectTermsSnapshot> terms;
    };

    static constexpr std::string_view kParserError = "<p>Error: could not create cmark parser</p>";
    static constexpr std::string_view kFinishError = "<p>Error: cmark parser finish failed</p>";
    static constexpr std::string_view kRenderError = "<p>Error: cmark render failed</p>";

    // `markdown` is a note file's text (front matter is removed with the note file reader) or a
    // body. The fragment is UTF-8.
    static std::string convert(std::string_view markdown, const SharingOptions& sharing, const Options& options);
    static std::string convert(std::string_view markdown, const SharingOptions& sharing) {
        return convert(markdown, sharing, Options{});
    }
};

// The name binding and the command call it by.
using QBMarkdownHTML = QBMarkdownToHTML;

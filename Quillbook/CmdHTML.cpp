// quillbook html NOTE: a note as an HTML fragment (or, with --page, a whole page), as the preview
// and binding render it. NOTE is a note file, or a note's title or id in the collection.
//
// Task checkboxes carry the ids the note's front matter gives its task lines, so a page built
// with --interactive can tell which task a click meant.
#include "Quillbook/QBCollectionFolder.hpp"
#include "Quillbook/QBCommand.hpp"
#include "Quillbook/QBIndexSession.hpp"

#include "QBCore/index/lookup/QBIndexListing.hpp"
#include "QBCore/notefile/QBDocumentFile.hpp"
#include "QBCore/notefile/QBFrontMatter.hpp"
#include "QBCore/notefile/QBSyncError.hpp"
#include "QBCore/notefile/QBTaskEntries.hpp"
#include "QBCore/publish/QBMarkdownHTML.hpp"
#include "QBCore/publish/QBMarkdownHTMLPage.hpp"

#include <iostream>
#include <set>

namespace QBCmdHTML {

namespace {

namespace fs = std::filesystem;
using OptionalPath = std::optional<fs::path>;

struct Request {
    std::string note;
    bool interactive = false;
    bool hardBreaks = false;
    bool stripTags = false;
    bool page = false;
    bool keepComments = false;
    bool noWebImages = false;
    std::string tasks = "keep";
    std::string links = "open";
    std::string attachments = "chip";
};

fs::path findNote(const OptionalPath& path, const std::string& note) {
    std::error_code ec;
    if (fs::is_regular_file(note, ec)) return fs::absolute(note);
    if (fs::exists(note, ec)) throw QBCommandError("'" + note + "' is not a note file.");
    QBIndexSession session(path);
    session.refresh();
    QBNote found;
    try {
        found = QBIndexListing::findNote(session.context(), note);
    } catch (const std::exception& e) {
        throw QBCommandError(e.what());
    }
    if (!found.fileURL) throw QBCommandError("The note '" + found.title + "' has no file.");
    return *found.fileURL;
}

// The ids the front matter holds for the body's task lines, in line order; a task line the
// front matter does not know yet gets none (a fresh id would name no task anywhere).
std::vector<std::string> taskIDs(const std::string& text, const std::vector<std::string>& projectKeywords) {
    QBFrontMatter::Parsed parsed;
    try {
        parsed = QBFrontMatter::parse(text);
    } catch (const QBSyncError&) {
        return {};
    }
    std::set<std::string> known;
    for (const TaskEntry& entry : parsed.frontMatter.taskEntries) known.insert(entry.id.string());
    std::vector<std::string> ids;
    for (const TaskEntry& entry : QBTaskEntries::entriesForBody(parsed.body, parsed.frontMatter.taskEntries, projectKeywords))
        ids.push_back(known.count(entry.id.string()) ? entry.id.string() : std::string());
    return ids;
}

void run(const OptionalPath& path, const Request& r) {
    const fs::path file = findNote(path, r.note);
    const std::string text = QBCLI::readTextFile(file);
    const auto terms = projectTermsOf(file);

    SharingOptions sharing;
    sharing.stripTags = r.stripTags;
    sharing.flattenBacklinks = r.links == "plain";
    sharing.backlinkClickable = r.links == "open";
    sharing.taskMode = r.tasks == "strip-lines"      ? TaskExportMode::stripLines
                       : r.tasks == "strip-metadata" ? TaskExportMode::stripMetadata
                                                     : TaskExportMode::keepAll;
    sharing.stripComments = !r.keepComments;
    sharing.attachmentHandling = r.attachments == "strip" ? AttachmentHandling::strip
                                 : r.attachments == "keep" ? AttachmentHandling::keepLinks
                                                           : AttachmentHandling::chip;

    QBMarkdownHTML::Options options;
    options.taskIDs = taskIDs(text, terms->metadataKeywords);
    options.interactiveCheckboxes = r.interactive;
    options.hardBreaks = r.hardBreaks;
    options.loadWebImages = !r.noWebImages;
    options.terms = terms;

    const std::string fragment = QBMarkdownHTML::convert(text, sharing, options);
    if (r.page) std::cout << QBMarkdownHTMLPage::page(fragment, QBDocumentFile::titleForFile(file));
    else std::cout << fragment;
}

QBCommandRegistration registration(240, [](CLI::App& app) {
    auto* c = app.add_subcommand("html", "Print a note as HTML (a fragment, or a whole page with --page)");
    c->footer(
        "The HTML is made for Quillbook's own preview and books. Raw HTML written in the note is kept: "
        "scripts, event handlers (on...) and javascript: links are removed, and <script>, <style>, "
        "<iframe> and other document tags are shown as text, but any other markup passes as the "
        "author wrote it. Read it through before you publish it on a web site.");
    auto path = std::make_shared<OptionalPath>();
    auto r = std::make_shared<Request>();
    QBCLI::addPathOption(c, path);
    c->add_option("NOTE", r->note, "A note file, or a note's title or id in the collection")->required();
    c->add_flag("--interactive", r->interactive, "Task checkboxes can be clicked (each carries its task's data-task-id)");
    c->add_flag("--hard-breaks", r->hardBreaks, "Every line break in a paragraph is a <br>");
    c->add_flag("--strip-tags", r->stripTags, "Leave tags out instead of marking them");
    c->add_option("--tasks", r->tasks, "Task lines: keep, strip-metadata (drop due:, priority:, ...) or strip-lines")
        ->check(CLI::IsMember({"keep", "strip-metadata", "strip-lines"}))
        ->capture_default_str();
    c->add_option("--links", r->links, "Wiki links: open (quillbook:// links), span (marked text) or plain")
        ->check(CLI::IsMember({"open", "span", "plain"}))
        ->capture_default_str();
    c->add_option("--attachments", r->attachments, "Links to attachments: chip (a card), strip (text only) or keep")
        ->check(CLI::IsMember({"chip", "strip", "keep"}))
        ->capture_default_str();
    c->add_flag("--keep-comments", r->keepComments, "Keep HTML comments");
    c->add_flag("--no-web-images", r->noWebImages, "Show a placeholder instead of loading images from the web");
    c->add_flag("--page", r->page, "A whole HTML5 page with a style sheet, titled by the note");
    c->callback([=] { run(*path, *r); });
});

}  // namespace

}  // namespace QBCmdHTML

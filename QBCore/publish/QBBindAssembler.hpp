#pragma once
// Bind assembly: the chosen notes and a spec become one HTML manuscript with its style sheet.
//
// Notes are bound in the order given. A part note opens a part (its heading, then its text), a
// chapter note a chapter; a scene joins the chapter before it, after a scene break when text
// precedes it there; plain notes join the flow without a heading; front- and end-matter notes
// gather before the main text and after it; a title-page note replaces the generated title page;
// a book note is split at its role headings ("# Chapter: The Start") and each section bound by
// its role. Skipped notes and sections are left out. Parts and chapters are numbered in order,
// chapters across parts.
//
// Each note is filtered and converted on its own, with its own id prefix ("n3-"), so its
// footnotes never collide with another's and an unclosed construct stays inside it. A note's
// headings move one level down under the structural headings, and a first heading that repeats
// the note's title is dropped (the structural heading says it already).
//
// Every text that comes from a note title, a token or the spec is escaped for where it lands.
#include "QBCore/publish/QBBindDefaultConverter.hpp"
#include "QBCore/publish/QBBindNote.hpp"
#include "QBCore/publish/QBBindSpec.hpp"
#include "QBCore/publish/QBBindTokenResolver.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct QBBindTOCEntry {
    enum class Kind { part, chapter };
    Kind kind = Kind::chapter;
    std::string title;  // the heading's lines joined with ": "
    std::string id;
};

struct QBBindAssembly {
    std::string html;   // the whole document, style sheet inlined
    std::string body;   // what stands between <body> and </body>
    std::string css;
    std::string title;  // the book's title: the title page's, else the tag's display name, else "Untitled"
    std::string author;
    long long wordCount = 0;  // of the bound text, after filtering
    std::vector<QBBindTOCEntry> toc;
};

struct QBBindAssembler {
    struct BookBodySection {
        QBBindNoteRole role = QBBindNoteRole::plain;
        std::string title;
        std::string body;
    };
    // A book note's sections, split at role headings outside fenced code. Text before the first
    // role heading is a plain section without a title (none when it is blank).
    static std::vector<BookBodySection> splitBook(std::string_view body);

    // Notes the spec names for pages of their own, found by the caller.
    struct NamedNotes {
        std::optional<QBBindNoteInput> copyright, dedication, epigraph, aboutAuthor;
    };
    struct Options {
        QBBindTokenContext context;  // the book's: tag, author, date, locale (chapter fields are set per heading)
        QBBindConverter converter = QBBindDefaultConverter::make();
        NamedNotes named;
        std::string language = "en";
        std::function<void(std::size_t done, std::size_t total)> progress;
    };
    static QBBindAssembly assemble(const std::vector<QBBindNoteInput>& notes, const QBBindSpec& spec, const Options& options);

    // Markdown passes, public for the tests.
    // Each line outside fences, lists, tables and quotes becomes a paragraph of its own.
    static std::string paragraphPerLine(std::string_view markdown);
    // ATX headings one level deeper (level six stays); a first heading equal to `title` goes.
    static std::string demoteHeadings(std::string_view markdown, std::string_view title);
    // A note title as a heading shows it: the number of up to three digits that orders notes in
    // a folder ("03 ", "12 - ", "4. ", "07_") is dropped, unless nothing would be left.
    static std::string displayTitle(std::string_view noteTitle);
};

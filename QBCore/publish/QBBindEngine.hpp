#pragma once
// Binding from note files to a book: the notes are read (role from their "manuscript-role"
// property, tags from their text), the spec's tag rules applied, the manuscript assembled and
// handed to the format's builder (EPUB, or one HTML file). Note files are only read.
//
// Tag rules: a note carrying `filters.skipNotesTagged` is left out; one carrying
// `frontMatter.includeNotesWithTag` goes to the front matter, `backMatter.includeNotesWithTag`
// to the back; a tag counts with the tags below it ("novel" covers "novel/draft"), letter case
// ignored. The notes the spec names for the copyright, dedication, epigraph and about-the-author
// pages are taken out of the chosen notes when there (by title, letter case ignored), else
// looked up with `findNote`; one that is nowhere is skipped with a log line.
#include "QBCore/publish/QBBindAssembler.hpp"
#include "QBCore/publish/QBBindEPUBBuilder.hpp"
#include "QBCore/publish/QBBindSpec.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// A binding that cannot start: a format this build has no builder for, a note that cannot be
// read (the message names it).
struct QBBindEngineError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct QBBindEngine {
    struct Request {
        std::filesystem::path collectionRoot;
        std::vector<std::filesystem::path> notes;  // in binding order
        QBBindSpec spec;
        QBBindOutputFormat format = QBBindOutputFormat::epub;  // epub or htmlBundle
        std::string tagName;                                   // the tag that chose the notes, if one did
        std::string author;
        std::string locale = "en_US";
        std::string language = "en";
        QBBindConverter converter = QBBindDefaultConverter::make();
        std::function<std::optional<std::filesystem::path>(const std::string& title)> findNote;
        std::function<void(std::size_t done, std::size_t total)> progress;
    };
    struct Result {
        std::string bytes;     // the .epub archive or the HTML document
        std::string fileName;  // from the spec's pattern, safe as one file name
        QBBindAssembly assembly;
        std::optional<QBBindEPUBBuilder::Book> epub;
    };

    // Throws QBBindEngineError, QBBindEPUBError.
    static Result bind(const Request& request);
    // One note file as binding sees it. Throws QBBindEngineError naming the file.
    static QBBindNoteInput read(const std::filesystem::path& file, std::vector<std::string>* tags = nullptr);

    // The pattern expanded ("{ext}" included) into one safe file name: "/", "\" and control
    // characters become "-", no leading or trailing dots or spaces, at most 240 bytes; nothing
    // left gives "Untitled.<ext>".
    static std::string fileName(std::string_view pattern, const QBBindTokenContext& context, std::string_view ext);
    static std::string_view extension(QBBindOutputFormat format);
};

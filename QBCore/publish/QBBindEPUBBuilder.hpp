#pragma once
// A bound manuscript's HTML packaged as an EPUB 3 book: one XHTML content document, the
// navigation document, the style sheet and the images the text shows, in the container layout
// the format requires ("mimetype" first, stored, without an extra field).
//
// Images: data URLs (";base64") and files inside the collection's ".attachments" folder are
// packaged when they are of a core EPUB image type (PNG, JPEG, GIF, SVG); the same image is
// packaged once. A local src is percent-decoded and cut at "#" or "?"; absolute paths, ".."
// and anything whose real path (links followed) leaves ".attachments" are refused. A refused
// or unreadable image is dropped with its alt text kept in its place, and logged. Web images
// would make the book fetch from the network, which readers refuse: they become a link to the
// image, reading as its alt text. Links that lead nowhere inside the book (other notes,
// unknown schemes) keep their text and lose their target.
//
// Pure apart from reading attachments; "now" (dcterms:modified, entry dates) is the
// injectable clock's.
#include "QBCore/publish/QBBindSpec.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct QBBindEPUBError : std::runtime_error {
    enum class Kind { missingHTMLBody, xhtmlConversionFailed, zipCreationFailed };
    static QBBindEPUBError missingHTMLBody();
    static QBBindEPUBError xhtmlConversionFailed(const std::string& detail);
    static QBBindEPUBError zipCreationFailed(const std::string& detail);
    Kind kind;
    std::string detail;

private:
    QBBindEPUBError(Kind kind, std::string detail, const std::string& message);
};

struct QBBindEPUBBuilder {
    struct BundledImage {
        std::string archivePath;  // "images/img1.png", relative to OEBPS
        std::string manifestID;   // "img1"
        std::string mediaType;
        std::string data;
    };
    enum class StructuralH1Kind { chapter, part };
    struct StructuralTOCEntry {
        StructuralH1Kind kind = StructuralH1Kind::chapter;
        std::string title;
        std::string id;
    };
    // An opening tag of a structural heading in the engine HTML.
    struct StructuralH1Opening {
        StructuralH1Kind kind = StructuralH1Kind::chapter;
        std::pair<std::size_t, std::size_t> range;  // byte offset and length of the tag
        std::optional<std::string> existingID;
    };

    struct Input {
        std::string html;  // the engine's whole document
        QBBindSpec spec;
        std::string title;
        std::string author;
        std::filesystem::path collectionRoot;  // for ".attachments"; empty: no attachments
        std::string css;                        // empty: generated from the spec, for reflowable text
        std::string language = "en";
    };
    struct Book {
        std::string archive;  // the .epub bytes
        std::string identifier;
        std::vector<StructuralTOCEntry> toc;
        std::vector<BundledImage> images;
    };
    // Throws QBBindEPUBError.
    static Book build(const Input& input);
    // build(), then the archive written atomically to `destination`. Throws QBBindEPUBError or
    // QBFileError.
    static Book write(const Input& input, const std::filesystem::path& destination);

    // "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" from two FNV-1a 64 hashes of the seed.
    static std::string bookIdentifier(std::string_view seed);
    // The seed for a book: "quillbook-bind:" and the title.
    static std::string identifierSeed(std::string_view title);
    static std::optional<std::string> mediaType(std::string_view extension);
    static std::optional<std::string> extension(std::string_view mediaType);
    static bool isCoreImageType(std::string_view mediaType);
    static std::vector<StructuralH1Opening> structuralOpenings(std::string_view html);
    // What stands between the body tags. Throws missingHTMLBody.
    static std::string bodyOf(std::string_view html);
};

#pragma once
// HTML fragments of a bound book made into XHTML that an XML parser accepts, and made safe.
//
// The fragment is parsed the way a browser's lenient parser reads HTML (libxml2's HTML parser:
// unclosed elements closed, entities resolved, attribute values without quotes read) and the tree
// is written back as XHTML: lower-case names, every attribute value double-quoted and escaped,
// void elements closed with "/>", comments and scripts gone. What is unsafe in a book that
// others open goes too: "on…" event attributes, "javascript:" and "vbscript:" URLs anywhere, and
// "data:" URLs except images in an img's src. The written text is then read back by the XML
// parser; a fragment that still does not read throws QBBindXHTMLError with the parser's detail.
//
// Optionally the top-level structural headings (h1 of class "bind-chapter" or "bind-part") open
// a section each (class "bind-chapter-section" or "bind-part-section", so a style for the
// heading's class never applies to the whole chapter), and every heading receives an id and an
// entry for a table of contents, its text with line breaks as spaces.
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct QBBindXHTMLError : std::runtime_error {
    explicit QBBindXHTMLError(const std::string& detail) : std::runtime_error(detail) {}
};

namespace QBBindXHTML {

enum class StructuralKind { chapter, part };

struct Heading {
    StructuralKind kind = StructuralKind::chapter;
    std::string title;
    std::string id;
};

// What becomes of one image.
struct ImageDecision {
    enum class Kind { keep, text, link };
    Kind kind = Kind::keep;
    std::string src;  // keep: the new src; link: the link's target
    std::string text; // text and link: what the reader sees instead of the image
};

struct Options {
    bool wrapStructuralSections = false;
    // Each img's src and alt; none leaves the image as it is.
    std::function<std::optional<ImageDecision>(const std::string& src, const std::string& alt)> image;
    // Whether an a element keeps its href (the text stays either way); none keeps every safe one.
    // "#" links to ids the fragment does not define are dropped either way when this is set.
    std::function<bool(const std::string& href)> keepHref;
};

struct Result {
    std::string xhtml;             // the fragment, ready to stand inside a body element
    std::vector<Heading> headings; // structural headings in order (with wrapStructuralSections)
};

// Throws QBBindXHTMLError.
Result convert(std::string_view html, const Options& options = {});

// Throws QBBindXHTMLError naming the line and the parser's complaint when `xml` is not
// well-formed XML.
void requireWellFormed(std::string_view xml);

// Whether an attribute may stay in bound output.
bool isSafeAttribute(std::string_view element, std::string_view name, std::string_view value);

}  // namespace QBBindXHTML

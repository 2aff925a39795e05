#pragma once
// A book's settings (QBBindSpec): everything about a bound manuscript's look and selection that the notes
// themselves do not say. Plain values; the JSON form is the stored form (keys equal field names,
// `specDescription` is "description"), enumerations by their fixed raw values.
//
// Reading is lenient key by key: a missing key takes the field's default, an unknown key is
// ignored, but a key of the wrong type or an unknown enumeration value refuses the document
// (QBBindSpecDecodeError naming the key path), and a newer schema version refuses it with
// QBBindSpecError. Writing emits every field, optional ones only when present.
#include "QBCore/platform/QBClock.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

enum class QBBindPageSize { letter, legal, a4, a5, b5, tradePaperback6x9, massMarket425x7, custom };
enum class QBBindOrientation { portrait, landscape };
enum class QBBindLineSpacing { single, oneAndAHalf, double_ };
enum class QBBindHeadingTreatment { chapter, part, section, subsection, plain };
enum class QBBindHeadingNumbering { none, arabic, romanUpper, romanLower, word };
enum class QBBindAlignment { left, center, right, justify };
enum class QBBindFontWeight { regular, bold };
enum class QBBindSceneBreakRendering { centeredText, horizontalRule, blankLine };
enum class QBBindStripTasks { keep, metadata, lines };
enum class QBBindPageNumberStyle { arabic, romanLower, romanUpper };
enum class QBBindOutputFormat { pdf, docx, epub, rtf, htmlBundle, markdownBundle, textBundle };
enum class QBBindHeaderFooterStyle { publishedBook, agentSubmission, none };
enum class QBBindFootnotePlacement { perPage, endOfBook, endOfChapter };
enum class QBBindParagraphStyle { quillbookNative, commonmark };

// Raw values and editor labels. rawValue never fails; the parsers return none for a text that is
// not one of the raw values (letter case counts).
std::string_view rawValue(QBBindPageSize);
std::string_view rawValue(QBBindOrientation);
std::string_view rawValue(QBBindLineSpacing);
std::string_view rawValue(QBBindHeadingTreatment);
std::string_view rawValue(QBBindHeadingNumbering);
std::string_view rawValue(QBBindAlignment);
std::string_view rawValue(QBBindFontWeight);
std::string_view rawValue(QBBindSceneBreakRendering);
std::string_view rawValue(QBBindStripTasks);
std::string_view rawValue(QBBindPageNumberStyle);
std::string_view rawValue(QBBindOutputFormat);
std::string_view rawValue(QBBindHeaderFooterStyle);
std::string_view rawValue(QBBindFootnotePlacement);
std::string_view rawValue(QBBindParagraphStyle);
std::string_view label(QBBindHeaderFooterStyle);
std::string_view label(QBBindFootnotePlacement);
std::string_view label(QBBindParagraphStyle);

template <typename E> std::optional<E> parseRawValue(std::string_view raw);

// Width and height in inches, portrait; `custom` has none (the page's own widthIn/heightIn apply).
struct QBBindPageDimensions {
    double widthIn = 8.5;
    double heightIn = 11;
};
std::optional<QBBindPageDimensions> dimensions(QBBindPageSize size);

struct QBBindMargins {
    double topIn = 1.0, bottomIn = 1.0, leftIn = 1.0, rightIn = 1.0;
    friend bool operator==(const QBBindMargins&, const QBBindMargins&) = default;
};

struct QBBindPage {
    QBBindPageSize size = QBBindPageSize::letter;
    double widthIn = 8.5;
    double heightIn = 11;
    QBBindOrientation orientation = QBBindOrientation::portrait;
    QBBindMargins marginIn;
    // The page's width and height in inches after size, custom dimensions and orientation.
    QBBindPageDimensions effectiveDimensions() const;
    friend bool operator==(const QBBindPage&, const QBBindPage&) = default;
};

struct QBBindTypography {
    std::string bodyFont = "Georgia";
    double bodySizePt = 12;
    std::string headingFont = "Georgia";
    std::string codeFont = "Menlo";
    double codeSizePt = 10;
    QBBindLineSpacing lineSpacing = QBBindLineSpacing::single;
    double firstLineIndentIn = 0.5;
    double paragraphSpacingPt = 0;
    bool justifyBody = false;
    friend bool operator==(const QBBindTypography&, const QBBindTypography&) = default;
};

struct QBBindHeading {
    QBBindHeadingTreatment treatment = QBBindHeadingTreatment::section;
    bool pageBreakBefore = false;
    QBBindHeadingNumbering numbering = QBBindHeadingNumbering::none;
    std::string prefix;
    std::string suffix;
    QBBindAlignment alignment = QBBindAlignment::left;
    double sizePt = 14;
    QBBindFontWeight weight = QBBindFontWeight::bold;
    double spacingBeforePt = 12;
    double spacingAfterPt = 6;
    bool includeInToc = false;
    friend bool operator==(const QBBindHeading&, const QBBindHeading&) = default;
};

struct QBBindHeadings {
    QBBindHeading part = defaultPart();
    QBBindHeading h1 = defaultChapter();
    QBBindHeading h2 = defaultH2();
    QBBindHeading h3 = defaultH3();
    static QBBindHeading defaultPart();
    static QBBindHeading defaultChapter();
    static QBBindHeading defaultH2();
    static QBBindHeading defaultH3();
    friend bool operator==(const QBBindHeadings&, const QBBindHeadings&) = default;
};

struct QBBindSceneBreak {
    QBBindSceneBreakRendering rendering = QBBindSceneBreakRendering::centeredText;
    std::string text = "* * *";
    QBBindAlignment alignment = QBBindAlignment::center;
    double spacingBeforePt = 12;
    double spacingAfterPt = 12;
    friend bool operator==(const QBBindSceneBreak&, const QBBindSceneBreak&) = default;
};

struct QBBindTitlePage {
    bool include = true;
    std::string title = "{tag_display_name}";
    std::string subtitle;
    std::string author = "{author}";
    QBBindAlignment alignment = QBBindAlignment::center;
    std::string verticalPosition = "middle";
    friend bool operator==(const QBBindTitlePage&, const QBBindTitlePage&) = default;
};

struct QBBindToc {
    bool include = true;
    std::string title = "Contents";
    int maxDepth = 2;
    friend bool operator==(const QBBindToc&, const QBBindToc&) = default;
};

struct QBBindFrontMatter {
    QBBindTitlePage titlePage;
    std::optional<std::string> copyrightNote;
    std::optional<std::string> dedicationNote;
    std::optional<std::string> epigraphNote;
    std::optional<std::string> includeNotesWithTag;
    QBBindToc tableOfContents;
    friend bool operator==(const QBBindFrontMatter&, const QBBindFrontMatter&) = default;
};

struct QBBindBackMatter {
    std::optional<std::string> includeNotesWithTag;
    std::optional<std::string> aboutAuthorNote;
    friend bool operator==(const QBBindBackMatter&, const QBBindBackMatter&) = default;
};

struct QBBindHeaderFooter {
    QBBindHeaderFooterStyle style = QBBindHeaderFooterStyle::publishedBook;
    bool firstPageBlank = false;
    std::string headerLeft = "{author_surname}";
    std::string headerCenter = "{title}";
    std::string headerRight = "{page}";
    std::string footerLeft;
    std::string footerCenter;
    std::string footerRight;
    QBBindPageNumberStyle pageNumberStyle = QBBindPageNumberStyle::arabic;
    QBBindPageNumberStyle frontMatterPageStyle = QBBindPageNumberStyle::romanLower;
    bool suppressOnChapterFirstPage = true;
    friend bool operator==(const QBBindHeaderFooter&, const QBBindHeaderFooter&) = default;
};

struct QBBindFilters {
    bool stripComments = true;
    QBBindStripTasks stripTasks = QBBindStripTasks::metadata;
    bool stripTags = true;
    bool stripFrontmatter = true;
    bool stripMetadataBlocks = true;
    std::optional<std::string> skipNotesTagged;
    bool renderMermaid = false;
    bool syntaxHighlightCode = false;
    QBBindParagraphStyle paragraphStyle = QBBindParagraphStyle::commonmark;
    QBBindFootnotePlacement footnotePlacement = QBBindFootnotePlacement::perPage;
    friend bool operator==(const QBBindFilters&, const QBBindFilters&) = default;
};

struct QBBindOutput {
    QBBindOutputFormat defaultFormat = QBBindOutputFormat::pdf;
    std::string filenamePattern = "{tag_name} - {date_iso}.{ext}";
    bool embedFonts = false;
    bool includeTocInFilename = false;
    friend bool operator==(const QBBindOutput&, const QBBindOutput&) = default;
};

// The document was refused: a newer format than this program reads.
struct QBBindSpecError : std::runtime_error {
    enum class Kind { unsupportedSchemaVersion };
    QBBindSpecError(Kind kind, int found, int supported);
    Kind kind;
    int found;
    int supported;
};

// The document was refused by the JSON layer: not JSON, not an object, a key of the wrong type or
// an enumeration value this format does not define. The message names the key path.
struct QBBindSpecDecodeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct QBBindSpec {
    static constexpr int kSupportedSchemaVersion = 1;

    int schemaVersion = 1;
    std::string name = "Untitled Spec";
    std::optional<std::string> specDescription;
    std::optional<QBInstant> createdDate;
    std::optional<QBInstant> modifiedDate;
    QBBindPage page;
    QBBindTypography typography;
    QBBindHeadings headings;
    QBBindSceneBreak sceneBreak;
    QBBindFrontMatter frontMatter;
    QBBindBackMatter backMatter;
    QBBindHeaderFooter headerFooter;
    QBBindFilters filters;
    QBBindOutput output;
    std::string theme = "manuscript";

    // Throws QBBindSpecError or QBBindSpecDecodeError.
    static QBBindSpec decode(std::string_view json);
    static QBBindSpec fromJSON(const nlohmann::json& json);
    static std::string encode(const QBBindSpec& spec);
    static nlohmann::json toJSON(const QBBindSpec& spec);
    // "Standard Manuscript", "Paperback", "Plain", in that order.
    static const std::vector<QBBindSpec>& presets();

    friend bool operator==(const QBBindSpec&, const QBBindSpec&) = default;
};

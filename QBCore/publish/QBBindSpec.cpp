#include "QBCore/publish/QBBindSpec.hpp"

#include "QBCore/platform/QBISO8601.hpp"
#include "QBCore/platform/QBJSON.hpp"

#include <array>
#include <utility>

using nlohmann::json;

namespace {

template <typename E, std::size_t N>
using RawTable = std::array<std::pair<E, std::string_view>, N>;

constexpr RawTable<QBBindPageSize, 8> kPageSizes{{{QBBindPageSize::letter, "letter"},
                                                  {QBBindPageSize::legal, "legal"},
                                                  {QBBindPageSize::a4, "a4"},
                                                  {QBBindPageSize::a5, "a5"},
                                                  {QBBindPageSize::b5, "b5"},
                                                  {QBBindPageSize::tradePaperback6x9, "trade_paperback_6x9"},
                                                  {QBBindPageSize::massMarket425x7, "mass_market_4_25x7"},
                                                  {QBBindPageSize::custom, "custom"}}};
constexpr RawTable<QBBindOrientation, 2> kOrientations{{{QBBindOrientation::portrait, "portrait"}, {QBBindOrientation::landscape, "landscape"}}};
constexpr RawTable<QBBindLineSpacing, 3> kLineSpacings{{{QBBindLineSpacing::single, "single"},
                                                        {QBBindLineSpacing::oneAndAHalf, "1.5"},
                                                        {QBBindLineSpacing::double_, "double"}}};
constexpr RawTable<QBBindHeadingTreatment, 5> kTreatments{{{QBBindHeadingTreatment::chapter, "chapter"},
                                                           {QBBindHeadingTreatment::part, "part"},
                                                           {QBBindHeadingTreatment::section, "section"},
                                                           {QBBindHeadingTreatment::subsection, "subsection"},
                                                           {QBBindHeadingTreatment::plain, "plain"}}};
constexpr RawTable<QBBindHeadingNumbering, 5> kNumberings{{{QBBindHeadingNumbering::none, "none"},
                                                           {QBBindHeadingNumbering::arabic, "arabic"},
                                                           {QBBindHeadingNumbering::romanUpper, "roman_upper"},
                                                           {QBBindHeadingNumbering::romanLower, "roman_lower"},
                                                           {QBBindHeadingNumbering::word, "word"}}};
constexpr RawTable<QBBindAlignment, 4> kAlignments{{{QBBindAlignment::left, "left"},
                                                    {QBBindAlignment::center, "center"},
                                                    {QBBindAlignment::right, "right"},
                                                    {QBBindAlignment::justify, "justify"}}};
constexpr RawTable<QBBindFontWeight, 2> kWeights{{{QBBindFontWeight::regular, "regular"}, {QBBindFontWeight::bold, "bold"}}};
constexpr RawTable<QBBindSceneBreakRendering, 3> kSceneBreaks{{{QBBindSceneBreakRendering::centeredText, "centered_text"},
                                                               {QBBindSceneBreakRendering::horizontalRule, "horizontal_rule"},
                                                               {QBBindSceneBreakRendering::blankLine, "blank_line"}}};
constexpr RawTable<QBBindStripTasks, 3> kStripTasks{{{QBBindStripTasks::keep, "keep"},
                                                     {QBBindStripTasks::metadata, "metadata"},
                                                     {QBBindStripTasks::lines, "lines"}}};
constexpr RawTable<QBBindPageNumberStyle, 3> kPageNumberStyles{{{QBBindPageNumberStyle::arabic, "arabic"},
                                                                {QBBindPageNumberStyle::romanLower, "roman_lower"},
                                                                {QBBindPageNumberStyle::romanUpper, "roman_upper"}}};
constexpr RawTable<QBBindOutputFormat, 7> kFormats{{{QBBindOutputFormat::pdf, "pdf"},
                                                    {QBBindOutputFormat::docx, "docx"},
                                                    {QBBindOutputFormat::epub, "epub"},
                                                    {QBBindOutputFormat::rtf, "rtf"},
                                                    {QBBindOutputFormat::htmlBundle, "html_bundle"},
                                                    {QBBindOutputFormat::markdownBundle, "markdown_bundle"},
                                                    {QBBindOutputFormat::textBundle, "text_bundle"}}};
constexpr RawTable<QBBindHeaderFooterStyle, 3> kHeaderFooterStyles{{{QBBindHeaderFooterStyle::publishedBook, "publishedBook"},
                                                                    {QBBindHeaderFooterStyle::agentSubmission, "agentSubmission"},
                                                                    {QBBindHeaderFooterStyle::none, "none"}}};
constexpr RawTable<QBBindFootnotePlacement, 3> kFootnotePlacements{{{QBBindFootnotePlacement::perPage, "perPage"},
                                                                    {QBBindFootnotePlacement::endOfBook, "endOfBook"},
                                                                    {QBBindFootnotePlacement::endOfChapter, "endOfChapter"}}};
constexpr RawTable<QBBindParagraphStyle, 2> kParagraphStyles{{{QBBindParagraphStyle::quillbookNative, "quillbookNative"},
                                                              {QBBindParagraphStyle::commonmark, "commonmark"}}};

template <typename E, std::size_t N>
std::string_view lookUp(const RawTable<E, N>& table, E value) {
    for (const auto& [e, raw] : table)
        if (e == value) return raw;
    return table[0].second;
}
template <typename E, std::size_t N>
std::optional<E> parseIn(const RawTable<E, N>& table, std::string_view raw) {
    for (const auto& [e, r] : table)
        if (r == raw) return e;
    return std::nullopt;
}

}  // namespace

std::string_view rawValue(QBBindPageSize v) { return lookUp(kPageSizes, v); }
std::string_view rawValue(QBBindOrientation v) { return lookUp(kOrientations, v); }
std::string_view rawValue(QBBindLineSpacing v) { return lookUp(kLineSpacings, v); }
std::string_view rawValue(QBBindHeadingTreatment v) { return lookUp(kTreatments, v); }
std::string_view rawValue(QBBindHeadingNumbering v) { return lookUp(kNumberings, v); }
std::string_view rawValue(QBBindAlignment v) { return lookUp(kAlignments, v); }
std::string_view rawValue(QBBindFontWeight v) { return lookUp(kWeights, v); }
std::string_view rawValue(QBBindSceneBreakRendering v) { return lookUp(kSceneBreaks, v); }
std::string_view rawValue(QBBindStripTasks v) { return lookUp(kStripTasks, v); }
std::string_view rawValue(QBBindPageNumberStyle v) { return lookUp(kPageNumberStyles, v); }
std::string_view rawValue(QBBindOutputFormat v) { return lookUp(kFormats, v); }
std::string_view rawValue(QBBindHeaderFooterStyle v) { return lookUp(kHeaderFooterStyles, v); }
std::string_view rawValue(QBBindFootnotePlacement v) { return lookUp(kFootnotePlacements, v); }
std::string_view rawValue(QBBindParagraphStyle v) { return lookUp(kParagraphStyles, v); }

std::string_view label(QBBindHeaderFooterStyle v) {
    switch (v) {
        case QBBindHeaderFooterStyle::publishedBook: return "Published book (page # at foot)";
        case QBBindHeaderFooterStyle::agentSubmission: return "Agent submission (Shunn — Author / Title / Page top-right)";
        case QBBindHeaderFooterStyle::none: return "None (no header or footer)";
    }
    return {};
}
std::string_view label(QBBindFootnotePlacement v) {
    switch (v) {
        case QBBindFootnotePlacement::perPage: return "Footnotes at bottom of page (default)";
        case QBBindFootnotePlacement::endOfBook: return "Endnotes at end of book";
        case QBBindFootnotePlacement::endOfChapter: return "Endnotes at end of each chapter";
    }
    return {};
}
std::string_view label(QBBindParagraphStyle v) {
    switch (v) {
        case QBBindParagraphStyle::quillbookNative: return "Quillbook (each line is a paragraph)";
        case QBBindParagraphStyle::commonmark: return "CommonMark (blank line between paragraphs)";
    }
    return {};
}

template <> std::optional<QBBindPageSize> parseRawValue(std::string_view r) { return parseIn(kPageSizes, r); }
template <> std::optional<QBBindOrientation> parseRawValue(std::string_view r) { return parseIn(kOrientations, r); }
template <> std::optional<QBBindLineSpacing> parseRawValue(std::string_view r) { return parseIn(kLineSpacings, r); }
template <> std::optional<QBBindHeadingTreatment> parseRawValue(std::string_view r) { return parseIn(kTreatments, r); }
template <> std::optional<QBBindHeadingNumbering> parseRawValue(std::string_view r) { return parseIn(kNumberings, r); }
template <> std::optional<QBBindAlignment> parseRawValue(std::string_view r) { return parseIn(kAlignments, r); }
template <> std::optional<QBBindFontWeight> parseRawValue(std::string_view r) { return parseIn(kWeights, r); }
template <> std::optional<QBBindSceneBreakRendering> parseRawValue(std::string_view r) { return parseIn(kSceneBreaks, r); }
template <> std::optional<QBBindStripTasks> parseRawValue(std::string_view r) { return parseIn(kStripTasks, r); }
template <> std::optional<QBBindPageNumberStyle> parseRawValue(std::string_view r) { return parseIn(kPageNumberStyles, r); }
template <> std::optional<QBBindOutputFormat> parseRawValue(std::string_view r) { return parseIn(kFormats, r); }
template <> std::optional<QBBindHeaderFooterStyle> parseRawValue(std::string_view r) { return parseIn(kHeaderFooterStyles, r); }
template <> std::optional<QBBindFootnotePlacement> parseRawValue(std::string_view r) { return parseIn(kFootnotePlacements, r); }
template <> std::optional<QBBindParagraphStyle> parseRawValue(std::string_view r) { return parseIn(kParagraphStyles, r); }

std::optional<QBBindPageDimensions> dimensions(QBBindPageSize size) {
    switch (size) {
        case QBBindPageSize::letter: return QBBindPageDimensions{8.5, 11};
        case QBBindPageSize::legal: return QBBindPageDimensions{8.5, 14};
        case QBBindPageSize::a4: return QBBindPageDimensions{210 / 25.4, 297 / 25.4};
        case QBBindPageSize::a5: return QBBindPageDimensions{148 / 25.4, 210 / 25.4};
        case QBBindPageSize::b5: return QBBindPageDimensions{176 / 25.4, 250 / 25.4};
        case QBBindPageSize::tradePaperback6x9: return QBBindPageDimensions{6, 9};
        case QBBindPageSize::massMarket425x7: return QBBindPageDimensions{4.25, 7};
        case QBBindPageSize::custom: return std::nullopt;
    }
    return std::nullopt;
}

QBBindPageDimensions QBBindPage::effectiveDimensions() const {
    QBBindPageDimensions d = dimensions(size).value_or(QBBindPageDimensions{widthIn, heightIn});
    if (orientation == QBBindOrientation::landscape) std::swap(d.widthIn, d.heightIn);
    return d;
}

QBBindHeading QBBindHeadings::defaultPart() {
    return {.treatment = QBBindHeadingTreatment::part, .pageBreakBefore = true, .numbering = QBBindHeadingNumbering::romanUpper,
            .prefix = "Part {part_n_roman_upper}\n{title}", .suffix = "", .alignment = QBBindAlignment::center, .sizePt = 24,
            .weight = QBBindFontWeight::bold, .spacingBeforePt = 144, .spacingAfterPt = 36, .includeInToc = true};
}
QBBindHeading QBBindHeadings::defaultChapter() {
    return {.treatment = QBBindHeadingTreatment::chapter, .pageBreakBefore = true, .numbering = QBBindHeadingNumbering::arabic,
            .prefix = "Chapter {n}\n{title}", .suffix = "", .alignment = QBBindAlignment::center, .sizePt = 18,
            .weight = QBBindFontWeight::bold, .spacingBeforePt = 72, .spacingAfterPt = 24, .includeInToc = true};
}
QBBindHeading QBBindHeadings::defaultH2() {
    return {.treatment = QBBindHeadingTreatment::section, .sizePt = 14, .spacingBeforePt = 18, .spacingAfterPt = 6};
}
QBBindHeading QBBindHeadings::defaultH3() {
    return {.treatment = QBBindHeadingTreatment::subsection, .sizePt = 12, .spacingBeforePt = 12, .spacingAfterPt = 4};
}

QBBindSpecError::QBBindSpecError(Kind kind, int found, int supported)
    : std::runtime_error("Bind spec uses schema version " + std::to_string(found) + "; this app supports up to " +
                         std::to_string(supported) + ". Upgrade Quillbook to read this spec."),
      kind(kind), found(found), supported(supported) {}

namespace {

// Reads one object's keys into a value of its type, each key optional; the path names the key in
// errors ("typography.lineSpacing").
class Reader {
public:
    Reader(const json& object, std::string path) : object_(object), path_(std::move(path)) {
        if (!object_.is_object()) fail(path_.empty() ? "the document" : path_, "an object");
    }

    const json* find(const char* key) const {
        auto it = object_.find(key);
        return it == object_.end() ? nullptr : &*it;
    }
    std::string at(const char* key) const { return path_.empty() ? key : path_ + "." + key; }
    [[noreturn]] static void fail(const std::string& where, const char* expected) {
        throw QBBindSpecDecodeError("Bind spec: " + where + " must be " + expected);
    }

    void read(const char* key, std::string& out) const {
        if (auto* v = find(key)) {
            if (!v->is_string()) fail(at(key), "a string");
            out = v->get<std::string>();
        }
    }
    void read(const char* key, std::optional<std::string>& out) const {
        if (auto* v = find(key)) {
            if (v->is_null()) return;
            if (!v->is_string()) fail(at(key), "a string");
            out = v->get<std::string>();
        }
    }
    void read(const char* key, bool& out) const {
        if (auto* v = find(key)) {
            if (!v->is_boolean()) fail(at(key), "true or false");
            out = v->get<bool>();
        }
    }
    void read(const char* key, double& out) const {
        if (auto* v = find(key)) {
            if (!v->is_number()) fail(at(key), "a number");
            out = v->get<double>();
        }
    }
    void read(const char* key, int& out) const {
        if (auto* v = find(key)) {
            if (v->is_number_integer()) out = v->get<int>();
            else if (v->is_number_float() && v->get<double>() == static_cast<double>(static_cast<int>(v->get<double>())))
                out = static_cast<int>(v->get<double>());
            else fail(at(key), "an integer");
        }
    }
    void read(const char* key, std::optional<QBInstant>& out) const {
        if (auto* v = find(key)) {
            if (v->is_null()) return;
            if (!v->is_string()) fail(at(key), "an ISO 8601 date");
            auto instant = QBISO8601::parse(v->get<std::string>());
            if (!instant) fail(at(key), "an ISO 8601 date");
            out = *instant;
        }
    }
    template <typename E>
        requires std::is_enum_v<E>
    void read(const char* key, E& out) const {
        if (auto* v = find(key)) {
            if (!v->is_string()) fail(at(key), "a string");
            auto parsed = parseRawValue<E>(v->get<std::string>());
            if (!parsed)
                throw QBBindSpecDecodeError("Bind spec: " + at(key) + " has the unknown value \"" + v->get<std::string>() + "\"");
            out = *parsed;
        }
    }
    template <typename T, typename F>
    void object(const char* key, T& out, F readInto) const {
        if (auto* v = find(key)) {
            Reader nested(*v, at(key));
            readInto(nested, out);
        }
    }

private:
    const json& object_;
    std::string path_;
};

void readMargins(const Reader& r, QBBindMargins& m) {
    r.read("topIn", m.topIn);
    r.read("bottomIn", m.bottomIn);
    r.read("leftIn", m.leftIn);
    r.read("rightIn", m.rightIn);
}
void readPage(const Reader& r, QBBindPage& p) {
    r.read("size", p.size);
    r.read("widthIn", p.widthIn);
    r.read("heightIn", p.heightIn);
    r.read("orientation", p.orientation);
    r.object("marginIn", p.marginIn, readMargins);
}
void readTypography(const Reader& r, QBBindTypography& t) {
    r.read("bodyFont", t.bodyFont);
    r.read("bodySizePt", t.bodySizePt);
    r.read("headingFont", t.headingFont);
    r.read("codeFont", t.codeFont);
    r.read("codeSizePt", t.codeSizePt);
    r.read("lineSpacing", t.lineSpacing);
    r.read("firstLineIndentIn", t.firstLineIndentIn);
    r.read("paragraphSpacingPt", t.paragraphSpacingPt);
    r.read("justifyBody", t.justifyBody);
}
void readHeading(const Reader& r, QBBindHeading& h) {
    r.read("treatment", h.treatment);
    r.read("pageBreakBefore", h.pageBreakBefore);
    r.read("numbering", h.numbering);
    r.read("prefix", h.prefix);
    r.read("suffix", h.suffix);
    r.read("alignment", h.alignment);
    r.read("sizePt", h.sizePt);
    r.read("weight", h.weight);
    r.read("spacingBeforePt", h.spacingBeforePt);
    r.read("spacingAfterPt", h.spacingAfterPt);
    r.read("includeInToc", h.includeInToc);
}
void readHeadings(const Reader& r, QBBindHeadings& h) {
    r.object("part", h.part, readHeading);
    r.object("h1", h.h1, readHeading);
    r.object("h2", h.h2, readHeading);
    r.object("h3", h.h3, readHeading);
}
void readSceneBreak(const Reader& r, QBBindSceneBreak& s) {
    r.read("rendering", s.rendering);
    r.read("text", s.text);
    r.read("alignment", s.alignment);
    r.read("spacingBeforePt", s.spacingBeforePt);
    r.read("spacingAfterPt", s.spacingAfterPt);
}
void readTitlePage(const Reader& r, QBBindTitlePage& t) {
    r.read("include", t.include);
    r.read("title", t.title);
    r.read("subtitle", t.subtitle);
    r.read("author", t.author);
    r.read("alignment", t.alignment);
    r.read("verticalPosition", t.verticalPosition);
}
void readToc(const Reader& r, QBBindToc& t) {
    r.read("include", t.include);
    r.read("title", t.title);
    r.read("maxDepth", t.maxDepth);
}
void readFrontMatter(const Reader& r, QBBindFrontMatter& f) {
    r.object("titlePage", f.titlePage, readTitlePage);
    r.read("copyrightNote", f.copyrightNote);
    r.read("dedicationNote", f.dedicationNote);
    r.read("epigraphNote", f.epigraphNote);
    r.read("includeNotesWithTag", f.includeNotesWithTag);
    r.object("tableOfContents", f.tableOfContents, readToc);
}
void readBackMatter(const Reader& r, QBBindBackMatter& b) {
    r.read("includeNotesWithTag", b.includeNotesWithTag);
    r.read("aboutAuthorNote", b.aboutAuthorNote);
}
void readHeaderFooter(const Reader& r, QBBindHeaderFooter& h) {
    r.read("style", h.style);
    r.read("firstPageBlank", h.firstPageBlank);
    r.read("headerLeft", h.headerLeft);
    r.read("headerCenter", h.headerCenter);
    r.read("headerRight", h.headerRight);
    r.read("footerLeft", h.footerLeft);
    r.read("footerCenter", h.footerCenter);
    r.read("footerRight", h.footerRight);
    r.read("pageNumberStyle", h.pageNumberStyle);
    r.read("frontMatterPageStyle", h.frontMatterPageStyle);
    r.read("suppressOnChapterFirstPage", h.suppressOnChapterFirstPage);
}
void readFilters(const Reader& r, QBBindFilters& f) {
    r.read("stripComments", f.stripComments);
    r.read("stripTasks", f.stripTasks);
    r.read("stripTags", f.stripTags);
    r.read("stripFrontmatter", f.stripFrontmatter);
    r.read("stripMetadataBlocks", f.stripMetadataBlocks);
    r.read("skipNotesTagged", f.skipNotesTagged);
    r.read("renderMermaid", f.renderMermaid);
    r.read("syntaxHighlightCode", f.syntaxHighlightCode);
    r.read("paragraphStyle", f.paragraphStyle);
    r.read("footnotePlacement", f.footnotePlacement);
}
void readOutput(const Reader& r, QBBindOutput& o) {
    r.read("defaultFormat", o.defaultFormat);
    r.read("filenamePattern", o.filenamePattern);
    r.read("embedFonts", o.embedFonts);
    r.read("includeTocInFilename", o.includeTocInFilename);
}

template <typename E> json raw(E value) { return std::string(rawValue(value)); }

json writeHeading(const QBBindHeading& h) {
    return {{"treatment", raw(h.treatment)}, {"pageBreakBefore", h.pageBreakBefore}, {"numbering", raw(h.numbering)},
            {"prefix", h.prefix}, {"suffix", h.suffix}, {"alignment", raw(h.alignment)}, {"sizePt", h.sizePt},
            {"weight", raw(h.weight)}, {"spacingBeforePt", h.spacingBeforePt}, {"spacingAfterPt", h.spacingAfterPt},
            {"includeInToc", h.includeInToc}};
}

void putOptional(json& object, const char* key, const std::optional<std::string>& value) {
    if (value) object[key] = *value;
}

}  // namespace

QBBindSpec QBBindSpec::fromJSON(const json& document) {
    Reader r(document, "");
    QBBindSpec spec;
    // The version is checked before anything else is read, so a newer file is refused for being
    // newer and not for a field this version would misread.
    r.read("schemaVersion", spec.schemaVersion);
    if (spec.schemaVersion > kSupportedSchemaVersion)
        throw QBBindSpecError(QBBindSpecError::Kind::unsupportedSchemaVersion, spec.schemaVersion, kSupportedSchemaVersion);
    r.read("name", spec.name);
    r.read("description", spec.specDescription);
    r.read("createdDate", spec.createdDate);
    r.read("modifiedDate", spec.modifiedDate);
    r.object("page", spec.page, readPage);
    r.object("typography", spec.typography, readTypography);
    r.object("headings", spec.headings, readHeadings);
    r.object("sceneBreak", spec.sceneBreak, readSceneBreak);
    r.object("frontMatter", spec.frontMatter, readFrontMatter);
    r.object("backMatter", spec.backMatter, readBackMatter);
    r.object("headerFooter", spec.headerFooter, readHeaderFooter);
    r.object("filters", spec.filters, readFilters);
    r.object("output", spec.output, readOutput);
    r.read("theme", spec.theme);
    return spec;
}

QBBindSpec QBBindSpec::decode(std::string_view text) {
    json document;
    try {
        document = json::parse(text);
    } catch (const json::parse_error& e) {
        throw QBBindSpecDecodeError(std::string("Bind spec: not JSON (") + e.what() + ")");
    }
    return fromJSON(document);
}

json QBBindSpec::toJSON(const QBBindSpec& s) {
    json out;
    out["schemaVersion"] = s.schemaVersion;
    out["name"] = s.name;
    putOptional(out, "description", s.specDescription);
    if (s.createdDate) out["createdDate"] = QBISO8601::format(*s.createdDate);
    if (s.modifiedDate) out["modifiedDate"] = QBISO8601::format(*s.modifiedDate);
    const auto& m = s.page.marginIn;
    out["page"] = {{"size", raw(s.page.size)}, {"widthIn", s.page.widthIn}, {"heightIn", s.page.heightIn},
                   {"orientation", raw(s.page.orientation)},
                   {"marginIn", {{"topIn", m.topIn}, {"bottomIn", m.bottomIn}, {"leftIn", m.leftIn}, {"rightIn", m.rightIn}}}};
    const auto& t = s.typography;
    out["typography"] = {{"bodyFont", t.bodyFont}, {"bodySizePt", t.bodySizePt}, {"headingFont", t.headingFont},
                         {"codeFont", t.codeFont}, {"codeSizePt", t.codeSizePt}, {"lineSpacing", raw(t.lineSpacing)},
                         {"firstLineIndentIn", t.firstLineIndentIn}, {"paragraphSpacingPt", t.paragraphSpacingPt},
                         {"justifyBody", t.justifyBody}};
    out["headings"] = {{"part", writeHeading(s.headings.part)}, {"h1", writeHeading(s.headings.h1)},
                       {"h2", writeHeading(s.headings.h2)}, {"h3", writeHeading(s.headings.h3)}};
    const auto& sb = s.sceneBreak;
    out["sceneBreak"] = {{"rendering", raw(sb.rendering)}, {"text", sb.text}, {"alignment", raw(sb.alignment)},
                         {"spacingBeforePt", sb.spacingBeforePt}, {"spacingAfterPt", sb.spacingAfterPt}};
    const auto& f = s.frontMatter;
    json front = {{"titlePage", {{"include", f.titlePage.include}, {"title", f.titlePage.title}, {"subtitle", f.titlePage.subtitle},
                                 {"author", f.titlePage.author}, {"alignment", raw(f.titlePage.alignment)},
                                 {"verticalPosition", f.titlePage.verticalPosition}}},
                  {"tableOfContents", {{"include", f.tableOfContents.include}, {"title", f.tableOfContents.title},
                                       {"maxDepth", f.tableOfContents.maxDepth}}}};
    putOptional(front, "copyrightNote", f.copyrightNote);
    putOptional(front, "dedicationNote", f.dedicationNote);
    putOptional(front, "epigraphNote", f.epigraphNote);
    putOptional(front, "includeNotesWithTag", f.includeNotesWithTag);
    out["frontMatter"] = front;
    json back = json::object();
    putOptional(back, "includeNotesWithTag", s.backMatter.includeNotesWithTag);
    putOptional(back, "aboutAuthorNote", s.backMatter.aboutAuthorNote);
    out["backMatter"] = back;
    const auto& h = s.headerFooter;
    out["headerFooter"] = {{"style", raw(h.style)}, {"firstPageBlank", h.firstPageBlank}, {"headerLeft", h.headerLeft},
                           {"headerCenter", h.headerCenter}, {"headerRight", h.headerRight}, {"footerLeft", h.footerLeft},
                           {"footerCenter", h.footerCenter}, {"footerRight", h.footerRight},
                           {"pageNumberStyle", raw(h.pageNumberStyle)}, {"frontMatterPageStyle", raw(h.frontMatterPageStyle)},
                           {"suppressOnChapterFirstPage", h.suppressOnChapterFirstPage}};
    const auto& fi = s.filters;
    json filters = {{"stripComments", fi.stripComments}, {"stripTasks", raw(fi.stripTasks)}, {"stripTags", fi.stripTags},
                    {"stripFrontmatter", fi.stripFrontmatter}, {"stripMetadataBlocks", fi.stripMetadataBlocks},
                    {"renderMermaid", fi.renderMermaid}, {"syntaxHighlightCode", fi.syntaxHighlightCode},
                    {"paragraphStyle", raw(fi.paragraphStyle)}, {"footnotePlacement", raw(fi.footnotePlacement)}};
    putOptional(filters, "skipNotesTagged", fi.skipNotesTagged);
    out["filters"] = filters;
    const auto& o = s.output;
    out["output"] = {{"defaultFormat", raw(o.defaultFormat)}, {"filenamePattern", o.filenamePattern},
                     {"embedFonts", o.embedFonts}, {"includeTocInFilename", o.includeTocInFilename}};
    out["theme"] = s.theme;
    return out;
}

std::string QBBindSpec::encode(const QBBindSpec& spec) { return QBJSON::write(toJSON(spec)); }

const std::vector<QBBindSpec>& QBBindSpec::presets() {
    static const std::vector<QBBindSpec> all = [] {
        QBBindSpec standard;
        standard.name = "Standard Manuscript";
        standard.specDescription = "Times 12pt, double-spaced. Agent/editor submission format.";
        standard.page.size = QBBindPageSize::letter;
        standard.typography.bodyFont = standard.typography.headingFont = "Times New Roman";
        standard.typography.bodySizePt = 12;
        standard.typography.lineSpacing = QBBindLineSpacing::double_;
        standard.typography.justifyBody = false;
        standard.headings.part.sizePt = standard.headings.h1.sizePt = 12;  // submissions keep one type size
        standard.headerFooter.style = QBBindHeaderFooterStyle::agentSubmission;
        standard.headerFooter.firstPageBlank = true;
        standard.headerFooter.pageNumberStyle = QBBindPageNumberStyle::arabic;
        standard.headerFooter.frontMatterPageStyle = QBBindPageNumberStyle::romanLower;
        standard.headerFooter.suppressOnChapterFirstPage = true;
        standard.output.defaultFormat = QBBindOutputFormat::pdf;

        QBBindSpec paperback;
        paperback.name = "Paperback";
        paperback.specDescription = "6×9 trim, Garamond 11pt single-spaced. Self-publishing default.";
        paperback.page.size = QBBindPageSize::tradePaperback6x9;
        paperback.page.widthIn = 6;
        paperback.page.heightIn = 9;
        paperback.typography.bodyFont = paperback.typography.headingFont = "Garamond";
        paperback.typography.bodySizePt = 11;
        paperback.typography.lineSpacing = QBBindLineSpacing::single;
        paperback.typography.justifyBody = true;
        paperback.headerFooter.style = QBBindHeaderFooterStyle::publishedBook;

        QBBindSpec plain;
        plain.name = "Plain";
        plain.specDescription = "System font, single-spaced. General-purpose PDF.";
        plain.page.size = QBBindPageSize::letter;
        plain.typography.bodyFont = plain.typography.headingFont = "-apple-system";
        plain.typography.bodySizePt = 12;
        plain.typography.lineSpacing = QBBindLineSpacing::single;
        plain.typography.firstLineIndentIn = 0;
        plain.typography.paragraphSpacingPt = 8;
        plain.headerFooter.style = QBBindHeaderFooterStyle::publishedBook;
        return std::vector<QBBindSpec>{standard, paperback, plain};
    }();
    return all;
}

// Each pass of the markdown-to-HTML converter on small inputs, case by case.
#include "QBCore/publish/QBMarkdownHTMLSteps.hpp"

#include <gmock/gmock.h>

using namespace QBMarkdownHTMLSteps;
using testing::HasSubstr;
using testing::Not;

namespace {

struct TextCase {
    const char* name;
    std::string input;
    std::string expected;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

// MARK: front matter

class FrontMatterRemoval : public testing::TestWithParam<TextCase> {};

TEST_P(FrontMatterRemoval, KeepsTheBodyAsTheNoteFileReaderReadsIt) {
    EXPECT_EQ(withoutFrontMatter(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrontMatterRemoval,
    testing::Values(
        TextCase{"none", "# Title\nbody\n", "# Title\nbody\n"},
        TextCase{"strict", "---\nid: 11111111-2222-3333-4444-555555555555\ncreated: 2024-05-01T09:30:00Z\n---\n# Title\n", "# Title\n"},
        // Line breaks other than "\n" and a missing id: the reader still finds the block.
        TextCase{"crlfAndSalvaged", "---\r\ntitle: x\r\n---\r\nBody\r\n", "Body\n"},
        TextCase{"byteOrderMark", "\xEF\xBB\xBF---\nid: 11111111-2222-3333-4444-555555555555\ncreated: 2024-05-01T09:30:00Z\n---\nBody", "Body"},
        TextCase{"unclosedKeepsTheDelimiter", "---\nnot: closed\nBody\n", "---\nnot: closed\nBody\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// MARK: task marks

TEST(TaskMarks, EachTaskLineGetsItsOwnIdentityRightAfterTheCheckbox) {
    const std::vector<std::string> ids = {"AAAA-1", "BBBB-2", "CCCC-3", "DDDD-4"};
    const std::string body =
        "- [ ] first due:2024-01-01\n"
        "```\n- [ ] inside a fence\n```\n"  // counted by the front matter, never drawn
        "\t- [x] third\n"
        "- [X] capital X is no task line\n"
        "* [ ] star is no task line\n"
        "- [/] fourth\n";
    EXPECT_EQ(expandTaskMarks(markTaskLines(body, ids), ids),
              "- [ ] <!--qbid:AAAA-1-->first due:2024-01-01\n"
              "```\n- [ ] inside a fence\n```\n"
              "\t- [x] <!--qbid:CCCC-3-->third\n"
              "- [X] capital X is no task line\n"
              "* [ ] star is no task line\n"
              "- [ ] <!--qbid:DDDD-4--><!--qbstate:in-progress-->fourth\n");
}

TEST(TaskMarks, StatesAreDrawnAsBoxesWithoutIdentities) {
    EXPECT_EQ(expandTaskMarks(markTaskLines("- [-] dropped\n- [/] going\n", {}), {}),
              "- [x] <!--qbstate:cancelled-->dropped\n- [ ] <!--qbstate:in-progress-->going\n");
}

TEST(TaskMarks, IdentitiesThatCannotStandInAMarkLeaveTheirLineUnbound) {
    const std::vector<std::string> ids = {"--> <script>", "", "12AB-", "12ab-cd"};
    EXPECT_EQ(expandTaskMarks(markTaskLines("- [ ] a\n- [ ] b\n- [ ] c\n- [ ] d", ids), ids),
              "- [ ] a\n- [ ] b\n- [ ] c\n- [ ] <!--qbid:12ab-cd-->d");
}

TEST(TaskMarks, MarkBytesInTheNoteAreDroppedAndBreaksBecomeLineFeeds) {
    EXPECT_EQ(markTaskLines("a\x01" "0\x02" "b\r\nc\rd", {"X"}), "a0b\nc\nd");
}

// MARK: comments

class CommentRemoval : public testing::TestWithParam<TextCase> {};

TEST_P(CommentRemoval, RemovesCommentsOutsideCode) { EXPECT_EQ(withoutComments(GetParam().input), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Cases, CommentRemoval,
    testing::Values(TextCase{"inline", "a <!-- hidden --> b", "a  b"},
                    TextCase{"overLines", "a <!-- one\ntwo --> b\nc", "a  b\nc"},
                    TextCase{"twoOnALine", "<!--x-->a<!--y-->b", "ab"},
                    TextCase{"unclosedStays", "a <!-- never closed\nb", "a <!-- never closed\nb"},
                    TextCase{"inlineCodeKept", "use `<!-- x -->` here <!--y-->", "use `<!-- x -->` here "},
                    TextCase{"fenceKept", "```html\n<!-- sample -->\n```\n<!--gone-->", "```html\n<!-- sample -->\n```\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// MARK: indentation

class Indentation : public testing::TestWithParam<TextCase> {};

TEST_P(Indentation, TurnsOutlineTabsIntoCommonMark) { EXPECT_EQ(normalizeIndentation(GetParam().input), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Cases, Indentation,
    testing::Values(
        TextCase{"nestedTaskUnderItem", "\t- item\n\t\t- [ ] task", "- item\n    - [ ] task"},
        TextCase{"indentedParagraphIsNoCode", "\t\tplain words", "plain words"},
        TextCase{"paragraphEndsTheList", "- a\n\tmore\n\t- b", "- a\nmore\n- b"},
        TextCase{"plainRowEndsTheList", "- a\nTop\n\t- b\n\t\tchild\n\tnext", "- a\n\nTop\n- b\nchild\n\nnext"},
        TextCase{"blankLineKeepsTheList", "- a\n\n\t- b", "- a\n\n    - b"},
        TextCase{"ordered", "1. one\n\t2. two", "1. one\n    2. two"},
        // "2 cats. More" is no list item: nesting it would turn it into indented code.
        TextCase{"digitsWithoutDotAreText", "- a\n\t\t2 cats. More", "- a\n2 cats. More"},
        TextCase{"tabInFence", "\t```\n\tcode\n\t\tdeeper\n```", "```\n    code\n        deeper\n```"},
        TextCase{"itemBelowTheBase", "\t\t- deep\n- shallow", "- deep\n- shallow"}),
    [](const auto& info) { return std::string(info.param.name); });

// MARK: block separation

class BlockSeparation : public testing::TestWithParam<TextCase> {};

TEST_P(BlockSeparation, KeepsTypedBlocksApart) { EXPECT_EQ(separateBlocks(GetParam().input), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Cases, BlockSeparation,
    testing::Values(TextCase{"quoteEnds", "> q\ntext", "> q\n\ntext"},
                    TextCase{"quoteContinues", "> q\n> r", "> q\n> r"},
                    TextCase{"tableStarts", "text\n| a |", "text\n\n| a |"},
                    TextCase{"tableRowsStayTogether", "| a |\n| b |", "| a |\n| b |"},
                    TextCase{"levelOneHeading", "text\n# Head", "text\n\n# Head"},
                    TextCase{"levelTwoHeadingNotCounted", "text\n## Head", "text\n## Head"},
                    TextCase{"listAfterText", "text\n- item\n- next", "text\n\n- item\n- next"},
                    TextCase{"orderedAfterText", "text\n2. item", "text\n\n2. item"},
                    TextCase{"ruleAfterTextIsNoHeading", "text\n---", "text\n\n---"},
                    TextCase{"spacedRule", "text\n* * *", "text\n\n* * *"},
                    TextCase{"blankLinesLeftAlone", "> q\n\ntext", "> q\n\ntext"},
                    TextCase{"fenceUntouched", "```\n> q\ntext\n# x\n```", "```\n> q\ntext\n# x\n```"}),
    [](const auto& info) { return std::string(info.param.name); });

// MARK: document tags

class DocumentTags : public testing::TestWithParam<TextCase> {};

TEST_P(DocumentTags, ShowAsTextOutsideCode) { EXPECT_EQ(neutralizeDocumentTags(GetParam().input), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Cases, DocumentTags,
    testing::Values(TextCase{"script", "<script>alert(1)</script>", "&lt;script>alert(1)&lt;/script>"},
                    TextCase{"caseAndAttributes", "<STYLE type=x> <Meta a> <iframe/>", "&lt;STYLE type=x> &lt;Meta a> &lt;iframe/>"},
                    TextCase{"wholeNamesOnly", "<header> <linker> <titles> <b>", "<header> <linker> <titles> <b>"},
                    TextCase{"inlineCodeKept", "`<script>` and <title>", "`<script>` and &lt;title>"},
                    TextCase{"fenceKept", "```\n<script>\n```\n<body>", "```\n<script>\n```\n&lt;body>"}),
    [](const auto& info) { return std::string(info.param.name); });

// MARK: line decoration

struct DecorationCase {
    const char* name;
    std::string input;
    std::string expected;
    SharingOptions options;
};

void PrintTo(const DecorationCase& c, std::ostream* os) { *os << c.name; }

SharingOptions with(auto change) {
    SharingOptions o;
    change(o);
    return o;
}

class Decoration : public testing::TestWithParam<DecorationCase> {};

TEST_P(Decoration, DecoratesWhatTheIndexCounts) { EXPECT_EQ(decorateLines(GetParam().input, GetParam().options), GetParam().expected); }

const SharingOptions kPlain;
const SharingOptions kStripTags = with([](SharingOptions& o) { o.stripTags = true; });
const SharingOptions kStripMetadata = with([](SharingOptions& o) { o.taskMode = TaskExportMode::stripMetadata; });
const SharingOptions kStripLines = with([](SharingOptions& o) { o.taskMode = TaskExportMode::stripLines; });
const SharingOptions kFlatten = with([](SharingOptions& o) { o.flattenBacklinks = true; });
const SharingOptions kClickable = with([](SharingOptions& o) { o.backlinkClickable = true; });
const SharingOptions kResolver = with([](SharingOptions& o) {
    o.backlinkClickable = true;
    o.backlinkResolver = [](const std::string& title) -> std::optional<std::string> {
        if (title == "Known") return "notes/known.html?a=1&b=\"2\"";
        return std::nullopt;
    };
});

INSTANTIATE_TEST_SUITE_P(
    WikiLinks, Decoration,
    testing::Values(
        DecorationCase{"span", "see [[My Note]]", "see <span class=\"backlink\">My Note</span>", kPlain},
        DecorationCase{"flattened", "see [[My *Note*]]", "see My \\*Note\\*", kFlatten},
        DecorationCase{"clickableTargetIsURLEncoded", "[[A&B c/d]]",
                       "<a class=\"backlink\" href=\"quillbook://open?title=A%26B%20c%2Fd\">A&amp;B c/d</a>", kClickable},
        DecorationCase{"titleIsEscapedAsText", "[[Tom & \"Jerry\" <3]]", "<span class=\"backlink\">Tom &amp; &quot;Jerry&quot; &lt;3</span>", kPlain},
        DecorationCase{"resolvedTargetIsEscapedAsAttribute", "[[Known]]",
                       "<a class=\"backlink\" href=\"notes/known.html?a=1&amp;b=&quot;2&quot;\">Known</a>", kResolver},
        DecorationCase{"unresolved", "[[Gone]]", "<span class=\"backlink backlink-unresolved\">Gone</span>", kResolver},
        DecorationCase{"inInlineCode", "`[[No]]`", "`[[No]]`", kPlain}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Tags, Decoration,
    testing::Values(
        DecorationCase{"marked", "Call #alice/inbox now", "Call <span class=\"qb-tag\">#alice/inbox</span> now", kPlain},
        DecorationCase{"unicode", "#café au lait", "<span class=\"qb-tag\">#café</span> au lait", kPlain},
        // The index reads "#a_b" as the tag "a": the underscore ends it.
        DecorationCase{"underscoreEndsTheTag", "x #a_b", "x <span class=\"qb-tag\">#a</span>_b", kPlain},
        DecorationCase{"stripped", "Call #alice/inbox now", "Call now", kStripTags},
        DecorationCase{"strippedAtTheEnd", "Done #work", "Done", kStripTags},
        DecorationCase{"strippedAfterListMarker", "- #todo buy", "- buy", kStripTags},
        DecorationCase{"noLetterNoTag", "C# and #1", "C# and #1", kStripTags},
        DecorationCase{"urlFragment", "https://x.org/#proj and www.x.org/#a", "https://x.org/#proj and www.x.org/#a", kStripTags},
        DecorationCase{"linkTarget", "[site](https://x.org/#proj)", "[site](https://x.org/#proj)", kStripTags},
        DecorationCase{"inlineCode", "`#keep` #go", "`#keep`", kStripTags},
        DecorationCase{"htmlAttribute", "<span style=\"color:#fff\">x</span>", "<span style=\"color:#fff\">x</span>", kPlain},
        DecorationCase{"fencedCode", "```\n#keep\n```", "```\n#keep\n```", kStripTags},
        DecorationCase{"headingIsNoTag", "# Title #t", "# Title <span class=\"qb-tag\">#t</span>", kPlain}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Tasks, Decoration,
    testing::Values(
        DecorationCase{"markersMarked", "- [ ] Send due:2024-05-01",
                       "- [ ] Send <span class=\"qb-taskmeta\">due:2024-05-01</span>", kPlain},
        DecorationCase{"markersStripped", "- [ ] Send proofs due:2024-05-01 priority:high", "- [ ] Send proofs", kStripMetadata},
        DecorationCase{"contextProjectAndIdStripped", "- [x] A context:home project:x id:42 B", "- [x] A B", kStripMetadata},
        DecorationCase{"onlyOnTaskLines", "Meeting due:2024-05-01 at noon", "Meeting due:2024-05-01 at noon", kStripMetadata},
        DecorationCase{"notInCode", "- [ ] run `x due:1` now", "- [ ] run `x due:1` now", kStripMetadata},
        DecorationCase{"linesLeftOut", "a\n- [ ] t1\n\t- [x] t2\n- [/] t3\nb", "a\nb", kStripLines},
        DecorationCase{"capitalXStays", "- [X] kept", "- [X] kept", kStripLines},
        DecorationCase{"fencedTaskStays", "```\n- [ ] sample\n```", "```\n- [ ] sample\n```", kStripLines}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Inline, Decoration,
    testing::Values(
        DecorationCase{"dateRef", "on @20240501.", "on <span class=\"qb-dateref\">@20240501</span>.", kPlain},
        DecorationCase{"highlight", "a ==b c== d", "a <mark>b c</mark> d", kPlain},
        DecorationCase{"legacyHighlight", "::b::", "<mark>b</mark>", kPlain},
        DecorationCase{"unpairedStays", "a == b", "a == b", kPlain},
        DecorationCase{"highlightInCode", "`==b==`", "`==b==`", kPlain},
        DecorationCase{"highlightInURL", "https://x.org/?q==a==", "https://x.org/?q==a==", kPlain}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Admonitions, Decoration,
    testing::Values(
        DecorationCase{"titled", "> [!WARNING] Hot #stove\n> Do not touch.\nafter",
                       "<div class=\"qb-admonition qb-admonition-warning\">\n\n"
                       "<span class=\"qb-admonition-title\">Hot <span class=\"qb-tag\">#stove</span></span>\n\n"
                       "Do not touch.\n\n</div>\n\nafter",
                       kPlain},
        DecorationCase{"untitledTakesTheLabel", "> [!tip]\n> body",
                       "<div class=\"qb-admonition qb-admonition-tip\">\n\n<span class=\"qb-admonition-title\">Tip</span>\n\nbody\n</div>\n",
                       kPlain},
        DecorationCase{"unknownLabelIsAQuote", "> [!FOO] x", "> [!FOO] x", kPlain}),
    [](const auto& info) { return std::string(info.param.name); });

// MARK: footnotes

TEST(Footnotes, NumberedByFirstCitationWithBackLinksAndPrefixedIds) {
    const std::string out = placeFootnotes("B[^b] then A[^a] and B again[^b].\n\n[^a]: Alpha\ncontinued\n[^b]: Beta\n", "n1-");
    EXPECT_THAT(out, HasSubstr("B<sup class=\"footnote-ref\"><a href=\"#n1-fn-b\" id=\"n1-fnref-b\">1</a></sup> then "
                               "A<sup class=\"footnote-ref\"><a href=\"#n1-fn-a\" id=\"n1-fnref-a\">2</a></sup> and "
                               "B again<sup class=\"footnote-ref\"><a href=\"#n1-fn-b\" id=\"n1-fnref-b-2\">1</a></sup>."));
    const auto b = out.find("<li id=\"n1-fn-b\">"), a = out.find("<li id=\"n1-fn-a\">");
    ASSERT_NE(b, std::string::npos);
    ASSERT_NE(a, std::string::npos);
    EXPECT_LT(b, a);
    EXPECT_THAT(out, HasSubstr("Alpha<br>\ncontinued <a href=\"#n1-fnref-a\""));
    EXPECT_THAT(out, HasSubstr("<a href=\"#n1-fnref-b-2\" class=\"footnote-backref\""));
    EXPECT_THAT(out, HasSubstr("\n\n<section class=\"footnotes\">\n<hr>\n<ol>\n"));
    EXPECT_THAT(out, Not(HasSubstr("[^a]:")));
}

TEST(Footnotes, LabelsBecomeValidDistinctIds) {
    const std::string out = placeFootnotes("x[^a b] y[^a_20b]\n\n[^a b]: one\n[^a_20b]: two\n", "");
    EXPECT_THAT(out, HasSubstr("id=\"fn-a_20b\""));
    EXPECT_THAT(out, HasSubstr("id=\"fn-a_5F20b\""));
}

TEST(Footnotes, CodeUnknownLabelsAndUncitedDefinitions) {
    const std::string out = placeFootnotes("`[^a]` and [^zz]\n```\n[^a]: in code\n```\n[^a]: Real\n", "");
    EXPECT_THAT(out, HasSubstr("`[^a]` and [^zz]"));
    EXPECT_THAT(out, HasSubstr("```\n[^a]: in code\n```"));
    // Never cited, still listed: the text is not lost.
    EXPECT_THAT(out, HasSubstr("<li id=\"fn-a\">\n\nReal\n\n</li>"));
}

TEST(Footnotes, ASecondDefinitionOfALabelIsDroppedWhole) {
    const std::string out = placeFootnotes("x[^1]\n\n[^1]: first\n[^1]: second\nstill second\n", "");
    EXPECT_THAT(out, HasSubstr("first <a href"));
    EXPECT_THAT(out, Not(HasSubstr("second")));
}

TEST(Footnotes, ADefinitionEndsWhereABlockStarts) {
    const std::string out = placeFootnotes("x[^1]\n\n[^1]: note\n# Heading\n- item\n", "");
    EXPECT_THAT(out, HasSubstr("# Heading\n- item\n"));
    EXPECT_THAT(out, HasSubstr("note <a href=\"#fnref-1\""));
}

// MARK: rendered elements

struct ElementCase {
    const char* name;
    std::string html;
    std::string expected;
    SharingOptions options = {};
    bool interactive = false;
    bool loadWebImages = true;
};

void PrintTo(const ElementCase& c, std::ostream* os) { *os << c.name; }

class Elements : public testing::TestWithParam<ElementCase> {};

TEST_P(Elements, AreFinishedByTheOptions) {
    const ElementCase& c = GetParam();
    EXPECT_EQ(finishElements(c.html, c.options, c.interactive, c.loadWebImages), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Checkboxes, Elements,
    testing::Values(
        ElementCase{"bound", "<li><input type=\"checkbox\" disabled=\"\" /> <!--qbid:AB-12-->Buy</li>",
                    "<li><input type=\"checkbox\" disabled=\"\" data-task-id=\"AB-12\" /> Buy</li>"},
        ElementCase{"interactive", "<li><input type=\"checkbox\" checked=\"\" disabled=\"\" /> <!--qbid:AB-->x</li>",
                    "<li><input type=\"checkbox\" checked=\"\" data-task-id=\"AB\" /> x</li>", {}, true},
        ElementCase{"looseListParagraph", "<li><input type=\"checkbox\" disabled=\"\" /> \n<p><!--qbid:AB--><!--qbstate:cancelled-->x</p>",
                    "<li><input type=\"checkbox\" disabled=\"\" data-task-id=\"AB\" data-task-state=\"cancelled\" /> \n<p>x</p>"},
        // Without an id a click could not be traced to a task: the box stays disabled.
        ElementCase{"unboundStaysDisabled", "<input type=\"checkbox\" disabled=\"\" /> x", "<input type=\"checkbox\" disabled=\"\" /> x", {}, true},
        ElementCase{"strayMarkGoes", "<blockquote>[ ] <!--qbid:AB-->x</blockquote>", "<blockquote>[ ] x</blockquote>"}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Images, Elements,
    testing::Values(
        ElementCase{"width", "<img src=\"a.png\" alt=\"Cat|300\" />",
                    "<img src=\"a.png\" alt=\"Cat\" style=\"width: 300px; height: auto; max-width: 100%\" />"},
        ElementCase{"widthAndHeight", "<img src=\"a.png\" alt=\"|20x10\" />",
                    "<img src=\"a.png\" alt=\"\" style=\"width: 20px; height: 10px; object-fit: contain; max-width: 100%\" />"},
        ElementCase{"notASize", "<img src=\"a.png\" alt=\"a|123456\" />", "<img src=\"a.png\" alt=\"a|123456\" />"},
        ElementCase{"webImageNotLoaded", "<img src=\"https://x.org/a.png\" alt=\"Cat\" />",
                    "<span class=\"qb-web-image\" role=\"img\" aria-label=\"Cat\">Web image not loaded</span>", {}, false, false},
        ElementCase{"localImageStillLoaded", "<img src=\"a.png\" alt=\"Cat\" />", "<img src=\"a.png\" alt=\"Cat\" />", {}, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

SharingOptions attachments(AttachmentHandling handling, bool anyType = false) {
    SharingOptions o;
    o.attachmentHandling = handling;
    o.attachmentsMayBeAnyType = anyType;
    return o;
}

INSTANTIATE_TEST_SUITE_P(
    Attachments, Elements,
    testing::Values(
        ElementCase{"card", "<a href=\".attachments/My%20Cat.png\">the cat</a>",
                    "<a href=\".attachments/My%20Cat.png\" class=\"qb-attachment qb-attachment-card\" data-qb-attachment=\"My Cat.png\">"
                    "<span class=\"qb-attachment-icon\" aria-hidden=\"true\">\xF0\x9F\x93\x8E</span><span class=\"qb-attachment-name\">the cat"
                    "</span><span class=\"qb-attachment-kind\">png</span></a>",
                    attachments(AttachmentHandling::chip)},
        ElementCase{"emptyCardShowsTheName", "<a href=\"pics/a.jpg\"></a>",
                    "<a href=\"pics/a.jpg\" class=\"qb-attachment qb-attachment-card\" data-qb-attachment=\"pics/a.jpg\">"
                    "<span class=\"qb-attachment-icon\" aria-hidden=\"true\">\xF0\x9F\x93\x8E</span><span class=\"qb-attachment-name\">a.jpg"
                    "</span><span class=\"qb-attachment-kind\">jpg</span></a>",
                    attachments(AttachmentHandling::chip)},
        ElementCase{"stripKeepsTheText", "see <a href=\"a.png\">the <em>cat</em></a>.", "see the <em>cat</em>.", attachments(AttachmentHandling::strip)},
        ElementCase{"keepLinks", "<a href=\"a.png\">x</a>", "<a href=\"a.png\">x</a>", attachments(AttachmentHandling::keepLinks)},
        ElementCase{"pdfOnlyWithAnyType", "<a href=\"a.pdf\">x</a>", "<a href=\"a.pdf\">x</a>", attachments(AttachmentHandling::strip)},
        ElementCase{"pdfWithAnyType", "<a href=\"a.pdf\">x</a>", "x", attachments(AttachmentHandling::strip, true)},
        ElementCase{"webAndNotesAreNoAttachments", "<a href=\"https://x.org/a.png\">w</a><a href=\"Other.md\">n</a><a href=\"../a.png\">u</a>",
                    "<a href=\"https://x.org/a.png\">w</a><a href=\"Other.md\">n</a><a href=\"../a.png\">u</a>",
                    attachments(AttachmentHandling::strip, true)},
        ElementCase{"otherLinksCloseNormally", "<a href=\"#top\">t</a> <a href=\"a.png\">i</a>", "<a href=\"#top\">t</a> i",
                    attachments(AttachmentHandling::strip)}),
    [](const auto& info) { return std::string(info.param.name); });

const SharingOptions kTrusted = with([](SharingOptions& o) { o.stripActiveContent = false; });

INSTANTIATE_TEST_SUITE_P(
    ActiveContent, Elements,
    testing::Values(
        ElementCase{"eventHandlers", "<div onclick=\"x()\" class=\"a\" ONMOUSEOVER='y'>t</div>", "<div class=\"a\">t</div>"},
        ElementCase{"javascriptLink", "<a href=\"javascript:alert(1)\">x</a>", "<a>x</a>"},
        ElementCase{"obfuscatedScheme", "<a href=\" jav&#x61;script&colon;alert(1)\">x</a><a href=\"java\tscript:x\">y</a>", "<a>x</a><a>y</a>"},
        ElementCase{"vbscript", "<form action=\"VBScript:x\"><button formaction=\"vbscript:y\">b</button></form>", "<form><button>b</button></form>"},
        ElementCase{"dataHTML", "<iframe src=\"data:text/html,<script>x</script>\"></iframe>", "<iframe></iframe>"},
        ElementCase{"dataImageKept", "<img src=\"data:image/png;base64,AAAA\" alt=\"\" />", "<img src=\"data:image/png;base64,AAAA\" alt=\"\" />"},
        ElementCase{"svgDataLinkRefused", "<a href=\"data:image/svg+xml;base64,AAAA\">x</a>", "<a>x</a>"},
        ElementCase{"svgAnimation", "<svg><animate attributeName=\"href\" values=\"javascript:x\"/></svg>", "<svg><animate attributeName=\"href\" /></svg>"},
        ElementCase{"ordinaryLinksKept", "<a href=\"https://x.org/?a=1&amp;b=2\" title=\"t\">x</a>", "<a href=\"https://x.org/?a=1&amp;b=2\" title=\"t\">x</a>"},
        ElementCase{"trustedViewKeepsThem", "<a href=\"javascript:x\" onclick=\"y\">x</a>", "<a href=\"javascript:x\" onclick=\"y\">x</a>", kTrusted}),
    [](const auto& info) { return std::string(info.param.name); });

// MARK: figures

class Figures : public testing::TestWithParam<TextCase> {};

TEST_P(Figures, WrapLoneImagesWithAltText) { EXPECT_EQ(makeFigures(GetParam().input), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Cases, Figures,
    testing::Values(TextCase{"alone", "<p><img src=\"a.png\" alt=\"A &amp; B\" /></p>",
                             "<figure class=\"qb-figure\"><img src=\"a.png\" alt=\"A &amp; B\" /><figcaption>A &amp; B</figcaption></figure>"},
                    TextCase{"emptyAltStays", "<p><img src=\"a.png\" alt=\"\" /></p>", "<p><img src=\"a.png\" alt=\"\" /></p>"},
                    TextCase{"withTextStays", "<p>x <img src=\"a.png\" alt=\"A\" /></p>", "<p>x <img src=\"a.png\" alt=\"A\" /></p>"},
                    TextCase{"twoImagesStay", "<p><img src=\"a\" alt=\"A\" /><img src=\"b\" alt=\"B\" /></p>",
                             "<p><img src=\"a\" alt=\"A\" /><img src=\"b\" alt=\"B\" /></p>"},
                    // A raw single-quoted alt may hold markup: the caption is text.
                    TextCase{"captionIsText", "<p><img src='a' alt='<b onclick=x>' /></p>",
                             "<figure class=\"qb-figure\"><img src='a' alt='<b onclick=x>' /><figcaption>&lt;b onclick=x&gt;</figcaption></figure>"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

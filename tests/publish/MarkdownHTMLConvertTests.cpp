// Whole notes through the converter: the passes together with cmark-gfm, as preview and binding
// call it, and the fragment of a note with every construct read back by an HTML parser.
#include "QBCore/publish/QBHTMLEscape.hpp"
#include "QBCore/publish/QBMarkdownHTML.hpp"
#include "QBCore/publish/QBMarkdownHTMLPage.hpp"

#include <gmock/gmock.h>
#include <libxml/HTMLparser.h>
#include <libxml/xmlerror.h>

#include <random>
#include <regex>

using testing::HasSubstr;
using testing::Not;

namespace {

std::string html(std::string_view markdown, const SharingOptions& sharing = {}, const QBMarkdownHTML::Options& options = {}) {
    return QBMarkdownHTML::convert(markdown, sharing, options);
}

std::vector<std::string> all(const std::string& text, const std::string& pattern) {
    std::vector<std::string> found;
    const std::regex re(pattern);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
        found.push_back(it->size() > 1 ? (*it)[1].str() : it->str());
    return found;
}

// The problems libxml2's HTML parser reports for a fragment, other than its not knowing the
// HTML5 element names (section, figure, mark, …).
std::vector<std::string> parseProblems(const std::string& fragment, bool wholePage = false) {
    std::vector<std::string> problems;
    const std::string document =
        wholePage ? fragment : "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>t</title></head><body>" + fragment + "</body></html>";
    htmlParserCtxtPtr context = htmlNewParserCtxt();
    xmlSetStructuredErrorFunc(&problems, [](void* into, xmlErrorPtr error) {
        if (error->code == XML_HTML_UNKNOWN_TAG) return;
        static_cast<std::vector<std::string>*>(into)->push_back(std::to_string(error->line) + ": " + (error->message ? error->message : "?"));
    });
    htmlDocPtr doc = htmlCtxtReadMemory(context, document.data(), static_cast<int>(document.size()), nullptr, "UTF-8", HTML_PARSE_NONET);
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    if (!doc) problems.push_back("no document");
    if (doc) xmlFreeDoc(doc);
    htmlFreeParserCtxt(context);
    return problems;
}

const char* const kEveryConstruct = R"MD(---
id: 11111111-2222-3333-4444-555555555555
created: 2024-05-01T09:30:00Z
qb-tasks: 3:AAAAAAAA-0000-0000-0000-000000000001,5:AAAAAAAA-0000-0000-0000-000000000002
---
# Every construct #book/draft
Intro with [[Other & Note]], #tag, @20240501, ==highlight==, ::legacy::, ~~gone~~ and **bold** at https://example.org/#x.

- [ ] Buy milk due:2024-05-01 priority:high
	- nested item with `#code` and <span style="color:#f00">red</span>
- [/] Draft the chapter[^1]
1. first
2. second
| a | b |
|---|---|
| 1 | [[Cell]] |
> a quote
> [!NOTE] Heads up
> inside the box
![Cover|300](.attachments/cover.png)

![](.attachments/plain.png)
[the plan](.attachments/plan.png) and ![web](https://example.org/w.png)
<script>alert(1)</script>
<div onclick="steal()">raw <b>html</b></div>
<a href="javascript:alert(1)">bad link</a>
<!-- a comment -->
```cpp
	int main() { return 0; } // <title> #tag [[x]]
```
Text
---
Line one
line two

[^1]: The footnote
continues here.
)MD";

TEST(Convert, AFragmentWithEveryConstructIsWellFormed) {
    // The check itself sees misnested and stray tags.
    ASSERT_THAT(parseProblems("<p><span>x</p></span>"), Not(testing::IsEmpty()));
    ASSERT_THAT(parseProblems("<div><p>x</div></li>"), Not(testing::IsEmpty()));
    QBMarkdownHTML::Options options;
    options.taskIDs = {"AAAAAAAA-0000-0000-0000-000000000001", "AAAAAAAA-0000-0000-0000-000000000002"};
    options.interactiveCheckboxes = true;
    options.idPrefix = "n7-";
    SharingOptions sharing;
    sharing.backlinkClickable = true;
    for (bool hardBreaks : {false, true}) {
        options.hardBreaks = hardBreaks;
        const std::string fragment = html(kEveryConstruct, sharing, options);
        EXPECT_THAT(parseProblems(fragment), testing::IsEmpty()) << fragment;
        EXPECT_THAT(parseProblems(QBMarkdownHTMLPage::page(fragment, "A & B"), true), testing::IsEmpty());
        // Everything the note asked for is there, and nothing that would run.
        for (const char* piece :
             {"<table>", "<mark>highlight</mark>", "<del>gone</del>", "class=\"qb-admonition qb-admonition-note\"", "<figure class=\"qb-figure\">",
              "qb-attachment-card", "id=\"n7-fn-1\"", "&lt;script&gt;", "<code class=\"language-cpp\">", "<hr />", "<ol>"})
            EXPECT_THAT(fragment, HasSubstr(piece));
        for (const char* piece : {"onclick", "javascript:", "<script", "a comment", "qbid", "---\nid:"}) EXPECT_THAT(fragment, Not(HasSubstr(piece)));
        EXPECT_EQ(fragment.find("<br />") != std::string::npos, hardBreaks);
    }
}

TEST(Convert, NotesMixedFromEveryConstructStayWellFormed) {
    // Our markup goes in between the author's at many places (spans in list items, headings,
    // tables and quotes; boxes; footnotes): any order of the pieces must still nest properly.
    const std::vector<std::string> pieces = {
        "# Head #tag [[Link]]", "## Sub ==hi==", "- item #t", "\t- nested [[A|B]]", "\t\t- [ ] deep task due:2024-01-01",
        "- [x] done priority:high", "- [/] doing", "- [-] dropped", "1. one", "2. two", "| a | b |", "|---|---|",
        "| [[x]] | #y |", "> quote #q", "> [!NOTE] Title [[N]]", "> [!CAUTION]", "plain ::old:: text @20240101",
        "text[^1] more[^x]", "[^1]: foot #tag", "[^x]: other", "![Alt|120](a.png)", "![](b.png)", "[file](.attachments/c.png)",
        "![w](https://x.org/w.png)", "```", "\tcode\t#x", "`code [[x]]`", "---", "***", "", "", "<!-- c -->",
        "https://x.org/#a==b==", "**bold #t** and _em_", "~~gone~~", "<script>x</script>", "Text\\", "a  ",
    };
    std::mt19937 random(7);
    QBMarkdownHTML::Options options;
    options.taskIDs = {"0A", "0B", "0C", "0D", "0E", "0F", "1A", "1B"};
    options.interactiveCheckboxes = true;
    options.loadWebImages = false;
    for (int note = 0; note < 300; ++note) {
        std::string markdown;
        const int lines = 1 + static_cast<int>(random() % 25);
        for (int i = 0; i < lines; ++i) markdown += pieces[random() % pieces.size()] + "\n";
        SharingOptions sharing;
        sharing.stripTags = note % 3 == 0;
        sharing.taskMode = static_cast<TaskExportMode>(note % 3);
        sharing.backlinkClickable = note % 2 == 0;
        options.hardBreaks = note % 5 == 0;
        const std::string fragment = html(markdown, sharing, options);
        ASSERT_THAT(parseProblems(fragment), testing::IsEmpty()) << markdown << "\n----\n" << fragment;
    }
}

TEST(Convert, TheNthTaskCheckboxCarriesTheNthIdentity) {
    // The task line in the fence has an identity in the front matter too and must not shift the
    // ones after it; a quoted one is no task line to the note file and takes no identity.
    const std::string note = "- [ ] one\n```\n- [ ] code sample\n```\n> - [ ] quoted\n\n- [x] three\n\t- [/] four\n";
    QBMarkdownHTML::Options options;
    options.taskIDs = {"0001", "0002", "0003", "0004"};
    options.interactiveCheckboxes = true;
    const std::string out = html(note, {}, options);
    EXPECT_THAT(all(out, "data-task-id=\"([0-9]+)\""), testing::ElementsAre("0001", "0003", "0004"));
    EXPECT_THAT(out, Not(HasSubstr("disabled")));
    EXPECT_THAT(out, HasSubstr("<input type=\"checkbox\" checked=\"\" data-task-id=\"0003\" /> three"));
    EXPECT_THAT(out, HasSubstr("<input type=\"checkbox\" data-task-id=\"0004\" data-task-state=\"in-progress\" /> four"));
    // Without identities the boxes are drawn, unbound and disabled.
    EXPECT_THAT(all(html(note), "<input[^>]*>"), testing::Each(HasSubstr("disabled=\"\"")));
}

TEST(Convert, TaskModes) {
    const std::string note = "Plan\n- [ ] Send proofs due:2024-05-01 priority:high\n- [x] Done thing\nEnd due:2024-01-01\n";
    SharingOptions lines;
    lines.taskMode = TaskExportMode::stripLines;
    EXPECT_EQ(html(note, lines), "<p>Plan</p>\n<p>End due:2024-01-01</p>\n");
    SharingOptions metadata;
    metadata.taskMode = TaskExportMode::stripMetadata;
    const std::string stripped = html(note, metadata);
    EXPECT_THAT(stripped, HasSubstr("/> Send proofs</li>"));
    EXPECT_THAT(stripped, Not(HasSubstr("priority")));
    EXPECT_THAT(stripped, HasSubstr("End due:2024-01-01"));  // no task line, no marker
}

TEST(Convert, OutlineIndentationAndTypedBlocks) {
    EXPECT_EQ(html("\t- item\n\t\t- [ ] task\n"),
              "<ul>\n<li>item\n<ul>\n<li><input type=\"checkbox\" disabled=\"\" /> task</li>\n</ul>\n</li>\n</ul>\n");
    EXPECT_EQ(html("\t\tJust words"), "<p>Just words</p>\n");
    EXPECT_EQ(html("```\n\tx\n```"), "<pre><code>    x\n</code></pre>\n");
    EXPECT_EQ(html("> q\nafter\n# H\ntext\n---"), "<blockquote>\n<p>q</p>\n</blockquote>\n<p>after</p>\n<h1>H</h1>\n<p>text</p>\n<hr />\n");
}

TEST(Convert, ScriptsAndDocumentTagsShowAsText) {
    EXPECT_EQ(html("<script>alert(1)</script>"), "<p>&lt;script&gt;alert(1)&lt;/script&gt;</p>\n");
    EXPECT_EQ(html("<title>x</title>"), "<p>&lt;title&gt;x&lt;/title&gt;</p>\n");
}

TEST(Convert, FrontMatter) {
    EXPECT_EQ(html("---\nid: 11111111-2222-3333-4444-555555555555\ncreated: 2024-05-01T09:30:00Z\n---\nBody"), "<p>Body</p>\n");
    // Never closed: not front matter, so the first line stays (a rule).
    EXPECT_EQ(html("---\nBody"), "<hr />\n<p>Body</p>\n");
}

TEST(Convert, Images) {
    EXPECT_EQ(html("![A cat](cat.png)"), "<figure class=\"qb-figure\"><img src=\"cat.png\" alt=\"A cat\" /><figcaption>A cat</figcaption></figure>\n");
    EXPECT_EQ(html("![](cat.png)"), "<p><img src=\"cat.png\" alt=\"\" /></p>\n");
    QBMarkdownHTML::Options offline;
    offline.loadWebImages = false;
    EXPECT_EQ(html("![w](https://x.org/w.png)", {}, offline),
              "<p><span class=\"qb-web-image\" role=\"img\" aria-label=\"w\">Web image not loaded</span></p>\n");
}

TEST(Convert, CommentsAreKeptWhenAsked) {
    SharingOptions keep;
    keep.stripComments = false;
    EXPECT_EQ(html("a <!-- c --> b", keep), "<p>a <!-- c --> b</p>\n");
    EXPECT_EQ(html("a <!-- c --> b"), "<p>a  b</p>\n");
}

TEST(Convert, EachNoteConvertsOnItsOwn) {
    // Binding converts note by note: an unclosed fence or comment ends with its note, and the
    // footnote ids of two notes differ by their prefixes.
    QBMarkdownHTML::Options first, second;
    first.idPrefix = "c1-";
    second.idPrefix = "c2-";
    const std::string a = html("x[^1]\n\n[^1]: A\n\n```\nunclosed\n<!-- open", {}, first);
    const std::string b = html("y[^1]\n\n[^1]: B", {}, second);
    EXPECT_THAT(a, HasSubstr("id=\"c1-fnref-1\""));
    EXPECT_THAT(b, HasSubstr("<p>y<sup class=\"footnote-ref\"><a href=\"#c2-fn-1\" id=\"c2-fnref-1\">1</a></sup></p>"));
    EXPECT_THAT(parseProblems(a + b), testing::IsEmpty());
}

// MARK: escaping

struct EscapeCase {
    std::string input, text, attribute, url, css, xml;
};

TEST(Escape, EachContextGetsItsOwnForm) {
    const std::vector<EscapeCase> cases = {
        {"a&b", "a&amp;b", "a&amp;b", "a%26b", "a\\26 b", "a&amp;b"},
        {"<\"'>", "&lt;&quot;&#39;&gt;", "&lt;&quot;&#39;&gt;", "%3C%22%27%3E", "\\3C \\22 \\27 \\3E ", "&lt;&quot;&#39;&gt;"},
        {"Ünï code/?#", "Ünï code/?#", "Ünï code/?#", "%C3%9Cn%C3%AF%20code%2F%3F%23", "Ünï code/?#", "Ünï code/?#"},
        {"line\nbreak\x01", "line\nbreak\x01", "line\nbreak\x01", "line%0Abreak%01", "line\\A break\\1 ", "line\nbreak"},
        {"</style>\\", "&lt;/style&gt;\\", "&lt;/style&gt;\\", "%3C%2Fstyle%3E%5C", "\\3C /style\\3E \\5C ", "&lt;/style&gt;\\"},
        {"keep-._~", "keep-._~", "keep-._~", "keep-._~", "keep-._~", "keep-._~"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(QBHTMLEscape::text(c.input), c.text);
        EXPECT_EQ(QBHTMLEscape::attribute(c.input), c.attribute);
        EXPECT_EQ(QBHTMLEscape::urlComponent(c.input), c.url);
        EXPECT_EQ(QBHTMLEscape::cssString(c.input), c.css);
        EXPECT_EQ(QBHTMLEscape::xml(c.input), c.xml);
    }
    EXPECT_EQ(QBHTMLEscape::xml("a\xEF\xBF\xBE" "b"), "ab");  // U+FFFE is no XML character
}

TEST(Page, WrapsTheFragmentWithItsTitleEscaped) {
    const std::string page = QBMarkdownHTMLPage::page("<p>x</p>\n", "Tom & <Jerry>");
    EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\n<html lang=\"en\">"));
    EXPECT_THAT(page, HasSubstr("<title>Tom &amp; &lt;Jerry&gt;</title>"));
    EXPECT_THAT(page, HasSubstr("<article class=\"qb-note\">\n<p>x</p>\n</article>"));
    EXPECT_THAT(page, HasSubstr(".qb-admonition"));
}

}  // namespace

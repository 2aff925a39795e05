// Bind assembly: roles and role headings, book notes split into sections, the order and
// numbering of parts and chapters, headings, the table of contents, scene breaks, front and
// back matter, footnotes kept apart per note, escaping of every text that lands in markup.
#include "QBCore/publish/QBBindAssembler.hpp"

#include <gmock/gmock.h>

namespace {

using testing::HasSubstr;
using testing::Not;
using Role = QBBindNoteRole;

// Where `needle` first stands in `haystack`; fails the test when it is absent.
std::size_t at(const std::string& haystack, const std::string& needle) {
    const auto found = haystack.find(needle);
    EXPECT_NE(found, std::string::npos) << "missing: " << needle;
    return found;
}

std::size_t count(const std::string& haystack, const std::string& needle) {
    std::size_t n = 0;
    for (auto i = haystack.find(needle); i != std::string::npos; i = haystack.find(needle, i + 1)) ++n;
    return n;
}

QBBindAssembler::Options options(const std::string& tag = "novel/second-pass", const std::string& author = "Jane Austen") {
    QBBindAssembler::Options o;
    o.context.tagName = tag;
    o.context.author = author;
    o.context.zoneID = "UTC";
    return o;
}

TEST(BindRoles, RawValuesOfTheManuscriptRoleProperty) {
    const std::vector<std::pair<std::string, std::optional<Role>>> cases{
        {"chapter", Role::chapter},        {"part", Role::part},          {"scene", Role::scene},
        {"book", Role::book},              {"chapters", Role::book},      {"title-page", Role::titlePage},
        {"front-matter", Role::frontMatter}, {"end-matter", Role::endMatter}, {"plain", Role::plain},
        {"skip", Role::skip},              {" Chapter ", Role::chapter},  {"title_page", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [raw, role] : cases) EXPECT_EQ(parseNoteRole(raw), role) << raw;
    EXPECT_EQ(rawValue(Role::titlePage), "title-page");
    EXPECT_EQ(rawValue(Role::endMatter), "end-matter");
}

TEST(BindRoles, RoleHeadingsInEveryLanguage) {
    const std::vector<std::tuple<std::string, std::optional<Role>, std::string>> cases{
        {"# Chapitre: Le départ", Role::chapter, "Le départ"},
        {"  # Chapter:   The Start  ", Role::chapter, "The Start"},
        {"# CAPÍTULO: Uno", Role::chapter, "Uno"},
        {"# Kapitel: Eins: Anfang", Role::chapter, "Eins: Anfang"},
        {"# 章: 始まり", Role::chapter, "始まり"},
        {"# Teil: Erster", Role::part, "Erster"},
        {"# Vorspann: Widmung", Role::frontMatter, "Widmung"},
        {"# Anhang: Quellen", Role::endMatter, "Quellen"},
        {"# Überspringen: Notizen", Role::skip, "Notizen"},
        {"# overslaan: x", Role::skip, "x"},
        {"# Part Two", std::nullopt, ""},
        {"## Chapter: Deeper", std::nullopt, ""},
        {"#Chapter: no space", std::nullopt, ""},
        {"# Scene: not a keyword", std::nullopt, ""},
        {"Chapter: not a heading", std::nullopt, ""},
    };
    for (const auto& [line, role, title] : cases) {
        const auto heading = QBBindRoleKeywords::roleHeading(line);
        ASSERT_EQ(heading.has_value(), role.has_value()) << line;
        if (!heading) continue;
        EXPECT_EQ(heading->role, *role) << line;
        EXPECT_EQ(heading->title, title) << line;
    }
}

TEST(BindBookNotes, SplitAtRoleHeadingsOutsideCode) {
    const auto sections = QBBindAssembler::splitBook(
        "Opening words.\n# Part: One\nPart text\n# Chapter: Arrival\nFirst\n```\n# Chapter: inside code\n```\n"
        "# Skip: Notes to self\nsecret\n# Back: Acknowledgements\nThanks\n");
    ASSERT_EQ(sections.size(), 5u);
    EXPECT_EQ(sections[0].role, Role::plain);
    EXPECT_EQ(sections[0].body, "Opening words.\n");
    EXPECT_EQ(sections[1].role, Role::part);
    EXPECT_EQ(sections[1].title, "One");
    EXPECT_EQ(sections[2].role, Role::chapter);
    EXPECT_EQ(sections[2].body, "First\n```\n# Chapter: inside code\n```\n");
    EXPECT_EQ(sections[3].role, Role::skip);
    EXPECT_EQ(sections[4].role, Role::endMatter);
    EXPECT_EQ(sections[4].title, "Acknowledgements");
    EXPECT_EQ(QBBindAssembler::splitBook("# Chapter: Only\ntext").size(), 1u);
}

TEST(BindMarkdownPasses, ParagraphPerLineAndHeadingsMovedDown) {
    const std::vector<std::pair<std::string, std::string>> perLine{
        {"one\ntwo\n", "one\n\ntwo\n"},
        {"one\n\ntwo", "one\n\ntwo"},
        {"- a\n- b\n\tnested\n", "- a\n- b\n\tnested\n"},
        {"text\n- list\n", "text\n- list\n"},
        {"| a |\n| - |\n| 1 |", "| a |\n| - |\n| 1 |"},
        {"> q\n> r", "> q\n> r"},
        {"text\n```\ncode\nmore\n```\nafter", "text\n\n```\ncode\nmore\n```\n\nafter"},
    };
    for (const auto& [in, out] : perLine) EXPECT_EQ(QBBindAssembler::paragraphPerLine(in), out) << in;

    const std::vector<std::tuple<std::string, std::string, std::string>> demote{
        {"# The Start\nText\n## Sub\n", "The Start", "Text\n### Sub\n"},
        {"# Other\nText\n", "The Start", "## Other\nText\n"},
        {"Text\n# The Start\n", "The Start", "Text\n## The Start\n"},
        {"###### Six\n####### seven\n", "", "###### Six\n####### seven\n"},
        {"```\n# code\n```\n#hashtag\n", "", "```\n# code\n```\n#hashtag\n"},
    };
    for (const auto& [in, title, out] : demote) EXPECT_EQ(QBBindAssembler::demoteHeadings(in, title), out) << in;

    const std::vector<std::pair<std::string, std::string>> titles{
        {"03 Arrival", "Arrival"}, {"12 - Storm", "Storm"}, {"4. Home", "Home"}, {"07_Night", "Night"},
        {"1984", "1984"},          {"2001 A Space Odyssey", "2001 A Space Odyssey"}, {"3rd Act", "3rd Act"}, {"Arrival", "Arrival"},
    };
    for (const auto& [in, out] : titles) EXPECT_EQ(QBBindAssembler::displayTitle(in), out) << in;
}

// A small novel: front matter, two parts, chapters with scenes, a skipped note, back matter.
std::vector<QBBindNoteInput> novel() {
    return {
        {"Preface", "A word first.\n", Role::frontMatter},
        {"Beginnings", "Where it starts.\n", Role::part},
        {"02 Arrival", "# Arrival\nShe came.\n", Role::chapter},
        {"Arrival, scene two", "Later that day.\n", Role::scene},
        {"Arrival, scene three", "Night.\n", Role::scene},
        {"Notes", "secret plans\n", Role::skip},
        {"Departure", "", Role::chapter},
        {"Opening scene", "Morning.\n", Role::scene},
        {"Endings", "", Role::part},
        {"Fish & <Chips>", "Supper.\n", Role::chapter},
        {"Afterword", "Thanks.\n", Role::endMatter},
    };
}

TEST(BindAssembly, PartsChaptersScenesAndMatterInOrder) {
    const auto book = QBBindAssembler::assemble(novel(), QBBindSpec{}, options());
    const std::string& h = book.body;
    EXPECT_EQ(book.title, "Second Pass");
    EXPECT_THAT(h, Not(HasSubstr("secret plans")));

    // Front matter, then the main text, then the back matter.
    const auto titlePage = at(h, "<div class=\"bind-titlepage\">");
    const auto toc = at(h, "<nav class=\"bind-toc\" aria-label=\"Contents\">");
    const auto preface = at(h, "A word first.");
    const auto part1 = at(h, "<h1 class=\"bind-part\" id=\"bind-toc-chapter-1\" data-title=\"Beginnings\">Part I<br>Beginnings</h1>");
    const auto chapter1 = at(h, "<h1 class=\"bind-chapter\" id=\"bind-toc-chapter-2\" data-title=\"Arrival\">Chapter 1<br>Arrival</h1>");
    const auto chapter2 = at(h, ">Chapter 2<br>Departure</h1>");
    const auto part2 = at(h, ">Part II<br>Endings</h1>");
    const auto chapter3 = at(h, ">Chapter 3<br>Fish &amp; &lt;Chips&gt;</h1>");
    const auto afterword = at(h, "Thanks.");
    EXPECT_LT(titlePage, toc);
    EXPECT_LT(toc, preface);
    EXPECT_LT(preface, part1);
    EXPECT_LT(part1, chapter1);
    EXPECT_LT(chapter1, chapter2);
    EXPECT_LT(chapter2, part2);
    EXPECT_LT(part2, chapter3);
    EXPECT_LT(chapter3, afterword);
    EXPECT_THAT(h, HasSubstr("data-title=\"Fish &amp; &lt;Chips&gt;\""));
    // The note's own first heading repeats its title: the chapter heading says it already.
    EXPECT_EQ(count(h, "Arrival</h"), 1u);

    // Scene breaks between scenes with text before them in the chapter, never after a heading.
    EXPECT_EQ(count(h, "<hr class=\"bind-scene-break\">"), 2u);
    EXPECT_LT(at(h, "She came."), at(h, "<hr class=\"bind-scene-break\">"));
    EXPECT_EQ(h.find("<hr class=\"bind-scene-break\">", chapter2), std::string::npos);

    ASSERT_EQ(book.toc.size(), 5u);
    EXPECT_EQ(book.toc[0].kind, QBBindTOCEntry::Kind::part);
    EXPECT_EQ(book.toc[0].title, "Part I: Beginnings");
    EXPECT_EQ(book.toc[4].title, "Chapter 3: Fish & <Chips>");
    EXPECT_THAT(h, HasSubstr("<li class=\"bind-toc-entry bind-toc-entry-chapter\"><a href=\"#bind-toc-chapter-5\">Chapter 3: Fish &amp; "
                             "&lt;Chips&gt;</a> <span class=\"toc-page\" data-target-id=\"bind-toc-chapter-5\"></span></li>"));
    EXPECT_THAT(h, HasSubstr("<h1 class=\"bind-toc-title\">Contents</h1>\n<ol class=\"bind-toc-list\">"));
    EXPECT_EQ(count(h, "<div class=\"bind-pagebreak\"></div>"), 5u + 1u + 1u);  // before each heading, after the preface, before the afterword
    EXPECT_GT(book.wordCount, 5);
    EXPECT_THAT(book.html, testing::StartsWith("<!DOCTYPE html>\n<html lang=\"en\">"));
    EXPECT_THAT(book.html, HasSubstr("<title>Second Pass</title>"));
}

TEST(BindAssembly, TitlePageTokensWithoutValuesLeaveNothingVisible) {
    QBBindSpec spec;
    spec.frontMatter.titlePage.subtitle = "A novel by {author}";
    auto book = QBBindAssembler::assemble({{"One", "x", Role::chapter}}, spec, options("drafts", ""));
    EXPECT_THAT(book.body, HasSubstr("<p class=\"bind-title\">Drafts</p>\n<p class=\"bind-subtitle\">A novel by</p>\n</div>"));
    EXPECT_THAT(book.body, Not(HasSubstr("{author}")));
    EXPECT_THAT(book.body, Not(HasSubstr("bind-author")));

    spec.frontMatter.titlePage.title = "<Me> & \"You\"";
    book = QBBindAssembler::assemble({{"One", "x", Role::chapter}}, spec, options("drafts", "Ann"));
    EXPECT_THAT(book.body, HasSubstr("<p class=\"bind-title\">&lt;Me&gt; &amp; \"You\"</p>"));
    EXPECT_THAT(book.html, HasSubstr("<title>&lt;Me&gt; &amp; \"You\"</title>"));
    EXPECT_EQ(book.title, "<Me> & \"You\"");

    // A title-page note takes the generated page's place.
    book = QBBindAssembler::assemble({{"Cover", "**Big Title**", Role::titlePage}, {"One", "x", Role::chapter}}, spec, options());
    EXPECT_THAT(book.body, HasSubstr("<div class=\"bind-titlepage\">\n<p><strong>Big Title</strong></p>\n</div>"));
    EXPECT_THAT(book.body, Not(HasSubstr("bind-title\"")));
}

TEST(BindAssembly, HeadingsFollowTheSpec) {
    QBBindSpec spec;
    spec.headings.h1.prefix = "{n_word}";
    spec.headings.h1.suffix = "\n— {title} —";
    spec.headings.h1.pageBreakBefore = false;
    spec.headings.part.includeInToc = false;
    spec.frontMatter.tableOfContents.include = false;
    const auto book = QBBindAssembler::assemble({{"Intro", "", Role::part}, {"Storm", "Rain.", Role::chapter}}, spec, options());
    EXPECT_THAT(book.body, HasSubstr("<h1 class=\"bind-part\" data-title=\"Intro\">Part I<br>Intro</h1>"));
    EXPECT_THAT(book.body, HasSubstr("<h1 class=\"bind-chapter\" id=\"bind-toc-chapter-1\" data-title=\"Storm\">one<br>— Storm —</h1>"));
    EXPECT_THAT(book.body, Not(HasSubstr("<nav")));
    EXPECT_EQ(count(book.body, "bind-pagebreak"), 1u);
}

TEST(BindAssembly, EachNoteIsConvertedOnItsOwn) {
    const std::vector<QBBindNoteInput> notes{
        {"One", "Claim.[^1]\n\n[^1]: First source.\n\n```\nunclosed fence\n", Role::chapter},
        {"Two", "Another claim.[^1]\n\n[^1]: Second source.\n\nTail <!-- unclosed comment\n", Role::chapter},
        {"Three", "Plain *text* here.\n", Role::chapter},
    };
    const auto book = QBBindAssembler::assemble(notes, QBBindSpec{}, options());
    const std::string& h = book.body;
    EXPECT_THAT(h, HasSubstr("id=\"n1-fn-1\""));
    EXPECT_THAT(h, HasSubstr("href=\"#n1-fn-1\""));
    EXPECT_THAT(h, HasSubstr("id=\"n2-fn-1\""));
    EXPECT_THAT(h, HasSubstr("href=\"#n2-fn-1\""));
    EXPECT_THAT(h, HasSubstr("<p>Plain <em>text</em> here.</p>"));
    EXPECT_THAT(h, HasSubstr(">Chapter 3<br>Three</h1>"));
    // Footnotes stay with their chapter by default.
    EXPECT_LT(at(h, "First source."), at(h, ">Chapter 2<br>Two</h1>"));
}

TEST(BindAssembly, EndnotesGatherAtTheEndOfTheBook) {
    QBBindSpec spec;
    spec.filters.footnotePlacement = QBBindFootnotePlacement::endOfBook;
    const auto book = QBBindAssembler::assemble(
        {{"One", "A.[^a]\n\n[^a]: Note A.\n", Role::chapter}, {"Two", "B.[^b]\n\n[^b]: Note B.\n", Role::chapter}}, spec, options());
    const std::string& h = book.body;
    const auto endnotes = at(h, "<section class=\"bind-endnotes\">");
    EXPECT_LT(at(h, ">Chapter 2<br>Two</h1>"), endnotes);
    EXPECT_LT(endnotes, at(h, "Note A."));
    EXPECT_LT(at(h, "Note A."), at(h, "Note B."));
    EXPECT_THAT(h, HasSubstr("<h3 class=\"bind-endnotes-chapter\">One</h3>"));
}

TEST(BindAssembly, NamedPagesAndProgress) {
    auto o = options();
    o.named.dedication = QBBindNoteInput{"Dedication", "For *M*.", Role::plain};
    o.named.aboutAuthor = QBBindNoteInput{"About", "She writes.", Role::plain};
    std::vector<std::pair<std::size_t, std::size_t>> steps;
    o.progress = [&](std::size_t done, std::size_t total) { steps.emplace_back(done, total); };
    const auto book = QBBindAssembler::assemble({{"One", "x", Role::chapter}}, QBBindSpec{}, o);
    EXPECT_LT(at(book.body, "<div class=\"bind-dedication\">\n<p>For <em>M</em>.</p>"), at(book.body, "Chapter 1"));
    EXPECT_LT(at(book.body, "Chapter 1"), at(book.body, "<div class=\"bind-about-author\">"));
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.back().first, steps.back().second);
    for (std::size_t i = 1; i < steps.size(); ++i) EXPECT_LE(steps[i - 1].first, steps[i].first);
}

TEST(BindAssembly, BookNotesAreBoundByTheirSections) {
    const auto book = QBBindAssembler::assemble(
        {{"My Book", "# Front: Foreword\nHello.\n# Chapter: Arrival\nShe came.\n# Skip: Ideas\nnope\n# Chapter: Home\nBack.\n", Role::book}},
        QBBindSpec{}, options());
    EXPECT_THAT(book.body, HasSubstr(">Chapter 1<br>Arrival</h1>"));
    EXPECT_THAT(book.body, HasSubstr(">Chapter 2<br>Home</h1>"));
    EXPECT_THAT(book.body, Not(HasSubstr("nope")));
    EXPECT_LT(at(book.body, "Hello."), at(book.body, ">Chapter 1<br>"));
}

}  // namespace

// Binding from note files: roles read from the front matter, the spec's tag rules, named pages
// taken from the chosen notes or looked up, file names that stay one file, and the formats.
#include "QBCore/platform/QBUUID.hpp"
#include "QBCore/publish/QBBindEngine.hpp"
#include "support/QBTestSupport.hpp"

#include <gmock/gmock.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using testing::HasSubstr;
using testing::Not;

TEST(BindFileNames, OneSafeFileWhateverThePatternAndTokensSay) {
    QBScopedClock clock(sys_days{2026y / March / 4} + hours{5}, "UTC");
    QBBindTokenContext context;
    context.tagName = "novel/second-pass";
    context.author = "Ann";
    context.zoneID = "UTC";
    const std::vector<std::pair<std::string, std::string>> cases{
        {"{tag_name} - {date_iso}.{ext}", "novel-second-pass - 2026-03-04.epub"},
        {"{tag_display_name}.{ext}", "Second Pass.epub"},
        {"../../{author}.{ext}", "-..-Ann.epub"},
        {"/etc/{author}.{ext}", "-etc-Ann.epub"},
        {"a\\b\tc\nd.{ext}", "a-b-c-d.epub"},
        {"{wordcount}{n}.{ext}", "Untitled.epub"},
        {"{unknown}.{ext}", "{unknown}.epub"},
        {"...", "Untitled.epub"},
        {"  .hidden.{ext} ", "hidden.epub"},
    };
    for (const auto& [pattern, name] : cases) EXPECT_EQ(QBBindEngine::fileName(pattern, context, "epub"), name) << pattern;
    const std::string longName = QBBindEngine::fileName(std::string(300, 'x') + "é.{ext}", context, "epub");
    EXPECT_LE(longName.size(), 240u);
    const std::string cut = QBBindEngine::fileName(std::string(239, 'x') + "éé", context, "epub");
    EXPECT_EQ(cut, std::string(239, 'x')) << "a character is never cut in half";
}

std::string note(const std::string& frontMatter, const std::string& body) {
    return "---\nid: " + QBUUID::random().string() + "\ncreated: 2024-05-01T10:00:00Z\n" + frontMatter + "---\n" + body;
}

class BindEngine : public testing::Test {
protected:
    QBTempDir dir;
    QBBindEngine::Request request;

    fs::path add(const std::string& title, const std::string& frontMatter, const std::string& body) {
        dir.write(title + ".md", note(frontMatter, body));
        request.notes.push_back(dir / (title + ".md"));
        return dir / (title + ".md");
    }
    void SetUp() override {
        request.collectionRoot = dir.path();
        request.tagName = "book";
        request.format = QBBindOutputFormat::htmlBundle;
    }
};

TEST_F(BindEngine, RolesComeFromTheManuscriptRoleProperty) {
    add("Opening", "Manuscript-Role: Part\n", "Part text.\n");
    add("One", "", "No role: a chapter.\n");
    add("Unknown", "manuscript-role: interlude\n", "Bound as a chapter.\n");
    add("Skipped", "manuscript-role: skip\n", "never\n");
    const auto input = QBBindEngine::read(request.notes[0]);
    EXPECT_EQ(input.role, QBBindNoteRole::part);
    EXPECT_EQ(input.noteTitle, "Opening");
    const auto result = QBBindEngine::bind(request);
    EXPECT_THAT(result.bytes, HasSubstr(">Part I<br/>Opening</h1>"));
    EXPECT_THAT(result.bytes, HasSubstr(">Chapter 1<br/>One</h1>"));
    EXPECT_THAT(result.bytes, HasSubstr(">Chapter 2<br/>Unknown</h1>"));
    EXPECT_THAT(result.bytes, Not(HasSubstr("never")));
    EXPECT_EQ(result.fileName.substr(result.fileName.size() - 5), ".html");
    EXPECT_FALSE(result.epub);
}

TEST_F(BindEngine, TagRulesAndNamedPages) {
    add("Intro", "", "Front by tag. #front-matter\n");
    add("Chapter", "", "The story. #book\n");
    add("Draft", "", "Not yet. #wip/later\n");
    add("Appendix", "", "Back by tag. #appendix\n");
    add("Dedication", "", "For M.\n");
    dir.write("About Me.md", note("", "I write.\n"));
    request.spec.filters.skipNotesTagged = "WIP";
    request.spec.frontMatter.includeNotesWithTag = "#front-matter";
    request.spec.backMatter.includeNotesWithTag = "appendix";
    request.spec.frontMatter.dedicationNote = "dedication";
    request.spec.frontMatter.epigraphNote = "Nowhere";
    request.spec.backMatter.aboutAuthorNote = "About Me";
    request.findNote = [&](const std::string& title) -> std::optional<fs::path> {
        if (title == "About Me") return dir / "About Me.md";
        return std::nullopt;
    };
    const auto result = QBBindEngine::bind(request);
    const std::string& h = result.bytes;
    EXPECT_THAT(h, Not(HasSubstr("Not yet.")));
    ASSERT_EQ(result.assembly.toc.size(), 1u) << "only the one chapter is a chapter";
    const auto front = h.find("Front by tag.");
    const auto dedication = h.find("<div class=\"bind-dedication\">");
    const auto chapter = h.find(">Chapter 1<br/>Chapter</h1>");
    const auto back = h.find("Back by tag.");
    const auto about = h.find("<div class=\"bind-about-author\">\n<p>I write.</p>");
    ASSERT_NE(front, std::string::npos);
    ASSERT_NE(dedication, std::string::npos);
    ASSERT_NE(chapter, std::string::npos);
    ASSERT_NE(back, std::string::npos);
    ASSERT_NE(about, std::string::npos);
    EXPECT_LT(dedication, front);
    EXPECT_LT(front, chapter);
    EXPECT_LT(chapter, back);
    EXPECT_LT(back, about);
    EXPECT_EQ(h.find("For M."), h.rfind("For M.")) << "the dedication is not bound a second time as a chapter";
}

TEST_F(BindEngine, RefusesFormatsWithoutABuilderAndUnreadableNotes) {
    add("One", "", "x\n");
    request.format = QBBindOutputFormat::pdf;
    EXPECT_THROW(QBBindEngine::bind(request), QBBindEngineError);
    request.format = QBBindOutputFormat::epub;
    dir.write("Broken.md", "bad \xff byte\n");
    request.notes.push_back(dir / "Broken.md");
    try {
        QBBindEngine::bind(request);
        FAIL();
    } catch (const QBBindEngineError& e) {
        EXPECT_THAT(e.what(), HasSubstr("Broken.md"));
    }
}

}  // namespace

// `quillbook bind` and `quillbook spec` as a user runs them: a small manuscript bound by tag and
// by named notes into EPUB and HTML, file names from the spec's pattern, specs saved, listed
// and shown, and the refusals on stderr.
#include "QBCore/platform/QBUUID.hpp"
#include "support/QBTestSupport.hpp"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::Not;

namespace {

std::string note(const std::string& role, const std::string& body) {
    return "---\nid: " + QBUUID::random().string() + "\ncreated: 2024-05-01T10:00:00Z\nmanuscript-role: " + role + "\n---\n" + body;
}

struct Collection {
    QBTempDir dir;
    QBTempDir out;
    std::string at;

    Collection() {
        at = " --path '" + dir.path().string() + "'";
        dir.write("01 Opening.md", note("part", "The first part. #novel/draft\n"));
        dir.write("02 Arrival.md", note("chapter", "She came. #novel/draft\n"));
        dir.write("03 Storm.md", note("chapter", "Rain & wind. #novel/draft\n"));
        dir.write("04 Ideas.md", note("skip", "secret #novel/draft\n"));
        dir.write("Elsewhere.md", "Not in the book.\n");
    }
};

TEST(BindCommand, BindsATaggedManuscriptIntoAnEPUBNamedByThePattern) {
    QBTempHome home;
    Collection c;
    ASSERT_EQ(QBRunQuillbook("collections add '" + c.dir.path().string() + "' --mode compatible").status, 0);
    for (const char* help : {"bind --help", "spec --help", "spec list --help", "spec show --help", "spec save --help"})
        EXPECT_EQ(QBRunQuillbook(help).status, 0) << help;

    auto run = QBRunQuillbook("bind --tag novel --author 'Jane Austen' -o '" + c.out.path().string() + "'" + c.at);
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_THAT(run.out, HasSubstr("Bound 4 notes"));
    std::vector<fs::path> written;
    for (const auto& e : fs::directory_iterator(c.out.path())) written.push_back(e.path());
    ASSERT_EQ(written.size(), 1u);
    const std::string name = written[0].filename().string();
    EXPECT_THAT(name, testing::MatchesRegex("novel - [0-9]{4}-[0-9]{2}-[0-9]{2}\\.epub"));
    const std::string epub = c.out.read(name);
    EXPECT_EQ(epub.substr(30, 28), "mimetypeapplication/epub+zip");

    // HTML, named notes in the given order, a file named outright.
    const fs::path html = c.out / "book.html";
    run = QBRunQuillbook("bind '03 Storm' '02 Arrival' --format html --json -o '" + html.string() + "'" + c.at);
    ASSERT_EQ(run.status, 0) << run.out;
    const auto report = nlohmann::json::parse(run.out);
    EXPECT_EQ(report["file"], html.string());
    EXPECT_EQ(report["toc"].size(), 2u);
    EXPECT_EQ(report["toc"][0]["title"], "Chapter 1: Storm");
    const std::string page = c.out.read("book.html");
    EXPECT_THAT(page, HasSubstr("Rain &amp; wind."));
    EXPECT_THAT(page, Not(HasSubstr("#novel")));
    EXPECT_THAT(page, HasSubstr(">Chapter 1<br/>Storm</h1>"));
    EXPECT_THAT(page, HasSubstr(">Chapter 2<br/>Arrival</h1>"));
    EXPECT_THAT(page, HasSubstr("<section class=\"bind-chapter-section\">"));
}

TEST(BindCommand, SpecsAreSavedListedAndShown) {
    QBTempHome home;
    Collection c;
    ASSERT_EQ(QBRunQuillbook("collections add '" + c.dir.path().string() + "' --mode compatible").status, 0);
    c.out.write("mine.json", R"({"description": "Mine", "theme": "swiss", "output": {"filenamePattern": "{tag_leaf}/{author}.{ext}"}})");
    auto run = QBRunQuillbook("spec save 'My/Spec' '" + (c.out / "mine.json").string() + "'" + c.at);
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(fs::exists(c.dir / ".config/bindspecs/My-Spec.json")) << run.out;

    const auto listed = nlohmann::json::parse(QBRunQuillbook("spec list --json" + c.at).out);
    ASSERT_EQ(listed.size(), 4u);
    EXPECT_EQ(listed[0]["name"], "Standard Manuscript");
    EXPECT_EQ(listed[0]["builtIn"], true);
    EXPECT_EQ(listed[3]["name"], "My/Spec");
    EXPECT_EQ(listed[3]["theme"], "swiss");

    const auto shown = nlohmann::json::parse(QBRunQuillbook("spec show 'my/spec'" + c.at).out);
    EXPECT_EQ(shown["theme"], "swiss");
    EXPECT_TRUE(shown.contains("createdDate"));
    EXPECT_EQ(nlohmann::json::parse(QBRunQuillbook("spec show paperback" + c.at).out)["page"]["size"], "trade_paperback_6x9");

    // The pattern's "/" never makes a folder; an author left out leaves nothing behind.
    run = QBRunQuillbook("bind --tag novel/draft --spec 'My/Spec' --format html -o '" + c.out.path().string() + "/'" + c.at);
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(fs::is_regular_file(c.out / "draft-.html")) << run.out;
}

TEST(BindCommand, RefusalsOnStderr) {
    QBTempHome home;
    Collection c;
    ASSERT_EQ(QBRunQuillbook("collections add '" + c.dir.path().string() + "' --mode compatible").status, 0);
    c.out.write("newer.json", R"({"schemaVersion": 2})");
    c.out.write("bad.json", R"({"typography": {"lineSpacing": "one_and_a_half"}})");
    const std::vector<std::pair<std::string, std::string>> cases{
        {"bind" + c.at, "Name the notes to bind"},
        {"bind --tag novel 'Elsewhere'" + c.at, "Name the notes to bind"},
        {"bind --tag nothing" + c.at, "No notes carry the tag #nothing"},
        {"bind --tag novel --format mobi" + c.at, "Unknown format \"mobi\""},
        {"bind --tag novel --spec Fancy" + c.at, "No bind spec named \"Fancy\""},
        {"bind 'No Such Note'" + c.at, "No Such Note"},
        {"bind --tag novel --spec '" + (c.out / "newer.json").string() + "'" + c.at,
         "Bind spec uses schema version 2; this app supports up to 1. Upgrade Quillbook to read this spec."},
        {"spec save Mine '" + (c.out / "bad.json").string() + "'" + c.at, "typography.lineSpacing"},
        {"spec save Paperback '" + (c.out / "newer.json").string() + "'" + c.at, "schema version 2"},
        {"spec show Fancy" + c.at, "No bind spec named \"Fancy\""},
    };
    for (const auto& [arguments, message] : cases) {
        const auto run = QBRunShell("'" + std::string(QB_QUILLBOOK_BINARY) + "' " + arguments + " 2>&1 >/dev/null");
        EXPECT_NE(run.status, 0) << arguments;
        EXPECT_THAT(run.out, HasSubstr(message)) << arguments;
    }
    c.out.write("ok.json", "{}");
    const auto preset = QBRunQuillbook("spec save 'paperback' '" + (c.out / "ok.json").string() + "'" + c.at);
    EXPECT_NE(preset.status, 0);
    EXPECT_THAT(preset.out, HasSubstr("is a built-in spec"));
}

}  // namespace

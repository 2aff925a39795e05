// `quillbook html` as a user runs it: a note file or a note's title, the checkboxes bound to the
// ids in the note's front matter, the options, the page, and the refusals.
#include "support/QBTestSupport.hpp"

#include <gmock/gmock.h>

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::Not;

namespace {

std::string stdoutOf(const std::string& arguments) {
    return QBRunShell("'" + std::string(QB_QUILLBOOK_BINARY) + "' " + arguments + " 2>/dev/null").out;
}

const char* const kNote =
    "---\n"
    "id: 11111111-2222-3333-4444-555555555555\n"
    "created: 2024-05-01T09:30:00Z\n"
    "qb-tasks: 1:AAAAAAAA-0000-0000-0000-000000000001,3:AAAAAAAA-0000-0000-0000-000000000002\n"
    "---\n"
    "# Groceries #home\n"
    "- [ ] Buy milk due:2024-05-01\n"
    "See [[Pantry]]\n"
    "- [x] Buy bread\n"
    "- [ ] A task the front matter does not know yet\n";

TEST(HTMLCommand, PrintsTheFragmentOfANoteFile) {
    QBTempHome home;
    QBTempDir dir;
    dir.write("Groceries.md", kNote);
    const std::string file = "'" + (dir / "Groceries.md").string() + "'";

    const std::string fragment = stdoutOf("html " + file + " --interactive");
    EXPECT_THAT(fragment, HasSubstr("<h1>Groceries <span class=\"qb-tag\">#home</span></h1>"));
    EXPECT_THAT(fragment, HasSubstr("<input type=\"checkbox\" data-task-id=\"AAAAAAAA-0000-0000-0000-000000000001\" /> Buy milk"));
    EXPECT_THAT(fragment, HasSubstr("<input type=\"checkbox\" checked=\"\" data-task-id=\"AAAAAAAA-0000-0000-0000-000000000002\" /> Buy bread"));
    // No id to carry, so not clickable: a click could not name its task.
    EXPECT_THAT(fragment, HasSubstr("<input type=\"checkbox\" disabled=\"\" /> A task the front matter"));
    EXPECT_THAT(fragment, HasSubstr("<a class=\"backlink\" href=\"quillbook://open?title=Pantry\">Pantry</a>"));
    EXPECT_THAT(fragment, Not(HasSubstr("qb-tasks")));

    const std::string plain = stdoutOf("html " + file + " --strip-tags --tasks strip-lines --links plain");
    EXPECT_EQ(plain, "<h1>Groceries</h1>\n<p>See Pantry</p>\n");
    EXPECT_THAT(stdoutOf("html " + file + " --tasks strip-metadata"), Not(HasSubstr("due:")));
    EXPECT_THAT(stdoutOf("html " + file + " --hard-breaks"), HasSubstr("</ul>\n<p>See"));

    const std::string page = stdoutOf("html " + file + " --page");
    EXPECT_TRUE(page.starts_with("<!DOCTYPE html>")) << page;
    EXPECT_THAT(page, HasSubstr("<title>Groceries</title>"));
    EXPECT_THAT(page, HasSubstr("<style>"));
    EXPECT_THAT(page, HasSubstr("Buy milk"));
}

TEST(HTMLCommand, FindsANoteByTitleInTheCollection) {
    QBTempHome home;
    QBTempDir dir;
    dir.write("Groceries.md", kNote);
    dir.write("Other.md", "# Other\n");
    ASSERT_EQ(QBRunQuillbook("collections add '" + dir.path().string() + "' --mode compatible").status, 0);
    EXPECT_THAT(stdoutOf("html groceries --path '" + dir.path().string() + "'"), HasSubstr("Buy bread"));
}

TEST(HTMLCommand, RefusesWhatItCannotDo) {
    QBTempHome home;
    QBTempDir dir;
    dir.write("Groceries.md", kNote);
    dir.write("bad.md", std::string("caf\xE9\n"));
    ASSERT_EQ(QBRunQuillbook("collections add '" + dir.path().string() + "' --mode compatible").status, 0);
    const std::string at = " --path '" + dir.path().string() + "'";

    const auto wrongMode = QBRunQuillbook("html '" + (dir / "Groceries.md").string() + "' --tasks sometimes");
    EXPECT_NE(wrongMode.status, 0);
    EXPECT_THAT(wrongMode.out, HasSubstr("sometimes"));
    const auto missing = QBRunQuillbook("html 'No Such Note'" + at);
    EXPECT_NE(missing.status, 0);
    EXPECT_THAT(missing.out, HasSubstr("No Such Note"));
    const auto undecodable = QBRunQuillbook("html '" + (dir / "bad.md").string() + "'");
    EXPECT_NE(undecodable.status, 0);
    EXPECT_THAT(undecodable.out, HasSubstr("bad.md"));
    const auto folder = QBRunQuillbook("html '" + dir.path().string() + "'");
    EXPECT_NE(folder.status, 0);
    EXPECT_THAT(folder.out, HasSubstr("is not a note file"));

    const auto help = QBRunQuillbook("html --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_THAT(help.out, HasSubstr("before you publish"));
}

}  // namespace

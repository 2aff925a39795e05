// Renaming tags in bodies and note files: only real tags change, task ids survive, and a file
// is written only while it still holds what was read.
#include "QBCore/notefile/QBDocumentFile.hpp"
#include "QBCore/notefile/QBFrontMatter.hpp"
#include "QBCore/notefile/QBSyncError.hpp"
#include "QBCore/notefile/QBTagRewriter.hpp"
#include "QBCore/platform/QBDigest.hpp"
#include "QBCore/platform/QBISO8601.hpp"
#include "support/QBTestSupport.hpp"

#include <gmock/gmock.h>

namespace fs = std::filesystem;
using ::testing::ElementsAre;

namespace {

std::string rename(std::string_view text, bool descendants, std::string_view from = "proj", std::string_view to = "client") {
    return QBTagRewriter::renameInText(text, from, to, descendants).text;
}

TEST(TagRewriter, OnlyTheTagOrItsDescendantsChange) {
    struct Case {
        const char* text;
        const char* exact;        // without descendants
        const char* descendants;  // with descendants
    };
    const Case cases[] = {
        {"#proj", "#client", "#client"},
        {"#proj/sub #proj/sub/deeper", "#proj/sub #proj/sub/deeper", "#client/sub #client/sub/deeper"},
        {"#project #Proj #projects/x", "#project #Proj #projects/x", "#project #Proj #projects/x"},
        {"(#proj) #proj. #proj_x #proj:done", "(#client) #client. #client_x #client:done", "(#client) #client. #client_x #client:done"},
        {"- [ ] call #proj due:2024-05-01", "- [ ] call #client due:2024-05-01", "- [ ] call #client due:2024-05-01"},
        {"#proj\u0301 #proj\u00e9", "#proj\u0301 #proj\u00e9", "#proj\u0301 #proj\u00e9"},  // other tags: "proj́", "projé"
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rename(c.text, false), c.exact) << c.text;
        EXPECT_EQ(rename(c.text, true), c.descendants) << c.text;
    }
}

TEST(TagRewriter, WhatIsNoTagStaysAsWritten) {
    const std::string text =
        "https://x.org/#proj and a#proj\n"
        "[[Plan#proj]] [site](https://y.org/#proj) ![pic](p.png#proj)\n"
        "`#proj` and ``#proj/sub``\n"
        "```\n"
        "#proj\n"
        "```\n"
        "<!--qb:noindex-->\n"
        "#proj/sub\n"
        "<!--/qb:noindex-->\n";
    for (bool descendants : {false, true}) {
        const auto r = QBTagRewriter::renameInText(text + "#proj/sub last", "proj", "client", descendants);
        EXPECT_EQ(r.text, text + (descendants ? "#client/sub last" : "#proj/sub last"));
        EXPECT_EQ(r.renamed, descendants ? 1u : 0u);
    }
}

TEST(TagRewriter, NewNameMustBeATag) {
    try {
        QBTagRewriter::renameInText("#a", "a", "b c", false);
        FAIL() << "no error";
    } catch (const QBTagRenameError& e) {
        EXPECT_STREQ(e.what(), "Tags can\u2019t contain spaces.");
    }
    EXPECT_THROW(QBTagRewriter::renameInText("#a", "", "b", false), QBTagRenameError);
    const auto r = QBTagRewriter::renameInText("#a\nno\n#a #a/b\r\n#a", "a", "b\u00e9/c", true);
    EXPECT_EQ(r.text, "#b\u00e9/c\nno\n#b\u00e9/c #b\u00e9/c/b\r\n#b\u00e9/c");
    EXPECT_EQ(r.renamed, 4u);
    EXPECT_THAT(r.changedLines, ElementsAre(0u, 2u, 3u));
}

class TagRewriterFile : public ::testing::Test {
protected:
    QBFileFrontMatter frontMatter() const {
        QBFileFrontMatter fm;
        fm.id = *QBUUID::parse("3F2504E0-4F89-41D3-9A0C-0305E82C3301");
        fm.created = *QBISO8601::parse("2024-05-01T09:30:00Z");
        fm.tagRanks = {{"proj", "1"}, {"proj/sub", "2"}, {"other", "3"}};
        return fm;
    }
    QBTempDir dir;
};

TEST_F(TagRewriterFile, TaskLinesKeepTheirIdsAndRanksFollow) {
    const fs::path path = dir / "Plan.md";
    const std::string body = "# Plan #proj\n- [ ] call #proj/sub due:2024-05-01\n- [ ] untouched\n\t- [x] ship #proj\n";
    const auto written = QBDocumentFile::write(path, frontMatter(), body, QBNoteWriteMode::create(), QBDefaultProjectKeywords());
    ASSERT_EQ(written.frontMatter.taskEntries.size(), 3u);

    const auto result = QBTagRewriter::renameInFile(path, "proj", "client", true, nullptr);
    EXPECT_EQ(result.renamed, 3u);
    EXPECT_EQ(result.fileDigest, QBDigest::content(dir.read("Plan.md")));
    const auto read = QBFrontMatter::parse(dir.read("Plan.md"));
    EXPECT_EQ(read.body, "# Plan #client\n- [ ] call #client/sub due:2024-05-01\n- [ ] untouched\n\t- [x] ship #client\n");
    ASSERT_EQ(read.frontMatter.taskEntries.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(read.frontMatter.taskEntries[i].id, written.frontMatter.taskEntries[i].id) << i;
        EXPECT_EQ(read.frontMatter.taskEntries[i].paragraphIndex, written.frontMatter.taskEntries[i].paragraphIndex) << i;
    }
    EXPECT_NE(read.frontMatter.taskEntries[0].hash, written.frontMatter.taskEntries[0].hash);  // refreshed for the new words
    const std::map<std::string, std::string> ranks = {{"client", "1"}, {"client/sub", "2"}, {"other", "3"}};
    EXPECT_EQ(read.frontMatter.tagRanks, ranks);
    EXPECT_EQ(read.frontMatter.id, written.frontMatter.id);
}

TEST_F(TagRewriterFile, NothingToRenameLeavesTheFileAlone) {
    const fs::path path = dir / "Plan.md";
    QBDocumentFile::write(path, frontMatter(), "#project `#proj` #proj/sub\n", QBNoteWriteMode::create(), QBDefaultProjectKeywords());
    const std::string before = dir.read("Plan.md");
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(1));
    const auto mtime = fs::last_write_time(path);
    const auto result = QBTagRewriter::renameInFile(path, "proj", "client", false, nullptr);
    EXPECT_EQ(result.renamed, 0u);
    EXPECT_EQ(dir.read("Plan.md"), before);
    EXPECT_EQ(fs::last_write_time(path), mtime);
}

TEST_F(TagRewriterFile, AFileWithoutFrontMatterIsRewrittenAsPlainText) {
    // Byte-order mark, CRLF and space indentation stay as they were; no front matter is added.
    const std::string text = "\xEF\xBB\xBF#proj first\r\n    - [ ] #proj/sub\r\n---\r\nnot: front matter #proj\r\n";
    dir.write("plain.md", text);
    const auto result = QBTagRewriter::renameInFile(dir / "plain.md", "proj", "client", false, nullptr);
    EXPECT_EQ(result.renamed, 2u);
    EXPECT_EQ(dir.read("plain.md"), "\xEF\xBB\xBF#client first\r\n    - [ ] #proj/sub\r\n---\r\nnot: front matter #client\r\n");
}

TEST_F(TagRewriterFile, AFileChangedSinceReadIsRefusedAndUntouched) {
    const fs::path note = dir / "Plan.md";
    QBDocumentFile::write(note, frontMatter(), "#proj\n", QBNoteWriteMode::create(), QBDefaultProjectKeywords());
    dir.write("plain.md", "#proj\n");
    for (const char* name : {"Plan.md", "plain.md"}) {
        const auto plan = QBTagRewriter::plan(dir / name, "proj", "client", false, nullptr);
        ASSERT_EQ(plan.renamed, 1u) << name;
        const std::string edited = dir.read(name) + "typed elsewhere #proj\n";
        dir.write(name, edited);
        try {
            QBTagRewriter::apply(plan);
            ADD_FAILURE() << name << ": written over a newer file";
        } catch (const QBSyncError& e) {
            EXPECT_TRUE(e.isChangedSinceRead()) << e.what();
            EXPECT_THAT(e.what(), ::testing::HasSubstr(name));
        }
        EXPECT_EQ(dir.read(name), edited) << name;
    }
}

TEST_F(TagRewriterFile, UndecodableAndMissingFilesAreReportedNotWritten) {
    dir.write("latin1.md", "#proj caf\xE9\n");
    try {
        QBTagRewriter::renameInFile(dir / "latin1.md", "proj", "client", false, nullptr);
        ADD_FAILURE() << "no error";
    } catch (const QBSyncError& e) {
        EXPECT_EQ(e.kind(), QBSyncError::Case::readFailed);
        EXPECT_THAT(e.what(), ::testing::HasSubstr("latin1.md"));
    }
    EXPECT_EQ(dir.read("latin1.md"), "#proj caf\xE9\n");
    EXPECT_THROW(QBTagRewriter::renameInFile(dir / "missing.md", "proj", "client", false, nullptr), QBSyncError);
    EXPECT_FALSE(fs::exists(dir / "missing.md"));
}

}  // namespace

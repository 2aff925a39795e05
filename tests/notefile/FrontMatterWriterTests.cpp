#include "QBCore/notefile/QBDocumentFile.hpp"
#include "QBCore/notefile/QBFrontMatter.hpp"
#include "QBCore/notefile/QBSyncError.hpp"
#include "QBCore/notefile/QBTaskHash.hpp"
#include "QBCore/platform/QBDigest.hpp"
#include "QBCore/platform/QBISO8601.hpp"

#include "support/QBTestSupport.hpp"

#include <gtest/gtest.h>

#include <random>

using namespace std::chrono;

namespace {
QBUUID uuid(const char* text) { return *QBUUID::parse(text); }

QBFileFrontMatter minimal() {
    QBFileFrontMatter fm;
    fm.id = uuid("3F2504E0-4F89-41D3-9A0C-0305E82C3301");
    fm.created = *QBISO8601::parse("2024-05-01T09:30:00.750Z");
    return fm;
}
}  // namespace

TEST(FrontMatterWriter, MinimalNoteHasFourLinesBetweenTheDelimiters) {
    const std::string body = "# Title\nText\n";
    EXPECT_EQ(QBFrontMatter::serialize(minimal(), body),
              "---\n"
              "id: 3F2504E0-4F89-41D3-9A0C-0305E82C3301\n"
              "created: 2024-05-01T09:30:00Z\n"
              "qb-cursor: 0\n"
              "qb-hash: " + QBDigest::content(body) + "\n"
              "---\n"
              "# Title\nText\n");
}

TEST(FrontMatterWriter, EveryFieldInItsFixedPlace) {
    QBFileFrontMatter fm = minimal();
    fm.title = "A title: with colon";
    fm.foldedIndices = {3, 1};
    fm.cursorIndex = 7;
    fm.dailyDate = sys_days{year{2024} / 3 / 9};
    fm.taskEntries = {{2, uuid("8C4F0C1E-1111-4222-8333-944455556666"), "abcd1234"},
                      {4, uuid("8C4F0C1E-1111-4222-8333-944455556667"), ""},
                      {5, uuid("8C4F0C1E-1111-4222-8333-944455556668"), std::nullopt}};
    fm.nameLocked = fm.isFavourite = fm.isArchived = fm.isBook = true;
    fm.contentHash = "ignored, recomputed";
    fm.tagRanks = {{"work", "2"}, {"Idea", "1"}, {"idea", "3"}};
    fm.userProperties = {{"status", "done"}, {"Author", "Zoë: editor"}};
    EXPECT_EQ(QBFrontMatter::serialize(fm, ""),
              "---\n"
              "id: 3F2504E0-4F89-41D3-9A0C-0305E82C3301\n"
              "created: 2024-05-01T09:30:00Z\n"
              "title: A title: with colon\n"
              "qb-folded: 3,1\n"
              "qb-cursor: 7\n"
              "qb-daily: 2024-03-09\n"
              "qb-tasks: 2:8C4F0C1E-1111-4222-8333-944455556666:abcd1234,4:8C4F0C1E-1111-4222-8333-944455556667,"
              "5:8C4F0C1E-1111-4222-8333-944455556668\n"
              "qb-name-locked: true\n"
              "qb-favourite: true\n"
              "qb-archived: true\n"
              "qb-book: true\n"
              "qb-hash: e3b0c44298fc1c14\n"
              "qb-tag-rank:\n"
              "  Idea: 1\n"
              "  idea: 3\n"
              "  work: 2\n"
              "Author: Zoë: editor\n"
              "status: done\n"
              "---\n");
}

// Generated notes written and read back: the fields come back, the body comes back as the reader
// gives it, and the stored content hash is the hash of that body.
TEST(FrontMatterWriter, RoundTripOfGeneratedNotes) {
    std::mt19937 rng(20240501);
    auto pick = [&](auto const& list) { return list[rng() % std::size(list)]; };
    // The reader trims values of spaces and tabs; generated values come trimmed so they can
    // compare equal.
    auto trim = [](std::string s) {
        while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
        while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.erase(0, 1);
        return s;
    };
    const char* words[] = {"alpha", "Beta", "ünï", "日本", "🙂", "x:y", "#tag", "  ", "\t", "a-b", "---x"};
    const char* tags[] = {"work", "idea/sub", "日本", "a-b", "🙂"};
    const char* lines[] = {"", "# Heading", "- [ ] task due:2024-05-01", "\t- [x] done one", "    spaced", "```", "  in fence?",
                           "plain text", "---", "- [/] half #work", "\r", "trailing  "};
    for (int n = 0; n < 300; ++n) {
        QBFileFrontMatter fm;
        fm.id = QBUUID::random();
        fm.created = QBInstant{seconds{rng() % 4000000000u}};
        if (rng() % 2) fm.title = trim(std::string(pick(words)) + " " + pick(words));
        if (fm.title && fm.title->empty()) fm.title.reset();
        for (int i = rng() % 4; i > 0; --i) fm.foldedIndices.push_back(static_cast<int>(rng() % 50));
        fm.cursorIndex = static_cast<int>(rng() % 50);
        if (rng() % 2) fm.dailyDate = sys_days{days{static_cast<int>(rng() % 30000)}};
        for (int i = rng() % 4; i > 0; --i) fm.taskEntries.push_back({static_cast<int>(rng() % 50), QBUUID::random(), "0123abcd"});
        fm.nameLocked = rng() % 2, fm.isFavourite = rng() % 2, fm.isArchived = rng() % 2, fm.isBook = rng() % 2;
        for (int i = rng() % 3; i > 0; --i) fm.tagRanks[pick(tags)] = std::to_string(rng() % 9);
        for (int i = rng() % 3; i > 0; --i) fm.userProperties[std::string("key") + std::to_string(rng() % 99)] = trim(pick(words) + std::string("v"));
        std::string body;
        for (int i = rng() % 12; i > 0; --i) body += std::string(pick(lines)) + "\n";

        const std::string text = QBFrontMatter::serialize(fm, body);
        const auto back = QBFrontMatter::parse(text);
        const std::string expectedBody = QBFrontMatter::bodyAsRead(body);
        ASSERT_EQ(back.body, expectedBody) << text;
        EXPECT_EQ(back.frontMatter.contentHash, QBTaskHash::contentHash(back.body));

        QBFileFrontMatter expected = QBFrontMatter::withIndicesForBodyAsRead(fm, body);
        expected.created = floor<seconds>(fm.created);
        expected.contentHash = back.frontMatter.contentHash;
        EXPECT_EQ(back.frontMatter, expected) << text;
        // Writing what was read changes nothing.
        EXPECT_EQ(QBFrontMatter::serialize(back.frontMatter, back.body), text);
    }
}

TEST(FrontMatterWriter, RefusesValuesThatWouldNotReadBack) {
    struct Case { const char* what; std::function<void(QBFileFrontMatter&)> change; std::string named; };
    const Case cases[] = {
        {"title break", [](auto& fm) { fm.title = "one\ntwo"; }, "one\ntwo"},
        {"title CR", [](auto& fm) { fm.title = "one\rtwo"; }, "one\rtwo"},
        {"title LS", [](auto& fm) { fm.title = "one\xE2\x80\xA8two"; }, "one\xE2\x80\xA8two"},
        {"value break", [](auto& fm) { fm.userProperties["k"] = "a\nb"; }, "“k”"},
        {"empty key", [](auto& fm) { fm.userProperties[""] = "v"; }, "“”"},
        {"colon key", [](auto& fm) { fm.userProperties["a:b"] = "v"; }, "“a:b”"},
        {"leading space key", [](auto& fm) { fm.userProperties[" a"] = "v"; }, "“ a”"},
        {"trailing tab key", [](auto& fm) { fm.userProperties["a\t"] = "v"; }, "“a\t”"},
        {"break in key", [](auto& fm) { fm.userProperties["a\nb"] = "v"; }, "“a\nb”"},
        {"reserved qb-", [](auto& fm) { fm.userProperties["qb-custom"] = "v"; }, "“qb-custom”"},
        {"tag rank break", [](auto& fm) { fm.tagRanks["a"] = "1\n2"; }, "“a”"},
        {"tag rank colon", [](auto& fm) { fm.tagRanks["a:b"] = "1"; }, "“a:b”"},
        {"task hash comma", [](auto& fm) { fm.taskEntries.push_back({0, QBUUID::random(), "ab,cd"}); }, "“ab,cd”"},
    };
    for (const auto& c : cases) {
        QBFileFrontMatter fm = minimal();
        c.change(fm);
        try {
            QBFrontMatter::serialize(fm, "body");
            ADD_FAILURE() << c.what;
        } catch (const QBFrontMatterError& e) {
            EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << c.what << ": " << e.what();
        }
    }
    for (const char* key : {"tasks", "folded", "cursor", "daily", "hash", "id", "created", "title", "qb-folded", "qb-tag-rank", "qb-hash"}) {
        QBFileFrontMatter fm = minimal();
        fm.userProperties[key] = "1";
        EXPECT_THROW(QBFrontMatter::serialize(fm, ""), QBFrontMatterError) << key;
    }
}

// The reader drops leading blank lines and splits at every break, so what is written is the body
// as it reads back, with folds, cursor and task rows moved onto the same lines.
TEST(FrontMatterWriter, IndicesFollowTheBodyAsItReadsBack) {
    QBFileFrontMatter fm = minimal();
    const std::string body = "\n\n# Head\n- [ ] first\r- [ ] second\n    - [ ] third";
    //                        0 1  2        3 (4 when read)          4 (5 when read)
    const QBUUID a = QBUUID::random(), b = QBUUID::random();
    fm.foldedIndices = {0, 2, 4};
    fm.cursorIndex = 1;
    fm.taskEntries = {{3, a, std::nullopt}, {4, b, std::nullopt}};
    const auto back = QBFrontMatter::parse(QBFrontMatter::serialize(fm, body));
    EXPECT_EQ(back.body, "# Head\n- [ ] first\n- [ ] second\n\t- [ ] third");
    EXPECT_EQ(back.frontMatter.foldedIndices, (std::vector<int>{0, 3}));
    EXPECT_EQ(back.frontMatter.cursorIndex, 0);
    EXPECT_EQ(back.frontMatter.taskEntries, (std::vector<TaskEntry>{{1, a, std::nullopt}, {3, b, std::nullopt}}));
    EXPECT_EQ(back.frontMatter.contentHash, QBDigest::content(back.body));
}

// YAML readers see a key, not our line prefixes: a quoted "id" is the key id, and a block that
// holds a key twice is refused by them outright.
TEST(FrontMatterWriter, KeysAsAYAMLReaderSeesThem) {
    struct Case {
        const char* what;
        std::string text;
        std::optional<std::string> repeated;
    };
    const std::vector<Case> cases = {
        {"second id", "---\nid: a\ntitle: x\nid: b\n---\nbody\n", "id"},
        {"quoted key", "---\n\"created\": 1\ncreated: 2024-01-01T00:00:00Z\n---\n", "created"},
        {"single quotes", "---\n'id': 1\nid: 2\n---\n", "id"},
        {"crlf", "---\r\nid: a\r\nid: b\r\n---\r\n", "id"},
        {"whole block indented", "---\n  id: a\n  id: b\n---\n", "id"},
        {"colon in value", "---\ntime: 10:30\ntime: 11:00\n---\n", "time"},
        {"nested maps", "---\nauthor:\n  id: 1\neditor:\n  id: 2\nid: 3\n---\n", std::nullopt},
        {"list items", "---\ntags:\n- id: 1\n- id: 2\n---\n", std::nullopt},
        {"comments", "---\n# id: old\nid: new\n---\n", std::nullopt},
        {"no blank after colon", "---\nurl: a\nurl:b\n---\n", std::nullopt},
        {"in the body", "---\nid: a\n---\nid: b\n", std::nullopt},
        {"never closed", "---\nid: a\nid: b\n", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QBFrontMatter::duplicateKey(c.text), c.repeated) << c.what;
        if (c.repeated) {
            EXPECT_THROW(QBFrontMatter::requireUniqueKeys(c.text), QBFrontMatterDuplicateKey) << c.what;
        } else {
            EXPECT_NO_THROW(QBFrontMatter::requireUniqueKeys(c.text)) << c.what;
        }
    }
    const auto keys = QBFrontMatter::blockKeys("---\nid: x  \nqb-tag-rank:\n  work: 2\n\"a b\" : c: d\n---\n");
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[0].key, "id");
    EXPECT_EQ(keys[0].value, "x");
    EXPECT_EQ(keys[1].key, "qb-tag-rank");
    EXPECT_EQ(keys[2].key, "a b");
    EXPECT_EQ(keys[2].value, "c: d");
}

// A property that a YAML reader takes for one of the keys we write makes that key appear twice:
// the serialiser refuses with the key named, and a note write leaves the file as it was.
TEST(FrontMatterWriter, RefusesABlockWithARepeatedKey) {
    struct Case {
        const char* property;
        bool withTitle;
        const char* key;
    };
    const Case cases[] = {{"\"id\"", false, "id"}, {"'created'", false, "created"}, {"\"qb-cursor\"", false, "qb-cursor"},
                          {"\"title\"", true, "title"}};
    QBTempDir dir;
    const auto path = dir / "Note.md";
    const std::string before = QBFrontMatter::serialize(minimal(), "kept\n");
    dir.write("Note.md", before);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.property);
        QBFileFrontMatter fm = minimal();
        if (c.withTitle) fm.title = "A title";
        fm.userProperties[c.property] = "x";
        try {
            QBFrontMatter::serialize(fm, "body\n");
            ADD_FAILURE() << "no error";
        } catch (const QBFrontMatterDuplicateKey& e) {
            EXPECT_EQ(e.key, c.key);
            EXPECT_NE(std::string(e.what()).find(std::string("“") + c.key + "”"), std::string::npos) << e.what();
        }
        try {
            QBDocumentFile::write(path, fm, "new body\n", QBNoteWriteMode::overwrite(), QBDefaultProjectKeywords());
            ADD_FAILURE() << "written";
        } catch (const QBSyncError& e) {
            EXPECT_EQ(e.kind(), QBSyncError::Case::writeFailed);
            EXPECT_NE(std::string(e.what()).find("Note.md"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(std::string("“") + c.key + "”"), std::string::npos) << e.what();
        }
        EXPECT_EQ(dir.read("Note.md"), before);
    }
    // Without a title the quoted "title" is the only title key, and it is written.
    QBFileFrontMatter fm = minimal();
    fm.userProperties["\"title\""] = "x";
    EXPECT_NO_THROW(QBFrontMatter::serialize(fm, ""));
    // The error names the file when the writer knows it.
    try {
        QBFrontMatter::requireUniqueKeys("---\nid: a\nid: b\n---\n", "/notes/Other.md");
        ADD_FAILURE() << "no error";
    } catch (const QBFrontMatterDuplicateKey& e) {
        EXPECT_EQ(e.file, std::filesystem::path("/notes/Other.md"));
        EXPECT_NE(std::string(e.what()).find("“Other.md”"), std::string::npos) << e.what();
    }
}

#include "QBCore/notefile/QBDocumentFile.hpp"
#include "QBCore/notefile/QBDocumentReference.hpp"
#include "QBCore/notefile/QBForeignFrontMatter.hpp"
#include "QBCore/notefile/QBFrontMatter.hpp"
#include "QBCore/notefile/QBSyncError.hpp"
#include "QBCore/notefile/QBTaskHash.hpp"
#include "QBCore/platform/QBDigest.hpp"
#include "QBCore/platform/QBISO8601.hpp"
#include "support/QBTestSupport.hpp"

#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace fs = std::filesystem;

namespace {
const std::string kNoteID = "3F2504E0-4F89-41D3-9A0C-0305E82C3301";
const std::string kNote = "---\nid: " + kNoteID + "\ncreated: 2024-05-01T09:30:00Z\nqb-cursor: 1\n---\n# Note\n- [ ] task\n";

QBFileFrontMatter frontMatter() {
    QBFileFrontMatter fm;
    fm.id = *QBUUID::parse(kNoteID);
    fm.created = *QBISO8601::parse("2024-05-01T09:30:00Z");
    return fm;
}

template <class F>
QBSyncError syncErrorOf(F&& f) {
    try {
        f();
    } catch (const QBSyncError& e) {
        return e;
    }
    ADD_FAILURE() << "no QBSyncError thrown";
    return QBSyncError::containerNotFound();
}
}  // namespace

TEST(NoteFile, ParseFromAFile) {
    QBTempDir dir;
    dir.write("Shopping list.md", kNote);
    const auto d = QBDocumentFile::parse(dir / "Shopping list.md");
    EXPECT_EQ(d.title, "Shopping list");
    EXPECT_EQ(d.id.string(), kNoteID);
    EXPECT_EQ(d.text, "# Note\n- [ ] task\n");
    EXPECT_EQ(d.fileSize, static_cast<std::int64_t>(kNote.size()));
    EXPECT_EQ(d.cursorIndex, 1);
    EXPECT_EQ(d.fileDigest, QBDigest::content(kNote));
    EXPECT_GT(d.modifiedDate.time_since_epoch().count(), 0);
    dir.write(kNoteID + ".md", kNote);
    EXPECT_EQ(QBDocumentFile::parse(dir / (kNoteID + ".md")).title, "Untitled");
    dir.write("3f2504e0-4f89-41d3-9a0c-0305e82c3301.md", kNote);  // not the canonical form
    EXPECT_EQ(QBDocumentFile::parse(dir / "3f2504e0-4f89-41d3-9a0c-0305e82c3301.md").title, "3f2504e0-4f89-41d3-9a0c-0305e82c3301");

    const auto ref = QBDocumentReference::from(QBDocumentFile::parse(dir / "Shopping list.md"));
    EXPECT_EQ(ref.snippet, "# Note - [ ] task");
    EXPECT_EQ(ref.title, "Shopping list");
    EXPECT_TRUE(ref.contentDigest.empty());
}

TEST(NoteFile, ReadFailuresNameTheFile) {
    QBTempDir dir;
    dir.write("plain.md", "# No front matter\n");
    auto e = syncErrorOf([&] { QBDocumentFile::parse(dir / "plain.md"); });
    EXPECT_EQ(e.kind(), QBSyncError::Case::invalidFrontMatter);
    EXPECT_EQ(e.errorDescription(), "Invalid front matter in plain.md. File may be corrupted.");
    e = syncErrorOf([&] { QBDocumentFile::parse(dir / "missing.md"); });
    EXPECT_EQ(e.kind(), QBSyncError::Case::readFailed);
    dir.write("latin1.md", kNote + "caf\xE9\n");
    e = syncErrorOf([&] { QBDocumentFile::parse(dir / "latin1.md"); });
    EXPECT_EQ(e.kind(), QBSyncError::Case::readFailed);
    EXPECT_NE(e.errorDescription().find("Failed to read latin1.md: “latin1.md” is not valid UTF-8"), std::string::npos) << e.what();
}

TEST(NoteFile, WriteModesAndTheDigestPrecondition) {
    QBTempDir dir;
    const fs::path path = dir / "Sub/Folder/Note.md";
    auto fm = frontMatter();
    // Create makes the folders; the result reads back as written.
    const auto created = QBDocumentFile::write(path, fm, "- [ ] one\n", QBNoteWriteMode::create(), QBDefaultProjectKeywords());
    const std::string afterCreate = dir.read("Sub/Folder/Note.md");
    EXPECT_EQ(created.fileDigest, QBDigest::content(afterCreate));
    ASSERT_EQ(created.frontMatter.taskEntries.size(), 1u);
    EXPECT_EQ(created.frontMatter.contentHash, QBTaskHash::contentHash("- [ ] one\n"));
    EXPECT_FALSE(created.previous);
    const auto read = QBDocumentFile::parse(path);
    EXPECT_EQ(read.taskEntries, created.frontMatter.taskEntries);
    EXPECT_EQ(read.fileDigest, created.fileDigest);

    // Create refuses an existing file and leaves it alone.
    auto e = syncErrorOf([&] { QBDocumentFile::write(path, fm, "other", QBNoteWriteMode::create(), QBDefaultProjectKeywords()); });
    EXPECT_EQ(e.kind(), QBSyncError::Case::writeFailed);
    EXPECT_EQ(dir.read("Sub/Folder/Note.md"), afterCreate);

    // Update with the digest read: written, task id kept through an edit of its markers.
    fm.taskEntries = read.taskEntries;
    const auto updated = QBDocumentFile::write(path, fm, "- [x] one done:2024-05-02\n", QBNoteWriteMode::update(read.fileDigest), QBDefaultProjectKeywords());
    EXPECT_EQ(updated.frontMatter.taskEntries.at(0).id, read.taskEntries.at(0).id);
    ASSERT_TRUE(updated.previous);
    EXPECT_EQ(updated.previous->taskEntries, read.taskEntries);

    // Update with a stale digest: refused, nothing changes.
    const std::string current = dir.read("Sub/Folder/Note.md");
    e = syncErrorOf([&] { QBDocumentFile::write(path, fm, "clobber", QBNoteWriteMode::update(read.fileDigest), QBDefaultProjectKeywords()); });
    EXPECT_EQ(e.kind(), QBSyncError::Case::writeFailed);
    EXPECT_TRUE(e.isChangedSinceRead());
    EXPECT_NE(e.errorDescription().find("changed on disk since it was read"), std::string::npos);
    EXPECT_EQ(dir.read("Sub/Folder/Note.md"), current);

    // Update of a file deleted since it was read does not bring it back.
    fs::remove(path);
    e = syncErrorOf([&] { QBDocumentFile::write(path, fm, "x", QBNoteWriteMode::update(updated.fileDigest), QBDefaultProjectKeywords()); });
    EXPECT_TRUE(e.isChangedSinceRead());
    EXPECT_FALSE(fs::exists(path));
}

TEST(NoteFile, UndecodableFilesAreNeverRewritten) {
    QBTempDir dir;
    const std::string bytes = kNote + "caf\xE9 au lait\n";
    dir.write("old.md", bytes);
    const std::string digest = QBDigest::content(bytes);
    for (const auto& mode : {QBNoteWriteMode::overwrite(), QBNoteWriteMode::update(digest)}) {
        auto e = syncErrorOf([&] { QBDocumentFile::write(dir / "old.md", frontMatter(), "new text", mode, QBDefaultProjectKeywords()); });
        EXPECT_EQ(e.kind(), QBSyncError::Case::readFailed);
        EXPECT_NE(e.errorDescription().find("old.md"), std::string::npos);
        EXPECT_EQ(dir.read("old.md"), bytes);
    }
    // Nor is undecodable text ever written.
    auto e = syncErrorOf([&] { QBDocumentFile::write(dir / "new.md", frontMatter(), "caf\xE9", QBNoteWriteMode::create(), QBDefaultProjectKeywords()); });
    EXPECT_EQ(e.kind(), QBSyncError::Case::writeFailed);
    EXPECT_EQ(e.error()->domain, "QBDocumentFile");
    EXPECT_EQ(e.error()->code, -1);
    EXPECT_FALSE(fs::exists(dir / "new.md"));
}

TEST(NoteFile, FailedWritesLeaveTheOldFile) {
    QBTempDir dir;
    dir.write("n.md", kNote);
    // A value that would not read back.
    auto fm = frontMatter();
    fm.userProperties["tasks"] = "3";
    auto e = syncErrorOf([&] { QBDocumentFile::write(dir / "n.md", fm, "x", QBNoteWriteMode::overwrite(), QBDefaultProjectKeywords()); });
    EXPECT_EQ(e.kind(), QBSyncError::Case::writeFailed);
    EXPECT_NE(e.errorDescription().find("“tasks”"), std::string::npos);
    EXPECT_EQ(dir.read("n.md"), kNote);
    // A folder that refuses the temporary file.
    if (::geteuid() != 0) {
        fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
        e = syncErrorOf([&] { QBDocumentFile::write(dir / "n.md", frontMatter(), "x", QBNoteWriteMode::overwrite(), QBDefaultProjectKeywords()); });
        fs::permissions(dir.path(), fs::perms::owner_all);
        EXPECT_EQ(e.kind(), QBSyncError::Case::writeFailed);
        EXPECT_EQ(dir.read("n.md"), kNote);
    }
}

TEST(NoteFile, PreserveMtimeKeepsTheModificationDate) {
    QBTempDir dir;
    dir.write("n.md", kNote);
    const auto old = fs::file_time_type(std::chrono::seconds(1700000000));
    fs::last_write_time(dir / "n.md", old);
    QBDocumentFile::write(dir / "n.md", frontMatter(), "metadata only", QBNoteWriteMode::update(QBDigest::content(kNote)),
                          QBDefaultProjectKeywords(), true);
    EXPECT_EQ(fs::last_write_time(dir / "n.md"), old);
    EXPECT_NE(dir.read("n.md"), kNote);
}

TEST(NoteFile, SyncErrorTexts) {
    const QBUnderlyingError err{"X", 1, "disk full"};
    struct Case { QBSyncError error; const char* description; const char* suggestion; };
    const Case cases[] = {
        {QBSyncError::fileCoordinationFailed(err), "File coordination failed: disk full", "Try again in a moment. This is usually a temporary issue."},
        {QBSyncError::readFailed("/a/b/Note.md", err), "Failed to read Note.md: disk full", "Check that iCloud Drive is enabled and you have enough storage."},
        {QBSyncError::writeFailed("/a/b/Note.md", err), "Failed to write Note.md: disk full", "Check that iCloud Drive is enabled and you have enough storage."},
        {QBSyncError::invalidFrontMatter("/a/Note.md"), "Invalid front matter in Note.md. File may be corrupted.", "This file may be corrupted. Try deleting it and recreating the note."},
        {QBSyncError::iCloudUnavailable(), "iCloud is not available. Please sign in with your Apple ID.", "Enable iCloud Drive in Settings and sign in with your Apple ID."},
        {QBSyncError::containerNotFound(), "The Quillbook iCloud container could not be found.", "Try signing out and back into iCloud Drive."},
    };
    int order = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(static_cast<int>(c.error.kind()), order++);
        EXPECT_EQ(c.error.errorDescription(), c.description);
        EXPECT_STREQ(c.error.what(), c.description);
        EXPECT_EQ(c.error.recoverySuggestion(), c.suggestion);
    }
}

TEST(NoteFile, SalvageRescuesFieldByField) {
    struct Case { std::string text; bool yields; std::optional<int> cursor; bool hasID; std::size_t properties; std::string body; };
    const Case cases[] = {
        {"# plain markdown\n", false, std::nullopt, false, 0, ""},
        {"---\nqb-cursor: 4\nnever closed\n", false, std::nullopt, false, 0, ""},
        {"---\nqb-cursor: 4\nk: v\n---\n\nBody\n", true, 4, false, 1, "Body\n"},
        {"---\nid: broken\ncreated: 2024-05-01T09:30:00Z\n---\nBody", true, std::nullopt, false, 0, "Body"},
        {"\xEF\xBB\xBF---\r\nid: " + kNoteID + "\r\n---\r\n  indented", true, std::nullopt, true, 0, "\tindented"},
    };
    for (const auto& c : cases) {
        const auto s = QBFrontMatter::salvage(c.text);
        ASSERT_EQ(s.has_value(), c.yields) << c.text;
        if (!s) continue;
        EXPECT_EQ(s->fields.cursorIndex, c.cursor) << c.text;
        EXPECT_EQ(s->fields.id.has_value(), c.hasID) << c.text;
        EXPECT_EQ(s->fields.userProperties.size(), c.properties) << c.text;
        EXPECT_EQ(s->body, c.body) << c.text;
    }
    // A rebuilt note keeps what was rescued and resets the rest.
    const auto s = QBFrontMatter::salvage("---\nqb-favourite: true\nqb-folded: 2\n---\nx");
    const QBInstant fallback = *QBISO8601::parse("2023-01-01T00:00:00Z");
    const auto fm = s->fields.frontMatter(fallback);
    EXPECT_FALSE(fm.id.isNil());
    EXPECT_EQ(fm.created, fallback);
    EXPECT_TRUE(fm.isFavourite);
    EXPECT_EQ(fm.foldedIndices, std::vector<int>{2});
    // On a valid note the salvage reader agrees with the strict one.
    EXPECT_EQ(QBFrontMatter::salvage(kNote)->body, QBFrontMatter::parse(kNote).body);
    EXPECT_EQ(QBSalvageTexts::alertMessage({"A", "B"}),
              "A, B had corrupted metadata and could not be fully recovered. New identifiers have been assigned. Note text is intact.");
}

TEST(NoteFile, ForeignFrontMatterKeepsTheTitleOnly) {
    struct Case { std::string text; std::optional<std::string> title; std::string body; };
    const Case cases[] = {
        {"---\ntitle: \"Quoted\"\ntags: [a]\n---\nBody", "Quoted", "Body"},
        {"---\r\ntitle: 'Single'\r\n---\r\n\r\n    Body", "Single", "\r\n\tBody"},
        {"---\ntitle: \"unbalanced'\n---\n", "\"unbalanced'", ""},
        {"---\naliases: x\n---\nBody", std::nullopt, "Body"},
        {"No front matter\n  indented", std::nullopt, "No front matter\n\tindented"},
        {"---\ntitle: never closed\nbody", std::nullopt, "---\ntitle: never closed\nbody"},
    };
    for (const auto& c : cases) {
        const auto r = QBForeignFrontMatter::read(c.text);
        EXPECT_EQ(r.title, c.title) << c.text;
        EXPECT_EQ(r.body, c.body) << c.text;
    }
}

TEST(NoteFile, SnippetIsOneLineOfAHundredCharacters) {
    EXPECT_EQ(QBDocumentReference::makeSnippet("\t line one\nline two\n"), "line one line two");
    const std::string a(150, 'a');
    EXPECT_EQ(QBDocumentReference::makeSnippet(a), std::string(100, 'a'));
    std::string flags;
    for (int i = 0; i < 120; ++i) flags += "🇩🇪";  // two scalars per character
    EXPECT_EQ(QBDocumentReference::makeSnippet(flags), flags.substr(0, 100 * 8));
    EXPECT_EQ(QBDocumentReference::makeSnippet(std::string(99, 'a') + "e\xCC\x81" + "zz"), std::string(99, 'a') + "e\xCC\x81");
}

TEST(NoteFile, CommandShowsWhatTheSalvageReaderRescued) {
    QBTempDir dir;
    dir.write("Broken.md", "---\nqb-cursor: 3\nqb-tasks: 0:" + kNoteID + ":ffff\n---\n- [ ] task\n");
    const std::string command = std::string(QB_QUILLBOOK_BINARY) + " note " + (dir / "Broken.md").string() + " --json";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
    EXPECT_EQ(::pclose(pipe), 0);
    const auto j = nlohmann::json::parse(out);
    EXPECT_FALSE(j["frontMatterValid"].get<bool>());
    EXPECT_EQ(j["problem"], "Invalid front matter in Broken.md. File may be corrupted.");
    EXPECT_EQ(j["salvaged"]["cursorIndex"], 3);
    EXPECT_EQ(j["tasks"][0]["id"], kNoteID);
    EXPECT_FALSE(j["tasks"][0].contains("line"));  // its hash no longer matches the line
    EXPECT_TRUE(j["tasks"][1]["newTask"].get<bool>());
}

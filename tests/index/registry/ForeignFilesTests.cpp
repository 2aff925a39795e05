// Files in a collection's root that are not notes: the alert's text, ignoring them, and importing
// the text files as notes without losing or overwriting anything.
#include "QBCore/index/registry/QBForeignFileImport.hpp"
#include "QBCore/index/collection/QBForeignFiles.hpp"
#include "QBCore/notefile/QBFrontMatter.hpp"
#include "QBCore/notefile/QBSyncError.hpp"
#include "QBCore/platform/QBClock.hpp"
#include "QBCore/platform/QBDefaults.hpp"
#include "support/QBTestSupport.hpp"

namespace fs = std::filesystem;

namespace {
std::vector<std::string> ignoredSetting() {
    std::vector<std::string> out;
    if (auto v = QBDefaults::value("ignoredForeignFiles"))
        for (const auto& n : *v) out.push_back(n.get<std::string>());
    return out;
}

// notes.txt, pic.png and doc.pdf beside an existing note that has the name notes.txt would get,
// and a trash already holding a notes.txt.
class ForeignFiles : public ::testing::Test {
protected:
    QBTempHome home;
    QBTempDir root;
    QBScopedClock clock{QBInstant(std::chrono::seconds(1'714'555'800)), "UTC"};
    const std::string existingNote = "---\nid: AAAAAAAA-0000-4000-8000-000000000001\ncreated: 2024-01-02T03:04:05Z\n---\nmine\n";
    void SetUp() override {
        root.write("notes.txt", "first line\n    indented\n- [ ] a task\n");
        root.write("pic.png", "\x89PNG");
        root.write("doc.pdf", "%PDF-1.4");
        root.write("Notes.md", existingNote);
        root.write(".trash/notes.txt", "older");
        root.write(".hidden.txt", "not shown");
    }
};
}  // namespace

TEST(ForeignFilesAlert, TextNamesBothListsAndCutsLongOnesAtEight) {
    QBForeignFiles few{{"a.txt"}, {"b.png", "c.pdf"}};
    EXPECT_EQ(few.alertMessage(),
              "Unrecognised files were found in your Quillbook folder.\n"
              "\nText files that can be imported (1):\na.txt"
              "\n\nNon-text files that do not belong (2):\nb.png\nc.pdf"
              "\n\nNon-text files cannot be used by Quillbook. Consider moving them out of the Quillbook folder to avoid clutter.");
    QBForeignFiles many;
    for (int i = 0; i < 11; ++i) many.otherFiles.push_back("f" + std::to_string(i) + ".bin");
    const std::string text = many.alertMessage();
    EXPECT_NE(text.find("\nText files that can be imported (0):\n\nNon-text files that do not belong (11):\nf0.bin\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\nf7.bin\n  … and 3 more.\n\nNon-text files cannot"), std::string::npos) << text;
    EXPECT_EQ(text.find("f8.bin"), std::string::npos);
}

TEST_F(ForeignFiles, IgnoringNamedOrShownFilesHidesThemAndRefusesStrangers) {
    auto found = QBForeignFiles::find(root.path());
    EXPECT_EQ(found.textFiles, std::vector<std::string>{"notes.txt"});
    EXPECT_EQ(found.otherFiles, (std::vector<std::string>{"doc.pdf", "pic.png"}));

    for (const std::string stranger : {"Notes.md", "missing.txt", ".hidden.txt", "../notes.txt"})
        EXPECT_THROW(QBForeignFiles::ignore(root.path(), {"pic.png", stranger}), QBForeignFilesError) << stranger;
    EXPECT_TRUE(ignoredSetting().empty()) << "a refused call changes nothing";

    EXPECT_EQ(QBForeignFiles::ignore(root.path(), {"pic.png"}), std::vector<std::string>{"pic.png"});
    EXPECT_EQ(QBForeignFiles::ignore(root.path(), {"pic.png"}), std::vector<std::string>{});  // named again: nothing new
    found = QBForeignFiles::find(root.path());
    EXPECT_EQ(found.otherFiles, std::vector<std::string>{"doc.pdf"});
    EXPECT_EQ(QBForeignFiles::find(root.path(), true).otherFiles, (std::vector<std::string>{"doc.pdf", "pic.png"}));

    EXPECT_EQ(QBForeignFiles::ignore(root.path(), {}), (std::vector<std::string>{"notes.txt", "doc.pdf"}));
    EXPECT_TRUE(QBForeignFiles::find(root.path()).empty());
    EXPECT_EQ(ignoredSetting(), (std::vector<std::string>{"doc.pdf", "notes.txt", "pic.png"}));
}

TEST_F(ForeignFiles, ImportMakesANewNoteAndTrashesTheOriginalNeverOverwriting) {
    const auto imported = QBForeignFileImport::importTextFiles(root.path(), {}, QBCollectionMode::quillbook);
    ASSERT_EQ(imported.size(), 1u);
    // "Notes.md" exists (names compare without case) and so does ".trash/notes.txt".
    EXPECT_EQ(imported[0].note, root.path() / "notes 2.md");
    EXPECT_EQ(imported[0].trashed, root.path() / ".trash" / "notes 2.txt");
    EXPECT_EQ(root.read("Notes.md"), existingNote);
    EXPECT_EQ(root.read(".trash/notes.txt"), "older");
    EXPECT_EQ(root.read(".trash/notes 2.txt"), "first line\n    indented\n- [ ] a task\n");
    EXPECT_FALSE(fs::exists(root / "notes.txt"));

    const auto parsed = QBFrontMatter::parse(root.read("notes 2.md"));
    EXPECT_EQ(parsed.body, "first line\n\tindented\n- [ ] a task\n");
    EXPECT_EQ(parsed.frontMatter.taskEntries.size(), 1u);
    EXPECT_EQ(QBForeignFiles::find(root.path()).textFiles, std::vector<std::string>{});
    EXPECT_EQ(QBForeignFiles::find(root.path()).otherFiles, (std::vector<std::string>{"doc.pdf", "pic.png"}));
}

TEST_F(ForeignFiles, ImportTakesTheTitleFromForeignFrontMatterAndHonoursTheMode) {
    root.write("meeting.text", "---\ntitle: \"Team / Weekly\"\ntags: [a]\n---\nagenda\n");
    root.write("ideas.txt", "loose ideas\n");
    const auto imported = QBForeignFileImport::importTextFiles(root.path(), {"meeting.text", "ideas.txt"}, QBCollectionMode::compatible);
    ASSERT_EQ(imported.size(), 2u);
    EXPECT_EQ(imported[0].note.filename(), "Team - Weekly.md");
    // A compatible collection gets plain markdown, the other tool's block dropped.
    EXPECT_EQ(root.read("Team - Weekly.md"), "agenda\n");
    EXPECT_EQ(root.read("ideas.md"), "loose ideas\n");
    EXPECT_EQ(root.read(".trash/meeting.text"), "---\ntitle: \"Team / Weekly\"\ntags: [a]\n---\nagenda\n");

    struct Refusal {
        std::vector<std::string> names;
        QBCollectionMode mode;
        std::string says;
    };
    const std::vector<Refusal> refusals = {
        {{"notes.txt", "pic.png"}, QBCollectionMode::quillbook, "“pic.png” is not a text file"},
        {{"notes.txt", "nope.txt"}, QBCollectionMode::quillbook, "“nope.txt” is not an unrecognised file"},
        {{"Notes.md"}, QBCollectionMode::quillbook, "“Notes.md” is not an unrecognised file"},
        {{"notes.txt"}, QBCollectionMode::readOnly, "read-only collection"},
    };
    for (const auto& r : refusals) {
        try {
            QBForeignFileImport::importTextFiles(root.path(), r.names, r.mode);
            ADD_FAILURE() << r.says;
        } catch (const QBForeignFilesError& e) {
            EXPECT_NE(std::string(e.what()).find(r.says), std::string::npos) << e.what();
        }
        EXPECT_TRUE(fs::exists(root / "notes.txt")) << r.says << ": nothing is imported when a name is refused";
    }

    // Bytes that are not UTF-8 are never turned into a note; the original stays where it is.
    root.write("latin1.txt", "caf\xe9\n");
    EXPECT_THROW(QBForeignFileImport::importTextFiles(root.path(), {"latin1.txt"}, QBCollectionMode::quillbook), QBSyncError);
    EXPECT_TRUE(fs::exists(root / "latin1.txt"));
    EXPECT_FALSE(fs::exists(root / "latin1.md"));
}

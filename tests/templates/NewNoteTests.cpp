// A new note from a template: the title first, then the body with "title" and "tags"; the
// parameters completed from defaults and checked (required, options, types, unknown names); tags
// from the template and from autoTagNote values, cleaned to tag names; property defaults checked
// as hand-set ones. And the file it becomes: a name no title can turn into another place, a
// hidden file or a name too long, created exclusively and never over another file.
#include "QBCore/index/sync/QBOwnFileContent.hpp"
#include "QBCore/notefile/QBDocumentFile.hpp"
#include "QBCore/notefile/QBTagExtractor.hpp"
#include "QBCore/platform/QBUnicode.hpp"
#include "QBCore/templates/QBNewNote.hpp"
#include "QBCore/templates/QBTemplateParameters.hpp"
#include "QBCore/templates/QBTemplateTags.hpp"
#include "support/QBTestSupport.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace std::chrono;
namespace fs = std::filesystem;
using testing::HasSubstr;
using Values = std::map<std::string, std::string>;

const QBInstant kNow{sys_days{year{2025} / March / 14} + hours{9} + minutes{30}};

QBTemplateParameter parameter(std::string name, QBPropertyType type = QBPropertyType::text) {
    QBTemplateParameter p;
    p.name = std::move(name);
    p.label = p.name;
    p.type = type;
    return p;
}

QBNewNote::Context context() {
    QBNewNote::Context c;
    c.now = kNow;
    c.localeID = "en_US";
    c.zoneID = "Europe/Berlin";
    return c;
}

// A meeting template: a required topic from a list (it also tags the note), attendees with a default.
QBTemplate meeting() {
    QBTemplate t;
    t.name = "Meeting";
    t.titleTemplate = "{{topic}} meeting {{date}}";
    t.bodyTemplate = "# {{title}}\nTags: {{tags}}\nWith {{attendees}}\n\n{{cursor}}\n";
    t.tags = {"meetings", "#work"};
    t.propertyDefaults = {{"status", "open"}};
    auto topic = parameter("topic", QBPropertyType::singleSelect);
    topic.options = {"Budget Review", "Hiring"};
    topic.required = true;
    topic.autoTagNote = true;
    auto attendees = parameter("attendees");
    attendees.defaultValue = "the team";
    t.parameters = {topic, attendees};
    return t;
}

TEST(NewNote, TitleFirstThenTheBodyWithTitleAndTagsThenPropertiesAndTags) {
    const QBNewNote note = QBNewNote::fromTemplate(meeting(), {{"topic", "budget review"}}, context());
    EXPECT_EQ(note.title, "Budget Review meeting 2025-03-14") << "a select value takes its option's spelling";
    EXPECT_EQ(note.body,
              "# Budget Review meeting 2025-03-14\nTags: meetings, #work\nWith the team\n\n\n"
              "#meetings #Budget-Review\n")
        << "the body's own #work is not repeated";
    EXPECT_EQ(note.cursorOffset, 72u);
    EXPECT_EQ(note.tags, (std::vector<std::string>{"meetings", "work", "Budget-Review"}));
    EXPECT_EQ(note.userProperties, (std::map<std::string, std::string>{{"status", "open"}}));
    // The note reads back with exactly those tags.
    EXPECT_EQ(QBTagExtractor::extract(note.body).tags, (std::set<std::string>{"meetings", "work", "Budget-Review"}));
}

TEST(NewNote, ABlankTitleIsUntitledAndTagsTheBodyHasAreNotRepeated) {
    QBTemplate t;
    t.name = "Journal";
    t.titleTemplate = "  {{nothing}}  ";
    t.bodyTemplate = "{{title}} #Journal";
    t.tags = {"journal", "mood/good"};
    const QBNewNote note = QBNewNote::fromTemplate(t, {}, context());
    EXPECT_EQ(note.title, "Untitled");
    EXPECT_EQ(note.body, "Untitled #Journal\n\n#mood/good\n");
    EXPECT_EQ(note.cursorOffset, std::nullopt);
    auto chosen = context();
    chosen.title = "Chosen";
    const QBNewNote titled = QBNewNote::fromTemplate(t, {}, chosen);
    EXPECT_EQ(titled.title, "Chosen");
    EXPECT_EQ(titled.body, "Chosen #Journal\n\n#mood/good\n") << "a chosen title is the body's title too";

    t.titleTemplate = "{{a}}";
    t.parameters = {parameter("a")};
    t.parameters[0].defaultValue = "x";
    t.parameters[0].type = QBPropertyType::text;
    // A line break cannot get into a title through a value: values are one line.
    EXPECT_THROW(QBNewNote::fromTemplate(t, {{"a", "one\ntwo"}}, context()), QBTemplateError);
}

TEST(NewNote, ParametersAreCompletedAndCheckedWithClearMessages) {
    QBTemplate t = meeting();
    auto when = parameter("when", QBPropertyType::date);
    auto count = parameter("count", QBPropertyType::number);
    auto labels = parameter("labels", QBPropertyType::multiSelect);
    labels.options = {"red", "green"};
    labels.autoTagNote = true;
    t.parameters.insert(t.parameters.end(), {when, count, labels});

    struct Refusal {
        const char* what;
        Values given;
        const char* message;
    };
    const std::vector<Refusal> refusals = {
        {"a required parameter left out", {}, "Parameter 'topic' is required"},
        {"a required parameter left blank", {{"topic", "  "}}, "Parameter 'topic' is required"},
        {"a value that is not an option", {{"topic", "Lunch"}}, "Budget Review, Hiring"},
        {"a day in the wrong form", {{"topic", "Hiring"}, {"when", "14/03/2025"}}, "yyyy-MM-dd"},
        {"a number that is not one", {{"topic", "Hiring"}, {"count", "many"}}, "number"},
        {"a list item that is not an option", {{"topic", "Hiring"}, {"labels", "red, blue"}}, "'blue' is not one of its options"},
        {"a name the template does not have", {{"topic", "Hiring"}, {"atendees", "Bo"}}, "no parameter named “atendees”"},
    };
    for (const auto& r : refusals) {
        try {
            QBNewNote::fromTemplate(t, r.given, context());
            ADD_FAILURE() << r.what << ": accepted";
        } catch (const QBTemplateError& e) {
            EXPECT_THAT(e.what(), HasSubstr(r.message)) << r.what;
            EXPECT_THAT(e.what(), HasSubstr("“Meeting”")) << r.what;
        }
    }
    const Values values = QBTemplateParameters::values(t, {{"topic", "hiring"}, {"labels", "Green, red"}, {"count", "2.5"}});
    EXPECT_EQ(values, (Values{{"topic", "Hiring"}, {"attendees", "the team"}, {"when", ""}, {"count", "2.5"}, {"labels", "green, red"}}));
    EXPECT_EQ(QBTemplateTags::forNote(t, values), (std::vector<std::string>{"meetings", "work", "Hiring", "green", "red"}));
}

TEST(NewNote, PropertyDefaultsPassTheChecksOfHandSetProperties) {
    QBPropertyDefinition priority{.name = "Priority", .type = QBPropertyType::number, .maxValue = 5};
    auto schema = [&](const std::string& name) -> std::optional<QBPropertyDefinition> {
        if (QBUnicode::foldCase(name) == "priority") return priority;
        return std::nullopt;
    };
    auto attempt = [&](std::map<std::string, std::string> defaults) {
        QBTemplate t;
        t.name = "P";
        t.propertyDefaults = std::move(defaults);
        auto c = context();
        c.definitions = schema;
        return QBNewNote::fromTemplate(t, {}, c).userProperties;
    };
    EXPECT_EQ(attempt({{"priority", " 3 "}, {"empty", ""}, {"mood", "calm"}}),
              (std::map<std::string, std::string>{{"Priority", "3"}, {"mood", "calm"}}))
        << "the schema's spelling and the checked value; an empty default is no property";
    EXPECT_THROW(attempt({{"priority", "9"}}), QBTemplateError);
    EXPECT_THROW(attempt({{"id", "0A1B2C3D-0000-4000-8000-00000000ABCD"}}), QBTemplateError);
    EXPECT_THROW(attempt({{"qb-favourite", "true"}}), QBTemplateError);
    EXPECT_THROW(attempt({{"mood", "calm\nid: 0A1B2C3D-0000-4000-8000-00000000ABCD"}}), QBTemplateError);
}

TEST(TemplateTags, TextIsCleanedIntoATagNameOrNone) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"Budget Review", "Budget-Review"},
        {"#already", "already"},
        {"  spaced   out  ", "spaced-out"},
        {"one - two", "one-two"},
        {"work / client", "work/client"},
        {"a//b/", "a/b"},
        {"/leading", "leading"},
        {"2025 plans", "plans"},
        {"C++ & Rust!", "C-Rust"},
        {"line\nbreak", "line-break"},
        {"Café crème", "Café-crème"},
        {"naïve", "naïve"},
        {"2025", std::nullopt},
        {"!!!", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(QBTemplateTags::cleaned(text), expected) << text;
        // Whatever comes out is read back by the tag extractor as exactly that tag.
        if (expected) {
            EXPECT_EQ(QBTagExtractor::extract("#" + *expected).tags, std::set<std::string>{*expected}) << text;
        }
    }
}

// MARK: File names and creation

TEST(NoteFileName, TitlesBecomeOneFileInTheFolderMeantForIt) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Shopping list", "Shopping list"},
        {"a/b/../../etc/passwd", "a-b-..-..-etc-passwd"},
        {"../../outside", "-..-outside"},
        {"..", "Untitled"},
        {".hidden", "hidden"},
        {" . . .config", "config"},
        {"tab\there", "tab-here"},
        {"line\nbreak\r\nand more", "line-break--and more"},
        {std::string("nul\0byte", 8), "nul-byte"},
        {"bell\x07 and del\x7F", "bell- and del-"},
        {"next line\u0085para\u2029sep\u2028", "next line-para-sep-"},
        {"bad \xFF byte", "bad - byte"},
        {"   ", "Untitled"},
        {"", "Untitled"},
        {"Ünïcode 😀 stays", "Ünïcode 😀 stays"},
    };
    for (const auto& [title, stem] : cases) {
        EXPECT_EQ(QBNoteFileName::stem(title), stem) << title;
        EXPECT_EQ(QBNoteFileName::fileName(QBNoteFileName::stem(title), 1), stem + ".md") << title;
    }
}

TEST(NoteFileName, LongNamesAreCutOnACharacterBoundaryToFit255Bytes) {
    std::string title;
    for (int i = 0; i < 100; ++i) title += "é€";  // 2 + 3 bytes each
    const std::string stem = QBNoteFileName::stem(title);
    for (int n : {1, 2, 10, 1234}) {
        const std::string name = QBNoteFileName::fileName(stem, n);
        EXPECT_LE(name.size(), QBNoteFileName::kMaxNameBytes) << n;
        EXPECT_GE(name.size(), QBNoteFileName::kMaxNameBytes - 2) << n << ": cut no more than one character short";
        EXPECT_TRUE(QBUnicode::isValidUTF8(name)) << n;
        EXPECT_TRUE(name.ends_with(n == 1 ? std::string(".md") : " " + std::to_string(n) + ".md")) << name;
        EXPECT_TRUE(stem.starts_with(name.substr(0, name.rfind(n == 1 ? ".md" : " ")))) << name;
    }
    QBTempDir dir;
    const auto created = QBNewNote::titled(title).create(dir.path(), QBDefaultProjectKeywords(), kNow);
    EXPECT_TRUE(fs::exists(created.file)) << "the file system takes the name";
}

TEST(NoteFileName, CreationNeverReplacesAFileAndNumbersTakenNames) {
    QBTempDir dir;
    dir.write("Ideas.md", "someone else's note\n");
    dir.write("Ideas 2.md", "another\n");
    fs::create_directories(dir / "Ideas 3.md");  // a folder takes a name too
    fs::create_symlink("/nonexistent/target", dir / "Ideas 4.md");  // so does a dangling link

    const auto created = QBNewNote::titled("Ideas").create(dir.path(), QBDefaultProjectKeywords(), kNow);
    EXPECT_EQ(created.file, dir / "Ideas 5.md");
    EXPECT_EQ(dir.read("Ideas.md"), "someone else's note\n");
    EXPECT_EQ(dir.read("Ideas 2.md"), "another\n");
    EXPECT_FALSE(fs::exists("/nonexistent/target"));
    const QBDocumentFile read = QBDocumentFile::parse(created.file);
    EXPECT_EQ(read.title, "Ideas 5");
    EXPECT_EQ(read.createdDate, kNow);
}

TEST(NoteFileName, NotesCreatedAtOnceUnderOneTitleEachGetTheirOwnFile) {
    QBTempDir dir;
    constexpr int kWriters = 8;
    std::vector<fs::path> files(kWriters);
    std::vector<std::thread> writers;
    for (int i = 0; i < kWriters; ++i)
        writers.emplace_back([&, i] {
            QBNewNote note = QBNewNote::titled("Race");
            note.body = "writer " + std::to_string(i) + "\n";
            files[i] = note.create(dir.path(), QBDefaultProjectKeywords(), kNow).file;
        });
    for (auto& w : writers) w.join();
    std::set<fs::path> distinct(files.begin(), files.end());
    EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kWriters));
    for (int i = 0; i < kWriters; ++i) EXPECT_EQ(QBDocumentFile::parse(files[i]).text, "writer " + std::to_string(i) + "\n") << i;
}

TEST(NoteFileName, ANoteIsOnlyEverCreatedInsideItsCollection) {
    QBTempDir dir;
    fs::create_directories(dir / "collection");
    QBFileFrontMatter fm;
    fm.id = QBUUID::random();
    EXPECT_THROW(QBNoteFileName::create(dir / "collection", dir.path(), "Escape", fm, "", QBDefaultProjectKeywords()),
                 std::invalid_argument);
    EXPECT_THROW(QBNoteFileName::create(dir / "collection", dir / "collection/../elsewhere", "Escape", fm, "", QBDefaultProjectKeywords()),
                 std::invalid_argument);
    EXPECT_FALSE(fs::exists(dir / "Escape.md"));
    const auto inside = QBNoteFileName::create(dir / "collection", dir / "collection/sub", "../Up", fm, "", QBDefaultProjectKeywords());
    EXPECT_EQ(inside.file, dir / "collection/sub/-Up.md");
}

TEST(NewNote, TheCreatedFileCarriesPropertiesAndTheCursorRow) {
    QBTempDir dir;
    const QBNewNote note = QBNewNote::fromTemplate(meeting(), {{"topic", "Hiring"}}, context());
    const auto created = note.create(dir.path(), QBDefaultProjectKeywords(), kNow);
    EXPECT_EQ(created.file, dir / "Hiring meeting 2025-03-14.md");
    const QBDocumentFile read = QBDocumentFile::parse(created.file);
    EXPECT_EQ(read.text, note.body);
    EXPECT_EQ(read.userProperties, (std::map<std::string, std::string>{{"status", "open"}}));
    EXPECT_EQ(read.cursorIndex, 4) << "the cursor mark stood on the fifth line";
    EXPECT_TRUE(QBOwnFileContent::shared().isEcho(created.file, created.written.fileDigest, QBNow()))
        << "the sync engine takes the new file for our own write";
}

}  // namespace

// `quillbook template`, `new` and `daily` as a user runs them: templates saved from hand-written
// files, listed, shown and deleted; notes made from titles and templates, never over a file and
// never outside the collection; daily notes made once, blank unless a seed is asked for, opened
// in $EDITOR; and every refusal on stderr with a non-zero exit.
#include "QBCore/platform/QBDateFormat.hpp"
#include "support/QBTestSupport.hpp"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include <fstream>

namespace fs = std::filesystem;
using testing::HasSubstr;

namespace {


// Sets an environment variable for the test's children and restores it after.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* v = std::getenv(name)) saved_ = v;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (saved_) setenv(name_, saved_->c_str(), 1);
        else unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> saved_;
};

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct TemplateCollection {
    QBTempDir dir;
    std::string at = " --path '" + dir.path().string() + "'";
    std::string path(const std::string& name) const { return (dir / name).string(); }
};

const char* kMeeting = R"({
  "name": "Meeting",
  "category": "Work",
  "titleTemplate": "{{topic}} notes",
  "bodyTemplate": "# {{title}}\nWith {{who}}\n{{cursor}}\n",
  "tags": ["meetings"],
  "propertyDefaults": {"status": "open"},
  "parameters": [
    {"name": "topic", "label": "Topic", "type": "singleSelect", "options": ["Budget", "Hiring"], "required": true, "autoTagNote": true},
    {"name": "who", "label": "Attendees", "defaultValue": "the team"}
  ]
})";

TEST(TemplateCommand, TemplatesAreSavedFromFilesListedShownAndDeleted) {
    QBTempHome home;
    TemplateCollection c;
    for (const char* help : {"template --help", "template list --help", "template show --help", "template save --help",
                             "template delete --help", "new --help", "daily --help"})
        EXPECT_EQ(QBRunQuillbook(help).status, 0) << help;

    c.dir.write("in/meeting.json", kMeeting);
    const std::string id = QBQuillbookStdout("template save '" + c.path("in/meeting.json") + "'" + c.at);
    ASSERT_EQ(id.size(), 37u) << id;
    const std::string file = ".templates/" + id.substr(0, 36) + ".json";
    const auto stored = nlohmann::json::parse(c.dir.read(file));
    EXPECT_EQ(stored["name"], "Meeting");
    EXPECT_EQ(stored["parameters"][0]["name"], "topic");
    EXPECT_TRUE(stored["parameters"][1].contains("id")) << "ids the file left out are supplied";
    EXPECT_EQ(stored["createdDate"], stored["modifiedDate"]);

    c.dir.write("in/blank.json", R"({"name": "blank page"})");
    ASSERT_EQ(QBRunQuillbook("template save '" + c.path("in/blank.json") + "'" + c.at).status, 0);
    EXPECT_EQ(QBQuillbookStdout("template list" + c.at).substr(0, 12), "blank page  ") << "by name, letter case ignored";
    EXPECT_THAT(QBQuillbookStdout("template list" + c.at), HasSubstr("\nMeeting  " + id.substr(0, 36) + "  [Work]\n"));
    EXPECT_EQ(nlohmann::json::parse(QBQuillbookStdout("template list --json" + c.at)).size(), 2u);
    EXPECT_EQ(nlohmann::json::parse(QBQuillbookStdout("template show meeting --json" + c.at)), stored);
    EXPECT_EQ(QBQuillbookStdout("template show MEETING" + c.at),
              "Meeting\nid " + id + "category: Work\n"
              "parameter topic (singleSelect) \"Topic\" required tags the note options: 'Budget' 'Hiring'\n"
              "parameter who (text) \"Attendees\" default 'the team'\n"
              "tag #meetings\nproperty status: open\ntitle: {{topic}} notes\nbody:\n# {{title}}\nWith {{who}}\n{{cursor}}\n");

    EXPECT_EQ(QBQuillbookStdout("template delete 'blank page'" + c.at).substr(0, 21), "Deleted 'blank page' ");
    EXPECT_EQ(nlohmann::json::parse(QBQuillbookStdout("template list --json" + c.at)).size(), 1u);

    struct Refusal {
        std::string arguments;
        std::string message;
    };
    c.dir.write("in/reserved.json", R"({"name": "R", "propertyDefaults": {"id": "x"}})");
    c.dir.write("in/multiline.json", R"({"name": "M", "propertyDefaults": {"mood": "calm\nid: 1"}})");
    c.dir.write("in/not-json.json", "{name");
    const std::vector<Refusal> refusals = {
        {"template save '" + c.path("in/reserved.json") + "'", "'id' is a reserved system property"},
        {"template save '" + c.path("in/multiline.json") + "'", "one line"},
        {"template save '" + c.path("in/not-json.json") + "'", "not valid JSON"},
        {"template save '" + c.path("in/missing.json") + "'", "missing.json"},
        {"template show 'blank page'", "No template is named 'blank page'"},
        {"template delete nothing", "No template is named 'nothing'"},
    };
    for (const auto& r : refusals) {
        const auto run = QBRunQuillbook(r.arguments + c.at);
        EXPECT_EQ(run.status, 1) << r.arguments;
        EXPECT_THAT(run.out, HasSubstr(r.message)) << r.arguments;
        EXPECT_EQ(QBQuillbookStdout(r.arguments + c.at), "") << r.arguments << ": a refusal goes to stderr only";
    }
    EXPECT_EQ(nlohmann::json::parse(QBQuillbookStdout("template list --json" + c.at)).size(), 1u) << "nothing refused was saved";
}

TEST(TemplateCommand, NewNotesFromTitlesAndTemplates) {
    QBTempHome home;
    TemplateCollection c;
    EXPECT_EQ(QBQuillbookStdout("new 'Shopping list'" + c.at), c.path("Shopping list.md") + "\n");
    EXPECT_EQ(QBQuillbookStdout("new 'Shopping list'" + c.at), c.path("Shopping list 2.md") + "\n") << "never over a note";
    EXPECT_EQ(QBQuillbookStdout("new '../../escape/attempt'" + c.at), c.path("-..-escape-attempt.md") + "\n");
    EXPECT_EQ(QBQuillbookStdout("new" + c.at), c.path("Untitled.md") + "\n");

    c.dir.write("in/meeting.json", kMeeting);
    ASSERT_EQ(QBRunQuillbook("template save '" + c.path("in/meeting.json") + "'" + c.at).status, 0);
    EXPECT_EQ(QBQuillbookStdout("new --template meeting --param topic=hiring" + c.at), c.path("Hiring notes.md") + "\n");
    const std::string text = c.dir.read("Hiring notes.md");
    EXPECT_THAT(text, HasSubstr("\nstatus: open\n"));
    EXPECT_THAT(text, HasSubstr("\n---\n# Hiring notes\nWith the team\n\n#meetings #Hiring\n"));
    EXPECT_THAT(text, HasSubstr("\nqb-cursor: 2\n"));
    EXPECT_EQ(QBQuillbookStdout("new 'My own title' --template Meeting --param topic=Budget --param 'who=Ann, Bo'" + c.at),
              c.path("My own title.md") + "\n");
    EXPECT_THAT(c.dir.read("My own title.md"), HasSubstr("# My own title\nWith Ann, Bo\n"));

    struct Refusal {
        std::string arguments;
        std::string message;
    };
    const std::vector<Refusal> refusals = {
        {"new --template Meeting", "Parameter 'topic' is required"},
        {"new --template Meeting --param topic=Lunch", "Budget, Hiring"},
        {"new --template Meeting --param topic=Budget --param room=5", "no parameter named “room”"},
        {"new --template Meeting --param topic", "NAME=VALUE"},
        {"new --template Meeting --param topic=Budget --param topic=Hiring", "given twice"},
        {"new Title --param topic=Budget", "--template"},
        {"new --template Nothing", "No template is named 'Nothing'"},
    };
    const auto before = QBFilesUnder(c.dir.path()).size();
    for (const auto& r : refusals) {
        const auto run = QBRunQuillbook(r.arguments + c.at);
        EXPECT_EQ(run.status, 1) << r.arguments;
        EXPECT_THAT(run.out, HasSubstr(r.message)) << r.arguments;
    }
    EXPECT_EQ(QBFilesUnder(c.dir.path()).size(), before) << "a refused note leaves no file";
}

TEST(TemplateCommand, DailyNotesAreMadeOnceBlankUnlessASeedIsAsked) {
    QBTempHome home;
    ScopedEnv utc("TZ", "UTC");
    TemplateCollection c;
    const std::string christmasEve = c.path(".daily/20261224.md") + "\n";
    EXPECT_EQ(QBQuillbookStdout("daily 2026-12-24" + c.at), christmasEve);
    const std::string first = c.dir.read(".daily/20261224.md");
    EXPECT_THAT(first, HasSubstr("\nqb-daily: 2026-12-24\n"));
    EXPECT_TRUE(first.ends_with("---\n")) << "a blank body: " << first;
    EXPECT_EQ(QBQuillbookStdout("daily 24.12.2026 --seed activity" + c.at), christmasEve) << "an existing note is returned as it is";
    EXPECT_EQ(c.dir.read(".daily/20261224.md"), first);

    const std::string today = QBDateFormat::format(QBNow(), "yyyyMMdd", "UTC");
    EXPECT_EQ(QBQuillbookStdout("daily" + c.at), c.path(".daily/" + today + ".md") + "\n");
    const std::string tomorrow = QBDateFormat::format(QBNow() + std::chrono::hours{24}, "yyyyMMdd", "UTC");
    EXPECT_EQ(QBQuillbookStdout("daily tomorrow" + c.at), c.path(".daily/" + tomorrow + ".md") + "\n");

    // --open hands the file to $EDITOR, whose words the shell splits.
    c.dir.write("editor.sh", "#!/bin/sh\nprintf '%s|%s' \"$1\" \"$2\" > \"$(dirname \"$0\")/opened\"\n");
    fs::permissions(c.dir / "editor.sh", fs::perms::owner_all);
    {
        ScopedEnv editor("EDITOR", c.path("editor.sh") + " --wait");
        ScopedEnv visual("VISUAL", "");
        EXPECT_EQ(QBQuillbookStdout("daily 2026-12-24 --open" + c.at), christmasEve);
        EXPECT_EQ(c.dir.read("opened"), "--wait|" + c.path(".daily/20261224.md"));
    }
    {
        ScopedEnv editor("EDITOR", "false");
        ScopedEnv visual("VISUAL", "");
        const auto run = QBRunQuillbook("daily 2026-12-24 --open" + c.at);
        EXPECT_EQ(run.status, 1);
        EXPECT_THAT(run.out, HasSubstr("did not finish cleanly"));
    }
    const auto refused = QBRunQuillbook("daily someday" + c.at);
    EXPECT_EQ(refused.status, 1);
    EXPECT_THAT(refused.out, HasSubstr("'someday' is not a day"));
    EXPECT_NE(QBRunQuillbook("daily today --seed everything" + c.at).status, 0);
}

TEST(TemplateCommand, SeededDailyNotesListOpenTasksAndReadOnlyCollectionsRefuse) {
    QBTempHome home;
    ScopedEnv utc("TZ", "UTC");
    TemplateCollection c;
    const std::string today = QBDateFormat::format(QBNow(), "yyyy-MM-dd", "UTC");
    c.dir.write("Taxes.md", "# Taxes\n- [ ] pay the tax due:2001-01-05\n- [x] file the forms due:2001-01-04\n- [ ] call the bank due:" + today + "\n");
    c.dir.write(".trash/Binned.md", "- [ ] thrown away due:2001-01-05\n");
    ASSERT_EQ(QBRunQuillbook("collections add '" + c.dir.path().string() + "' --mode compatible").status, 0);
    const std::string file = QBQuillbookStdout("daily --seed overdue" + c.at);
    ASSERT_FALSE(file.empty());
    EXPECT_THAT(readFile(file.substr(0, file.size() - 1)), HasSubstr("## Overdue\n\n- pay the tax — [[Taxes]]\n## Due Today\n\n- call the bank — [[Taxes]]\n<!--/qb:noindex-->\n"));

    // A block refreshed later picks up what changed and leaves the rest of the note alone.
    c.dir.write("Garden.md", "# Garden\n- [ ] buy seeds due:" + today + "\n");
    std::ofstream(file.substr(0, file.size() - 1), std::ios::app) << "Typed by hand\n";
    EXPECT_EQ(QBQuillbookStdout("daily --refresh tasks" + c.at), file);
    const std::string refreshed = readFile(file.substr(0, file.size() - 1));
    EXPECT_THAT(refreshed, HasSubstr("## Due Today\n\n- buy seeds — [[Garden]]\n- call the bank — [[Taxes]]\n<!--/qb:noindex-->\n"));
    EXPECT_TRUE(refreshed.ends_with("\nTyped by hand\n"));
    EXPECT_EQ(QBQuillbookStdout("daily --refresh activity" + c.at), file);
    EXPECT_THAT(readFile(file.substr(0, file.size() - 1)), HasSubstr("<!--/qb:noindex-->\n\n<!--qb:noindex-->\n## Activity\n"));

    QBTempDir other;
    ASSERT_EQ(QBRunQuillbook("collections add '" + other.path().string() + "' --mode readOnly").status, 0);
    const auto run = QBRunQuillbook("daily 2026-12-24 --path '" + other.path().string() + "'");
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.out, HasSubstr("This collection is read-only. Daily notes cannot be created or modified."));
    const auto note = QBRunQuillbook("new Idea --path '" + other.path().string() + "'");
    EXPECT_EQ(note.status, 1);
    EXPECT_THAT(note.out, HasSubstr("read-only"));
    EXPECT_TRUE(QBFilesUnder(other.path()).empty());
}

}  // namespace

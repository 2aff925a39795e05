#include "QBCore/index/registry/QBModelContainer.hpp"
#include "Quillbook/QBOverview.hpp"
#include "support/QBTestSupport.hpp"

#include <cstdio>
#include <fstream>

using namespace std::chrono;
namespace fs = std::filesystem;

namespace {
fs::path defaultFolder(const QBTempHome& home) { return home.path() / "Documents" / "Quillbook"; }

std::vector<std::string> texts(const std::vector<QBIndexListing::TaskRow>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.task.text + " / " + r.noteTitle);
    return out;
}

// Runs the built command with the test's private HOME; stdout and stderr together.
std::string quillbookOutput(const std::string& arguments) { return QBRunQuillbook(arguments).out; }
}  // namespace

TEST(Overview, FirstRunSeedsAndIndexesLaterRunsAreWarmAndNeverReseed) {
    QBTempHome home;
    // 10:00 in Berlin: the task due yesterday is overdue, the one due today is not yet.
    const QBInstant morning = QBInstant{sys_days{2026y / December / 12}} + hours{9};
    QBScopedClock clock(morning, "Europe/Berlin");

    const auto first = QBOverview::start(false);
    EXPECT_EQ(first.welcomeNotes, 5);
    EXPECT_EQ(first.kind, QBSyncEngine::LaunchKind::cold);
    EXPECT_EQ(fs::path(first.collection.path), defaultFolder(home));
    const auto& s = first.summary;
    EXPECT_EQ(s.notes, 5);
    EXPECT_EQ(s.tasks, 9);
    EXPECT_EQ(s.tags, 4);  // quillbook/start, quillbook/links, work, journal
    EXPECT_EQ(s.links, 7);
    EXPECT_EQ(texts(s.overdue), std::vector<std::string>{"Renew the library card / Tasks and Dates"});
    EXPECT_EQ(texts(s.dueToday), std::vector<std::string>{"Water the plants / Tasks and Dates"});
    EXPECT_EQ(s.recentNotes.size(), 5u);
    ASSERT_EQ(s.unresolvedLinks.size(), 1u);
    EXPECT_EQ(s.unresolvedLinks[0].sourceNoteTitle, "Linking Notes");
    EXPECT_EQ(s.unresolvedLinks[0].link.targetNoteReference, "Ideas Inbox");

    const auto text = QBOverview::text(first, "Europe/Berlin");
    EXPECT_NE(text.find("5 notes, 9 tasks, 4 tags, 7 links (cold build, 5 files read)"), std::string::npos) << text;
    EXPECT_NE(text.find("Due today\n  [ ] Water the plants  — Tasks and Dates  due 2026-12-12"), std::string::npos) << text;
    EXPECT_NE(text.find("Linking Notes → [[Ideas Inbox]]"), std::string::npos) << text;
    const auto json = QBOverview::json(first);
    EXPECT_EQ(json["overdue"][0]["text"], "Renew the library card");
    EXPECT_EQ(json["dueToday"][0]["noteTitle"], "Tasks and Dates");
    EXPECT_EQ(json["unresolvedLinks"][0]["targetNoteReference"], "Ideas Inbox");
    EXPECT_FALSE(json["unresolvedLinks"][0].contains("targetNoteID"));
    EXPECT_EQ(json["recentNotes"].size(), 5u);

    // From 17:00 the task due today is overdue, and is listed once, as overdue.
    auto context = QBModelContainer::shared().newContext();
    const auto evening = QBOverview::summarize(*context, morning + hours{9}, "Europe/Berlin");
    EXPECT_EQ(texts(evening.overdue), (std::vector<std::string>{"Renew the library card / Tasks and Dates",
                                                                "Water the plants / Tasks and Dates"}));
    EXPECT_TRUE(evening.dueToday.empty());

    const auto second = QBOverview::start(false);
    EXPECT_EQ(second.welcomeNotes, 0);
    EXPECT_EQ(second.kind, QBSyncEngine::LaunchKind::warm);
    EXPECT_EQ(second.filesRead, 0);
    EXPECT_EQ(second.summary.notes, 5);

    // The user deletes every note: the welcome notes are not written again.
    fs::remove_all(defaultFolder(home));
    fs::create_directories(defaultFolder(home));
    const auto third = QBOverview::start(false);
    EXPECT_EQ(third.welcomeNotes, 0);
    EXPECT_EQ(third.summary.notes, 0);
    EXPECT_TRUE(fs::is_empty(defaultFolder(home)));
}

TEST(Overview, AFolderWithTheUsersNotesIsNeverSeeded) {
    QBTempHome home;
    QBScopedClock clock(QBInstant{sys_days{2026y / December / 12}} + hours{9}, "Europe/Berlin");
    fs::create_directories(defaultFolder(home) / "Projects");
    std::ofstream(defaultFolder(home) / "Projects" / "Mine.md") << "# Mine\n- [ ] call back due:2026-12-01\n";

    const auto first = QBOverview::start(false);
    EXPECT_EQ(first.welcomeNotes, 0);
    EXPECT_FALSE(fs::exists(defaultFolder(home) / "Welcome to Quillbook.md"));
    EXPECT_EQ(first.summary.notes, 1);
    EXPECT_EQ(texts(first.summary.overdue), std::vector<std::string>{"call back / Mine"});
}

// Notes another tool identifies stay as they are; the overview says how many and why, and keeps
// saying it on later runs, which read no file of the index's own.
TEST(Overview, SaysWhichNotesKeepAnotherToolsIdentity) {
    QBTempHome home;
    QBScopedClock clock(QBInstant{sys_days{2026y / December / 12}} + hours{9}, "Europe/Berlin");
    const fs::path folder = defaultFolder(home);
    fs::create_directories(folder);
    const std::string foreign = "---\nid: islj0misptu96cy1snqc6ig\ntitle: Garden\ndesc: ''\nupdated: 1686222226279\n"
                                "created: 1686222226279\nisDir: false\n---\nseeds\n";
    const std::string stamped = "---\ncreated: 1686222226279\n---\nstamped\n";
    std::ofstream(folder / "Garden.md") << foreign;
    std::ofstream(folder / "Stamped.md") << stamped;
    std::ofstream(folder / "Plain.md") << "plain\n";

    const auto first = QBOverview::start(false);
    EXPECT_EQ(first.summary.notes, 3);
    EXPECT_EQ(first.keptForeignIdentities, 2);
    const auto text = QBOverview::text(first, "Europe/Berlin");
    EXPECT_NE(text.find("\n2 notes keep another tool's id or created date and are indexed by path.\n"), std::string::npos) << text;
    EXPECT_EQ(QBOverview::json(first)["keptForeignIdentities"], 2);
    std::ifstream in(folder / "Garden.md");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), foreign);

    const auto second = QBOverview::start(false);
    EXPECT_EQ(second.filesRead, 0);
    EXPECT_EQ(second.keptForeignIdentities, 2);
    // Without such notes the line is not printed at all.
    fs::remove(folder / "Garden.md");
    const auto third = QBOverview::start(false);
    EXPECT_EQ(third.keptForeignIdentities, 1);
    EXPECT_NE(QBOverview::text(third).find("1 note keeps another tool's"), std::string::npos);
    fs::remove(folder / "Stamped.md");
    EXPECT_EQ(QBOverview::text(QBOverview::start(false)).find("another tool"), std::string::npos);
}

// The listings refresh the index before they read: a change made outside shows at once, and
// `quillbook` alone prints the overview while --help still prints help; reconcile needs no --path.
TEST(Overview, ListingsShowOutsideEditsAtOnce) {
    QBTempHome home;
    const fs::path folder = defaultFolder(home);
    fs::create_directories(folder);
    std::ofstream(folder / "Alpha.md") << "# Alpha\nfirst words\n";
    // Without --path, reconcile works on the active collection.
    fs::create_directories(folder / ".daily 2");
    std::ofstream(folder / ".daily 2" / "20260101.md") << "# day\n";
    const auto reconciled = quillbookOutput("reconcile --dry-run");
    EXPECT_NE(reconciled.find("moved\t.daily 2/20260101.md → .daily/20260101.md"), std::string::npos) << reconciled;
    fs::remove_all(folder / ".daily 2");

    const auto overview = quillbookOutput("");
    EXPECT_NE(overview.find("1 note, 0 tasks, 0 tags, 0 links (cold build"), std::string::npos) << overview;
    EXPECT_NE(quillbookOutput("--help").find("Subcommands:"), std::string::npos);
    EXPECT_EQ(quillbookOutput("search zebra"), "");

    std::ofstream(folder / "Alpha.md", std::ios::app) << "- [ ] feed the zebra #zoo\n";
    std::ofstream(folder / "Beta.md") << "# Beta\nlinks to [[Alpha]]\n";
    const auto found = quillbookOutput("search zebra");
    EXPECT_NE(found.find("Alpha"), std::string::npos) << found;
    const auto notes = quillbookOutput("notes --sort title");
    EXPECT_NE(notes.find("Beta"), std::string::npos) << notes;
    EXPECT_NE(quillbookOutput("tags").find("#zoo  1"), std::string::npos);
    EXPECT_NE(quillbookOutput("tasks --open").find("feed the zebra"), std::string::npos);
    EXPECT_NE(quillbookOutput("backlinks Alpha").find("Beta:2: links to [[Alpha]]"), std::string::npos);

    fs::remove(folder / "Beta.md");
    EXPECT_EQ(quillbookOutput("notes --sort title").find("Beta"), std::string::npos);
    EXPECT_EQ(quillbookOutput("backlinks Alpha"), "");
}

// Files that are not notes are named under the alert's title until every one of them is ignored;
// the command line lists, imports and ignores them.
TEST(Overview, ForeignFilesAreShownUntilIgnoredAndCanBeImported) {
    QBTempHome home;
    QBScopedClock clock(QBInstant{sys_days{2026y / December / 12}} + hours{9}, "Europe/Berlin");
    const fs::path folder = defaultFolder(home);
    fs::create_directories(folder);
    std::ofstream(folder / "Alpha.md") << "# Alpha\n";
    std::ofstream(folder / "notes.txt") << "kept words\n";
    std::ofstream(folder / "pic.png") << "png";

    const auto first = QBOverview::start(false);
    const std::string text = QBOverview::text(first, "Europe/Berlin");
    EXPECT_NE(text.find("\nUnrecognised Files Found\nUnrecognised files were found in your Quillbook folder.\n"
                        "\nText files that can be imported (1):\nnotes.txt"
                        "\n\nNon-text files that do not belong (1):\npic.png\n\nNon-text files cannot be used"),
              std::string::npos)
        << text;
    EXPECT_EQ(QBOverview::json(first)["foreignFiles"]["otherFiles"], nlohmann::json::array({"pic.png"}));

    const auto listed = QBRunQuillbook("foreign list --json");
    EXPECT_EQ(nlohmann::json::parse(listed.out),
              (nlohmann::json{{"textFiles", nlohmann::json::array({"notes.txt"})},
                              {"otherFiles", nlohmann::json::array({"pic.png"})}}));
    const auto refused = QBRunQuillbook("foreign import pic.png");
    EXPECT_NE(refused.status, 0);
    EXPECT_NE(refused.out.find("“pic.png” is not a text file"), std::string::npos) << refused.out;
    const auto imported = QBRunQuillbook("foreign import");
    EXPECT_EQ(imported.status, 0) << imported.out;
    EXPECT_EQ(imported.out, "notes.txt → notes.md  (original in .trash/notes.txt)\n");
    EXPECT_NE(quillbookOutput("notes").find("notes"), std::string::npos);

    const auto ignored = QBRunQuillbook("foreign ignore");
    EXPECT_EQ(ignored.out, "ignored pic.png\n");
    const auto later = QBOverview::start(false);
    EXPECT_EQ(QBOverview::text(later, "Europe/Berlin").find("Unrecognised"), std::string::npos);
    EXPECT_FALSE(QBOverview::json(later).contains("foreignFiles"));
    EXPECT_EQ(later.summary.notes, 2);
}

TEST(Overview, LongListsShowTheirFirstRowsAndCountTheRest) {
    QBOverview::Startup startup;
    startup.collection.name = "Imported";
    for (int i = 0; i < 25; ++i) {
        QBIndexListing::LinkRow row;
        row.sourceNoteTitle = "Note " + std::to_string(i);
        row.link.targetNoteReference = "Nowhere";
        startup.summary.unresolvedLinks.push_back(row);
    }
    const std::string text = QBOverview::text(startup, "UTC");
    EXPECT_NE(text.find("Unresolved links\n  Note 0 → [[Nowhere]]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  Note 19 → [[Nowhere]]\n  … and 5 more (quillbook overview --json lists them all)\n"), std::string::npos)
        << text;
    EXPECT_EQ(text.find("Note 20 "), std::string::npos);
    EXPECT_NE(text.find("Overdue: none\n"), std::string::npos);
    EXPECT_EQ(QBOverview::json(startup)["unresolvedLinks"].size(), 25u) << "the JSON keeps every row";
}

TEST(Overview, WelcomeNotesAreSaidToBeWhereTheyWent) {
    QBOverview::Startup startup;
    startup.collection.name = "Quillbook";
    startup.collection.path = "/home/ann/Documents/Quillbook";
    startup.welcomeNotes = 5;
    startup.welcomed = startup.collection;
    EXPECT_NE(QBOverview::text(startup, "UTC").find("New collection: added 5 welcome notes.\n"), std::string::npos);
    // Another collection is active: the notes went to the default one, and the text says so.
    startup.collection.id = QBUUID::random();
    startup.collection.name = "Work";
    const std::string text = QBOverview::text(startup, "UTC");
    EXPECT_EQ(text.find("New collection"), std::string::npos) << text;
    EXPECT_NE(text.find("Added 5 welcome notes to the new default collection “Quillbook” (/home/ann/Documents/Quillbook).\n"),
              std::string::npos)
        << text;
}

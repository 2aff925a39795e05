// The lists of the index (notes, search, tags, tasks, backlinks, links), first as core reads of a
// small fixture index, then through the command line against the active collection.
#include "index/indexing/LinkRowsTestSupport.hpp"

#include "QBCore/index/registry/QBCollectionStore.hpp"
#include "QBCore/index/lookup/QBIndexListing.hpp"
#include "QBCore/index/indexing/QBLinkRows.hpp"
#include "QBCore/platform/QBDateFormat.hpp"

#include <nlohmann/json.hpp>

#include <sys/wait.h>

#include <cstdio>
#include <fstream>

using namespace std::chrono;
using QBIndexListing::TaskFilter;

namespace {

const std::string kZone = "Europe/Berlin";
// 2026-03-10 12:00 in Berlin (a Tuesday).
const QBInstant kNow = QBDateFormat::parse("2026-03-10 12:00", "yyyy-MM-dd HH:mm", kZone).value();

QBInstant day(const std::string& text) { return QBDateFormat::parse(text, "yyyy-MM-dd", kZone).value(); }

// Three notes, one trashed; tags, tasks and links between them.
void fillFixture(QBIndexContext& ctx) {
    QBNote plan = QBNote::make("Plan", "the project plan\n- [ ] call Bob");
    plan.setModifiedDate(day("2026-03-01"));
    plan.creationDate = day("2026-01-01");
    QBNote ideas = QBNote::make("Ideas", "apples and pears");
    ideas.setModifiedDate(day("2026-03-05"));
    ideas.creationDate = day("2026-02-01");
    QBNote old = QBNote::make("Old", "plan for apples");
    old.isTrashed = true;
    for (QBNote* n : {&plan, &ideas, &old}) ctx.insert(*n);

    auto tag = [&](const std::string& text, std::initializer_list<QBNote*> notes) {
        QBTag t;
        t.text = text;
        ctx.insert(t);
        for (auto* n : notes) ctx.addTag(t.rowID, n->rowID);
    };
    tag("work", {&plan});
    tag("work/projects", {&plan, &ideas});
    tag("home", {&ideas, &old});

    auto task = [&](QBNote& note, const std::string& text, std::optional<std::string> due, bool done = false,
                    std::optional<std::string> project = std::nullopt, std::vector<std::string> contexts = {}) {
        QBTask t;
        t.id = QBUUID::random();
        t.text = text;
        t.isComplete = done;
        t.statusRaw = done ? 2 : 0;
        if (due) t.dateDue = day(*due);
        t.project = project;
        t.contexts = contexts;
        t.note = note.rowID;
        ctx.insert(t);
    };
    task(plan, "overdue yesterday", "2026-03-09", false, "Garden", {"home"});
    task(plan, "due today", "2026-03-10", false, std::nullopt, {"phone"});
    task(plan, "in six days", "2026-03-16");
    task(ideas, "in seven days", "2026-03-17", false, "garden");
    task(ideas, "finished", "2026-03-09", true);
    task(ideas, "someday", std::nullopt);
    task(old, "in the trash", "2026-03-09");

    QBLinkRows::apply(ideas, std::string_view("see [[plan]]\n[[Nowhere]]"), ctx);
    QBLinkRows::apply(old, std::string_view("[[Plan]]"), ctx);  // from the trash: not a backlink shown
}

std::vector<std::string> titles(const std::vector<QBNote>& notes) {
    std::vector<std::string> out;
    for (const auto& n : notes) out.push_back(n.title);
    return out;
}

}  // namespace

TEST_F(LinkIndexTest, ListingNotesByTagAndOrder) {
    fillFixture(*ctx);
    using QBIndexListing::NoteSort;
    EXPECT_EQ(titles(QBIndexListing::notes(*ctx, {})), (std::vector<std::string>{"Ideas", "Plan"}));
    EXPECT_EQ(titles(QBIndexListing::notes(*ctx, {std::nullopt, NoteSort::title, std::nullopt})),
              (std::vector<std::string>{"Ideas", "Plan"}));
    EXPECT_EQ(titles(QBIndexListing::notes(*ctx, {std::nullopt, NoteSort::created, 1})), std::vector<std::string>{"Ideas"});
    EXPECT_EQ(titles(QBIndexListing::notes(*ctx, {"work", NoteSort::title, std::nullopt})),
              (std::vector<std::string>{"Ideas", "Plan"}));  // "work/projects" is under "work"
    EXPECT_EQ(titles(QBIndexListing::notes(*ctx, {"wor", NoteSort::title, std::nullopt})), std::vector<std::string>{});
    EXPECT_EQ(titles(QBIndexListing::notes(*ctx, {"home", NoteSort::title, std::nullopt})), std::vector<std::string>{"Ideas"});
    // With a tag a page is cut from the tag's list.
    const auto tagged = QBIndexListing::notesPage(*ctx, {"work", NoteSort::title, 1}, 1);
    EXPECT_EQ(tagged.total, 2);
    EXPECT_EQ(titles(tagged.notes), std::vector<std::string>{"Plan"});
}

// A page read through the order's index is exactly that slice of the whole sorted list, ties
// (equal dates, titles equal but for case and accents) and the trash included.
TEST_F(LinkIndexTest, NotePagesAreSlicesOfTheWholeList) {
    using QBIndexListing::NoteSort;
    auto dayIn = [](const char* text) { return QBDateFormat::parse(text, "yyyy-MM-dd", kZone).value(); };
    const char* titles[] = {"beta", "Alpha", "alpha", "Älpha", "gamma", "Delta", "beta", "Epsilon", "zeta", "Eta"};
    for (int i = 0; i < 10; ++i) {
        QBNote n = QBNote::make(titles[i], "");
        n.setModifiedDate(dayIn(i % 3 ? "2026-03-01" : "2026-03-02"));
        n.creationDate = dayIn(i % 4 ? "2026-01-01" : "2026-01-02");
        n.isTrashed = i == 8;
        ctx->insert(n);
    }
    struct Slice {
        std::optional<std::int64_t> limit;
        std::int64_t offset;
    };
    for (NoteSort sort : {NoteSort::modified, NoteSort::created, NoteSort::title}) {
        const auto whole = QBIndexListing::notes(*ctx, {std::nullopt, sort, std::nullopt});
        ASSERT_EQ(whole.size(), 9u);
        for (const Slice slice : {Slice{std::nullopt, 0}, Slice{3, 0}, Slice{3, 3}, Slice{4, 7}, Slice{5, 20}, Slice{0, 2}}) {
            const auto page = QBIndexListing::notesPage(*ctx, {std::nullopt, sort, slice.limit}, slice.offset);
            EXPECT_EQ(page.total, 9);
            std::vector<QBRowID> expected, got;
            const std::size_t from = std::min<std::size_t>(whole.size(), static_cast<std::size_t>(slice.offset));
            const std::size_t to = slice.limit ? std::min(whole.size(), from + static_cast<std::size_t>(*slice.limit)) : whole.size();
            for (std::size_t i = from; i < to; ++i) expected.push_back(whole[i].rowID);
            for (const auto& n : page.notes) got.push_back(n.rowID);
            EXPECT_EQ(got, expected) << "sort " << static_cast<int>(sort) << " offset " << slice.offset;
        }
    }
}

TEST_F(LinkIndexTest, ListingSearchesAndTags) {
    fillFixture(*ctx);
    using QBIndexListing::NoteSort;
    auto hits = QBIndexListing::search(*ctx, "apples");
    ASSERT_EQ(hits.size(), 1u);  // "Old" matches too, but lies in the trash
    EXPECT_EQ(hits[0].title, "Ideas");
    EXPECT_EQ(QBIndexListing::search(*ctx, "plan").front().title, "Plan");  // the title weighs more

    auto tags = QBIndexListing::tags(*ctx);
    ASSERT_EQ(tags.size(), 3u);
    EXPECT_EQ(tags[0].tag.text, "home");
    EXPECT_EQ(tags[0].noteCount, 1);
    EXPECT_EQ(QBIndexListing::tagTree(*ctx),
              (std::map<std::string, std::int64_t>{{"home", 1}, {"work", 2}, {"work/projects", 2}}));
}

TEST_F(LinkIndexTest, ListingTasksByFilterProjectAndContext) {
    fillFixture(*ctx);
    auto texts = [&](QBIndexListing::TasksQuery query) {
        std::vector<std::string> out;
        for (const auto& row : QBIndexListing::tasks(*ctx, query, kNow, kZone)) out.push_back(row.task.text);
        return out;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(texts({}), (V{"finished", "overdue yesterday", "due today", "in six days", "in seven days", "someday"}));
    EXPECT_EQ(texts({TaskFilter::open}), (V{"overdue yesterday", "due today", "in six days", "in seven days", "someday"}));
    EXPECT_EQ(texts({TaskFilter::done}), V{"finished"});
    EXPECT_EQ(texts({TaskFilter::overdue}), V{"overdue yesterday"});  // today's turns overdue at 17:00
    EXPECT_EQ(texts({TaskFilter::today}), V{"due today"});
    EXPECT_EQ(texts({TaskFilter::week}), (V{"due today", "in six days"}));
    EXPECT_EQ(texts({TaskFilter::all, "GARDEN"}), (V{"overdue yesterday", "in seven days"}));
    EXPECT_EQ(texts({TaskFilter::all, std::nullopt, "Phone"}), V{"due today"});

    auto evening = QBDateFormat::parse("2026-03-10 17:00", "yyyy-MM-dd HH:mm", kZone).value();
    EXPECT_EQ(QBIndexListing::tasks(*ctx, {TaskFilter::overdue}, evening, kZone).size(), 2u);
}

TEST_F(LinkIndexTest, ListingBacklinksLinksAndNamingANote) {
    fillFixture(*ctx);
    QBNote plan = QBIndexListing::findNote(*ctx, "PLAN");
    EXPECT_EQ(QBIndexListing::findNote(*ctx, plan.id.string()).rowID, plan.rowID);
    EXPECT_THROW(QBIndexListing::findNote(*ctx, "Old"), QBListingError);  // trashed
    EXPECT_THROW(QBIndexListing::findNote(*ctx, QBUUID::random().string()), QBListingError);
    addNote("plan");
    try {
        QBIndexListing::findNote(*ctx, "Plan");
        ADD_FAILURE() << "two notes are titled Plan";
    } catch (const QBListingError& e) {
        EXPECT_NE(std::string(e.what()).find(plan.id.string()), std::string::npos);
    }

    auto back = QBIndexListing::backlinks(*ctx, plan);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].sourceNoteTitle, "Ideas");
    EXPECT_EQ(back[0].link.sourceParagraph, "see [[plan]]");

    QBNote ideas = QBIndexListing::findNote(*ctx, "ideas");
    EXPECT_EQ(QBIndexListing::links(*ctx, ideas).size(), 2u);
    auto unresolved = QBIndexListing::links(*ctx, ideas, true);
    ASSERT_EQ(unresolved.size(), 1u);
    EXPECT_EQ(unresolved[0].targetNoteReference, "Nowhere");
}

namespace {

constexpr auto& quillbook = QBRunQuillbook;

}  // namespace

// A listing brings the index up to date from the folder before it reads, so the fixture here is
// note files (the same notes, tags, tasks and links as fillFixture).
TEST(BacklinkListingCommand, ListsReadTheActiveCollectionsIndex) {
    QBTempHome home;
    QBCollectionStore collections;
    collections.load();
    const std::filesystem::path folder = collections.ensureDefaultCollection().path;
    auto write = [&](const std::string& name, const std::string& text) {
        std::filesystem::create_directories((folder / name).parent_path());
        std::ofstream(folder / name) << text;
    };
    write("Plan.md", "the project plan #work #work/projects\n- [ ] call Bob\n");
    write("Ideas.md", "see [[plan]]\n[[Nowhere]]\napples and pears #work/projects #home\n- [x] finished\n");
    write(".trash/Old.md", "plan for apples #home\n[[Plan]]\n- [ ] in the trash\n");

    auto run = quillbook("notes --sort title");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("  Ideas\n"), std::string::npos);

    auto notes = nlohmann::json::parse(quillbook("notes --json --tag work/projects --sort title").out);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0]["title"], "Ideas");
    EXPECT_TRUE(notes[0].contains("modifiedDate"));
    EXPECT_FALSE(notes[0].contains("dailyDate"));  // absent optionals are left out

    auto links = nlohmann::json::parse(quillbook("links Ideas --unresolved --json").out);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0]["targetNoteReference"], "Nowhere");
    EXPECT_FALSE(links[0].contains("targetNoteID"));

    auto back = nlohmann::json::parse(quillbook("backlinks plan --json").out);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0]["sourceParagraphIndex"], 0);
    EXPECT_EQ(back[0]["noteTitle"], "Ideas");

    auto tasks = nlohmann::json::parse(quillbook("tasks --done --json").out);
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0]["text"], "finished");
    EXPECT_EQ(tasks[0]["isComplete"], true);

    EXPECT_EQ(nlohmann::json::parse(quillbook("tags --tree --json").out)["work"], 2);
    EXPECT_EQ(nlohmann::json::parse(quillbook("search pears --json").out)[0]["title"], "Ideas");

    auto missing = quillbook("backlinks Nobody");
    EXPECT_NE(missing.status, 0);
    EXPECT_NE(missing.out.find("No note is titled “Nobody”."), std::string::npos);
    EXPECT_NE(quillbook("tasks --open --done").status, 0);  // one filter at a time
}

// A long linking line is shown around its link (plain text when piped, no terminal codes);
// --full and --json carry the whole line.
TEST(BacklinkListingCommand, LongLinesShowASnippetUnlessFullOrJSON) {
    QBTempHome home;
    QBCollectionStore collections;
    collections.load();
    const std::filesystem::path folder = collections.ensureDefaultCollection().path;
    const std::string line = std::string(120, 'x') + " über [[Plan]] " + std::string(120, 'y');
    std::ofstream(folder / "Plan.md") << "the plan\n";
    std::ofstream(folder / "Long.md") << "intro\n\t" << line << "\n";

    const auto snippet = quillbook("backlinks Plan");
    EXPECT_EQ(snippet.status, 0) << snippet.out;
    EXPECT_EQ(snippet.out, "Long:2: …" + std::string(40, 'x') + " über [[Plan]] " + std::string(45, 'y') + "…\n");
    EXPECT_EQ(quillbook("backlinks Plan --full").out, "Long:2: " + line + "\n");
    EXPECT_EQ(nlohmann::json::parse(quillbook("backlinks Plan --json").out)[0]["sourceParagraph"], "\t" + line);
}

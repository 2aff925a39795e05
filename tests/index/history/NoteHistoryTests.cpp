// The local history store on its own: texts stored once and read back exactly, own saves spaced,
// versions named by @N or id prefix, and pruning by age and by size.
#include "QBCore/index/history/QBNoteHistory.hpp"
#include "QBCore/platform/QBDefaults.hpp"
#include "support/QBTestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

namespace {

using Source = QBNoteHistory::Source;
using namespace std::chrono_literals;

const QBInstant t0 = QBInstant(std::chrono::sys_days{std::chrono::year{2026} / 3 / 1});

class NoteHistoryTest : public ::testing::Test {
public:
    QBTempHome home;
    QBUUID note = QBUUID::random();

    QBNoteHistory::Entry entry(std::string text, Source source = Source::outside, const QBUUID* id = nullptr) {
        return {id ? *id : note, "Plan", std::move(text), {}, source};
    }
    std::size_t keepAt(QBNoteHistory& h, QBInstant at, std::vector<QBNoteHistory::Entry> entries) {
        QBScopedClock clock(at, "UTC");
        return h.keep(entries);
    }
    std::size_t textRows(QBNoteHistory& h) {
        QBSQLiteDatabase db(h.file());
        auto q = db.prepared("SELECT COUNT(*) FROM QBHistoryText");
        q->step();
        return static_cast<std::size_t>(q->int64(0));
    }
};

std::string randomText(std::size_t bytes, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s;
    while (s.size() < bytes) s += std::to_string(rng()) + (s.size() % 70 < 10 ? "\n" : " ");
    return s;
}

TEST_F(NoteHistoryTest, TextsRoundTripExactlyAndAreStoredOncePerDigest) {
    QBNoteHistory h(QBNoteHistory::fileFor(QBUUID::random()));
    EXPECT_EQ(h.file().parent_path(), home.path() / ".local/share/Quillbook/History");
    const std::string repetitive = [] {
        std::string s;
        for (int i = 0; i < 2000; ++i) s += "- [ ] call Ann about the café ☕ #plan\r\n";
        return s;
    }();
    const QBUUID other = QBUUID::random();
    const std::vector<std::string> texts = {"", "no final break", "ümlaut\n\n\ttabbed\n", repetitive};
    QBInstant at = t0;
    for (const auto& text : texts) keepAt(h, at += 1min, {entry(text), entry(text, Source::outside, &other)});
    // The same text once more as the newest version: nothing new.
    EXPECT_EQ(keepAt(h, at += 1min, {entry(repetitive)}), 0u);

    const auto versions = h.versions(note);
    ASSERT_EQ(versions.size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(h.text(versions[texts.size() - 1 - i]), texts[i]) << i;
    EXPECT_EQ(h.versions(other).size(), texts.size());
    EXPECT_EQ(textRows(h), texts.size());  // two notes, one stored copy of each text
    EXPECT_LT(h.storedBytes(), static_cast<std::int64_t>(repetitive.size() / 20));
    EXPECT_EQ(versions.front().version.lineCount, 2000);
    EXPECT_EQ(versions.front().version.title, "Plan");
}

TEST_F(NoteHistoryTest, LinesAddedAndRemovedCountAgainstTheVersionBefore) {
    QBNoteHistory h(home.path() / "h.history");
    keepAt(h, t0, {entry("a\nb\nc\n")});
    keepAt(h, t0 + 1min, {entry("a\nB\nc\nd\ne\n")});
    keepAt(h, t0 + 2min, {entry("a\n")});
    const auto v = h.versions(note);
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(std::pair(v[2].linesAdded, v[2].linesRemoved), std::pair(3, 0));  // the first: every line new
    EXPECT_EQ(std::pair(v[1].linesAdded, v[1].linesRemoved), std::pair(3, 1));  // b→B replaced, d and e added
    EXPECT_EQ(std::pair(v[0].linesAdded, v[0].linesRemoved), std::pair(0, 4));
}

// Keeping does not count lines; the first listing does, against the version before, and the
// counts stay with the versions: a later listing of more versions counts only the new ones, and
// pruning a version's predecessor does not change what it showed.
TEST_F(NoteHistoryTest, LineCountsAreTakenWhenFirstListedAndKept) {
    QBNoteHistory::Settings settings;
    settings.maxAge = std::chrono::days(1);
    QBNoteHistory h(home.path() / "h.history", settings);
    auto counts = [&] {
        std::vector<std::pair<int, int>> out;
        for (const auto& v : h.versions(note)) out.emplace_back(v.linesAdded, v.linesRemoved);
        return out;
    };
    keepAt(h, t0, {entry("a\nb\nc\n")});
    keepAt(h, t0 + 1min, {entry("a\nB\nc\nd\ne\n")});
    EXPECT_EQ(counts(), (std::vector<std::pair<int, int>>{{3, 1}, {3, 0}}));
    keepAt(h, t0 + 2min, {entry("a\n")});
    keepAt(h, t0 + 3min, {entry("a\nz\n")});
    const std::vector<std::pair<int, int>> four = {{1, 0}, {0, 4}, {3, 1}, {3, 0}};
    EXPECT_EQ(counts(), four);
    EXPECT_EQ(counts(), four);
    // A day later the first two are pruned; "a" still shows what it removed from its predecessor.
    keepAt(h, t0 + std::chrono::days(1) + 2min, {entry("a\nz\ny\n")});
    EXPECT_EQ(counts(), (std::vector<std::pair<int, int>>{{1, 0}, {1, 0}, {0, 4}}));
}

TEST_F(NoteHistoryTest, OwnSavesKeepAtMostOneVersionPerNoteInFiveMinutes) {
    QBNoteHistory h(home.path() / "h.history");
    const QBUUID other = QBUUID::random();
    struct Case {
        std::chrono::seconds after;
        QBNoteHistory::Entry entry;
        bool kept;
    };
    auto spacedOff = [&](std::string text) {
        auto e = entry(std::move(text), Source::own);
        e.spaced = false;
        return e;
    };
    const std::vector<Case> cases = {
        {0s, entry("one", Source::own), true},
        {60s, entry("two", Source::own), false},                      // within five minutes of "one"
        {60s, entry("other note", Source::own, &other), true},        // spacing is per note
        {120s, entry("three", Source::outside), true},                // what an outside change replaced always counts
        {299s, entry("four", Source::own), false},
        {300s, entry("five", Source::own), true},
        {310s, spacedOff("six"), true},                               // the text a restore replaces
    };
    for (const auto& c : cases)
        EXPECT_EQ(keepAt(h, t0 + c.after, {c.entry}), c.kept ? 1u : 0u) << c.entry.text << " at +" << c.after.count() << "s";
    std::vector<std::string> sources;
    for (const auto& v : h.versions(note)) sources.push_back(std::string(QBNoteHistory::name(v.source)) + ":" + h.text(v));
    EXPECT_EQ(sources, (std::vector<std::string>{"own:six", "own:five", "outside:three", "own:one"}));
}

TEST_F(NoteHistoryTest, VersionsAreNamedByPositionOrIdPrefix) {
    QBNoteHistory h(home.path() / "h.history");
    for (int i = 0; i < 20; ++i) keepAt(h, t0 + std::chrono::minutes(i), {entry("text " + std::to_string(i))});
    const auto all = h.versions(note);
    ASSERT_EQ(all.size(), 20u);
    EXPECT_EQ(h.text(h.find(note, "@1")), "text 19");
    EXPECT_EQ(h.text(h.find(note, "@20")), "text 0");
    const std::string id = all[4].version.id.string();
    EXPECT_EQ(h.find(note, id).version.id, all[4].version.id);
    std::string lower = id.substr(0, 13);  // with its dash, in lower case
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(h.find(note, lower).version.id, all[4].version.id);

    // Twenty ids over sixteen first digits: some first digit is shared.
    std::map<char, int> firsts;
    for (const auto& v : all) ++firsts[v.version.id.string()[0]];
    const char shared = std::find_if(firsts.begin(), firsts.end(), [](auto& p) { return p.second > 1; })->first;

    struct Bad {
        std::string spec, message;
    };
    for (const auto& bad : std::vector<Bad>{{"@0", "not a version"},
                                            {"@x", "not a version"},
                                            {"@21", "only 20 versions"},
                                            {"zz", "no version of the note begins with 'zz'"},
                                            {std::string(1, shared), "give more of the id"},
                                            {"", "id prefix or @N"}}) {
        try {
            h.find(note, bad.spec);
            ADD_FAILURE() << "accepted '" << bad.spec << "'";
        } catch (const QBNoteHistoryError& e) {
            EXPECT_NE(std::string(e.what()).find(bad.message), std::string::npos) << bad.spec << ": " << e.what();
        }
    }
    EXPECT_THROW(h.find(QBUUID::random(), "@1"), QBNoteHistoryError);
}

TEST_F(NoteHistoryTest, TasksOfAVersionAreKeptWithIt) {
    QBNoteHistory h(home.path() / "h.history");
    QBTask task;
    task.id = QBUUID::random();
    task.text = "send the draft";
    task.isComplete = true;
    task.dateDue = t0 + 24h;
    task.priority = 3;
    auto e = entry("- [x] send the draft due:2026-03-02 priority:high\n");
    e.tasks = {task};
    keepAt(h, t0, {e});
    const auto v = h.find(note, "@1");
    ASSERT_EQ(v.taskVersions.size(), 1u);
    EXPECT_EQ(v.taskVersions[0].id, task.id);
    EXPECT_EQ(v.taskVersions[0].text, task.text);
    EXPECT_TRUE(v.taskVersions[0].isComplete);
    EXPECT_EQ(v.taskVersions[0].dateDue, task.dateDue);
    EXPECT_EQ(v.taskVersions[0].priority, 3);
}

TEST_F(NoteHistoryTest, PrunesVersionsOlderThanTheAgeLimitAndTheirTexts) {
    QBNoteHistory h(home.path() / "h.history", {std::chrono::days(30), 1LL << 30});
    const QBUUID other = QBUUID::random();
    keepAt(h, t0, {entry("old"), entry("shared", Source::outside, &other)});
    keepAt(h, t0 + std::chrono::days(20), {entry("shared"), entry("middle", Source::outside, &other)});
    keepAt(h, t0 + std::chrono::days(40), {entry("new")});
    std::vector<std::string> left;
    for (const auto& id : {note, other})
        for (const auto& v : h.versions(id)) left.push_back(h.text(v));
    EXPECT_EQ(left, (std::vector<std::string>{"new", "shared", "middle"}));
    EXPECT_EQ(textRows(h), 3u);  // "old" went with its version; "shared" is still held
}

TEST_F(NoteHistoryTest, PrunesTheOldestVersionsWhileTextsExceedTheSizeLimit) {
    const std::int64_t limit = 20000;
    QBNoteHistory h(home.path() / "h.history", {std::chrono::days(30), limit});
    // Random digits compress to about half: each text stores some 4 KB.
    for (unsigned i = 0; i < 12; ++i) keepAt(h, t0 + std::chrono::minutes(i), {entry(randomText(8000, i))});
    const auto left = h.versions(note);
    EXPECT_LE(h.storedBytes(), limit);
    ASSERT_GE(left.size(), 3u);
    ASSERT_LT(left.size(), 12u);
    EXPECT_EQ(h.text(left.front()), randomText(8000, 11));  // the newest stay
    EXPECT_EQ(textRows(h), left.size());
}

TEST_F(NoteHistoryTest, LimitsComeFromTheSettings) {
    EXPECT_EQ(QBNoteHistory::Settings::fromDefaults().maxAge, std::chrono::days(30));
    EXPECT_EQ(QBNoteHistory::Settings::fromDefaults().maxBytes, 200LL * 1024 * 1024);
    QBDefaults::set("historyMaxAgeDays", 7);
    QBDefaults::set("historyMaxBytes", 1000000);
    EXPECT_EQ(QBNoteHistory::Settings::fromDefaults().maxAge, std::chrono::days(7));
    EXPECT_EQ(QBNoteHistory::Settings::fromDefaults().maxBytes, 1000000);
    // Values that are no limit leave the default.
    QBDefaults::set("historyMaxAgeDays", "a week");
    QBDefaults::set("historyMaxBytes", -5);
    EXPECT_EQ(QBNoteHistory::Settings::fromDefaults().maxAge, std::chrono::days(30));
    EXPECT_EQ(QBNoteHistory::Settings::fromDefaults().maxBytes, 200LL * 1024 * 1024);
}

TEST_F(NoteHistoryTest, ANoteIsFoundAgainByTheTitleItsVersionsCarry) {
    QBNoteHistory h(home.path() / "h.history");
    keepAt(h, t0, {{note, "Straße Plan", "x", {}, Source::outside}});
    EXPECT_EQ(h.noteTitled("STRASSE plan"), note);
    EXPECT_EQ(h.noteTitled("Other"), std::nullopt);
}

}  // namespace

namespace {

// A file made when texts were a WITHOUT ROWID table is moved over once and reads as before.
TEST_F(NoteHistoryTest, TextsOfAnOlderFileMoveToTheRowidTableIntact) {
    const auto file = home.path() / "old.history";
    {
        QBNoteHistory h(file);
        keepAt(h, t0, {entry("first\n")});
        keepAt(h, t0 + 1min, {entry("second\n")});
    }
    {
        QBSQLiteDatabase db(file);
        db.exec(
            "CREATE TABLE Old (digest TEXT PRIMARY KEY, size INTEGER NOT NULL, data BLOB NOT NULL) WITHOUT ROWID;"
            "INSERT INTO Old SELECT digest, size, data FROM QBHistoryText; DROP TABLE QBHistoryText;"
            "ALTER TABLE Old RENAME TO QBHistoryText;");
    }
    QBNoteHistory reopened(file);
    std::vector<std::string> texts;
    for (const auto& v : reopened.versions(note)) texts.push_back(reopened.text(v));
    EXPECT_EQ(texts, (std::vector<std::string>{"second\n", "first\n"}));
    QBSQLiteDatabase db(file);
    auto q = db.prepared("SELECT sql FROM sqlite_schema WHERE name='QBHistoryText'");
    ASSERT_TRUE(q->step());
    EXPECT_EQ(q->text(0).find("WITHOUT ROWID"), std::string::npos);
    EXPECT_EQ(keepAt(reopened, t0 + 2min, {entry("third\n")}), 1u);
}

}  // namespace

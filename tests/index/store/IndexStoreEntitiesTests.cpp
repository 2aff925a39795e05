#include "QBCore/index/store/QBIndexClear.hpp"
#include "QBCore/index/store/QBIndexStore.hpp"
#include "QBCore/index/lookup/QBTagLookup.hpp"
#include "QBCore/platform/QBUnicode.hpp"
#include "support/QBTestSupport.hpp"

using namespace std::chrono;

namespace {

QBInstant atMillis(std::int64_t ms) { return QBInstant(milliseconds(ms)); }

class IndexStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        store = QBIndexStore::open(dir / "caches" / "A.store").store;
        ctx = store->newContext();
    }
    QBNote addNote(const std::string& title, const std::string& text = "") {
        QBNote n = QBNote::make(title, text);
        ctx->insert(n);
        return n;
    }
    QBTask addTask(QBRowID note, const std::string& text, std::int64_t paragraph = 0) {
        QBTask t;
        t.id = QBUUID::random();
        t.text = text;
        t.paragraphIndex = paragraph;
        t.note = note;
        ctx->insert(t);
        return t;
    }
    QBBackLink addLink(QBRowID from, std::optional<QBUUID> to, const std::string& ref) {
        QBBackLink l;
        l.note = from;
        l.targetNoteID = to;
        l.targetNoteReference = ref;
        ctx->insert(l);
        return l;
    }
    QBTempDir dir;
    std::shared_ptr<QBIndexStore> store;
    std::unique_ptr<QBIndexContext> ctx;
};

}  // namespace

TEST_F(IndexStoreTest, NewNoteDefaultsAndSortDateFlooredToTheSecond) {
    QBScopedClock clock(atMillis(1'700'000'123'456), "UTC");
    QBNote n = QBNote::make("Title", "Body", true);
    EXPECT_EQ(n.creationDate, atMillis(1'700'000'123'456));
    EXPECT_EQ(n.modifiedDate, n.creationDate);
    EXPECT_EQ(n.sortModifiedDate, atMillis(1'700'000'123'000));
    EXPECT_EQ(n.userPropertiesJSON, "{}");
    EXPECT_EQ(n.tagRanksJSON, "{}");
    EXPECT_TRUE(n.isFavourite);
    n.setModifiedDate(atMillis(-1'500));  // before 1970 the floor still goes down, not toward zero
    EXPECT_EQ(n.sortModifiedDate, atMillis(-2'000));
}

TEST_F(IndexStoreTest, EveryEntityRoundTripsWithAllFields) {
    QBNote n = QBNote::make("Café ☕", "line one\nline two");
    n.setModifiedDate(atMillis(1'234'567));
    n.isTrashed = n.isBook = n.hasActiveTasks = true;
    n.status = "archived";
    n.dailyDate = atMillis(86'400'000);
    n.lastCursorLocation = 17;
    n.lineCount = 2;
    n.activeTaskCount = 3;
    n.doneTaskCount = 4;
    n.overdueTaskCount = 5;
    n.imageAttachments = {"a.png", "b.jpg"};
    n.size = 999;
    n.setUserProperties({{"status", "draft"}});
    n.setTagRanks({{"work", "1"}});
    n.contentHash = "0123456789abcdef";
    n.fileDigest = "fedcba9876543210";
    n.fileURL = "/notes/Café ☕.md";
    ctx->insert(n);
    EXPECT_GT(n.rowID, 0);
    EXPECT_EQ(ctx->note(n.rowID), n);
    EXPECT_EQ(ctx->firstNote(n.id), n);
    EXPECT_EQ(ctx->noteAtFileURL("/notes/Café ☕.md"), n);

    QBNote plain = addNote("Plain");  // optionals stay absent, lists empty
    auto back = ctx->note(plain.rowID);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, plain);
    EXPECT_FALSE(back->fileURL);

    QBTask t;
    t.id = QBUUID::random();
    t.text = "call Bob";
    t.isComplete = true;
    t.dateCompleted = atMillis(5);
    t.dateDue = atMillis(6);
    t.priority = 3;
    t.project = "home";
    t.projectIsInherited = true;
    t.contexts = {"phone", "a \"quoted\"\n\\ thing\x01", "ünï"};
    t.paragraphIndex = 7;
    t.statusRaw = 2;
    t.detail = "about the roof";
    t.note = n.rowID;
    ctx->insert(t);
    EXPECT_EQ(ctx->task(t.id), t);

    QBTag tag;
    tag.text = "work/projects";
    tag.symbolName = "folder";
    tag.tintColorName = "blue";
    ctx->insert(tag);
    EXPECT_EQ(ctx->tag(tag.rowID), tag);

    QBBackLink link = addLink(n.rowID, plain.id, "Plain");
    link.sourceParagraph = "see [[Plain]]";
    EXPECT_EQ(ctx->linksFromNote(n.rowID).at(0).targetNoteID, plain.id);
    QBBackLink unresolved = addLink(n.rowID, std::nullopt, "Nowhere");
    EXPECT_FALSE(ctx->linksFromNote(n.rowID).at(1).targetNoteID);

    QBNoteVersion v{.noteText = "old", .title = "Old", .lineCount = 1};
    ctx->insert(v);
    QBTaskVersion tv{.text = "old task", .isComplete = true, .dateDue = atMillis(9), .priority = 1, .noteVersion = v.rowID};
    ctx->insert(tv);
    EXPECT_EQ(ctx->noteVersions(), std::vector<QBNoteVersion>{v});
    EXPECT_EQ(ctx->taskVersions(v.rowID), std::vector<QBTaskVersion>{tv});
}

TEST_F(IndexStoreTest, DeletingANoteCascadesToItsTasksAndLinksButNotTagsOrIncomingLinks) {
    QBNote a = addNote("A"), b = addNote("B");
    addTask(a.rowID, "a1");
    addTask(a.rowID, "a2");
    QBTask bTask = addTask(b.rowID, "b1");
    addLink(a.rowID, b.id, "B");
    QBBackLink incoming = addLink(b.rowID, a.id, "A");
    QBTag tag{.text = "shared"};
    ctx->insert(tag);
    ctx->addTag(tag.rowID, a.rowID);
    ctx->addTag(tag.rowID, b.rowID);

    ctx->deleteNote(a.rowID);
    EXPECT_FALSE(ctx->note(a.rowID));
    EXPECT_EQ(ctx->count(QBIndexEntity::task), 1);
    EXPECT_EQ(ctx->tasksForNote(b.rowID).at(0), bTask);
    EXPECT_TRUE(ctx->linksToTarget(b.id).empty());  // a's outgoing link went with it
    EXPECT_EQ(ctx->linksToTarget(a.id), std::vector<QBBackLink>{incoming});  // b's link to a stays, now dangling
    EXPECT_EQ(ctx->count(QBIndexEntity::tag), 1);
    auto notes = ctx->notesWithTag(tag.rowID);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].rowID, b.rowID);

    // A deleted version leaves its task versions without one.
    QBNoteVersion v;
    ctx->insert(v);
    QBTaskVersion tv{.text = "t", .noteVersion = v.rowID};
    ctx->insert(tv);
    ctx->deleteRow(QBIndexEntity::noteVersion, v.rowID);
    auto orphans = ctx->taskVersions(std::nullopt);
    ASSERT_EQ(orphans.size(), 1u);
    EXPECT_EQ(orphans[0].noteVersion, 0);
}

TEST_F(IndexStoreTest, TagsAreManyToMany) {
    QBNote a = addNote("A"), b = addNote("B");
    QBTag work{.text = "work"}, home{.text = "home"};
    ctx->insert(work);
    ctx->insert(home);
    ctx->addTag(work.rowID, a.rowID);
    ctx->addTag(work.rowID, a.rowID);  // twice is once
    ctx->addTag(home.rowID, a.rowID);
    ctx->addTag(work.rowID, b.rowID);
    EXPECT_EQ(ctx->tagsForNote(a.rowID), (std::vector<QBTag>{work, home}));
    EXPECT_EQ(ctx->notesWithTag(work.rowID).size(), 2u);
    ctx->removeTag(work.rowID, a.rowID);
    EXPECT_EQ(ctx->tagsForNote(a.rowID), std::vector<QBTag>{home});
    ctx->deleteRow(QBIndexEntity::tag, home.rowID);  // the notes stay, without the tag
    EXPECT_TRUE(ctx->tagsForNote(a.rowID).empty());
    EXPECT_EQ(ctx->count(QBIndexEntity::note), 2);
    ctx->removeAllTags(b.rowID);
    EXPECT_TRUE(ctx->notesWithTag(work.rowID).empty());
}

TEST_F(IndexStoreTest, NoteIDsMayRepeatButTaskIDsAreUnique) {
    QBNote a = addNote("A");
    QBNote copy = QBNote::make("A copy", "");
    copy.id = a.id;
    ctx->insert(copy);
    EXPECT_EQ(ctx->notes(a.id).size(), 2u);
    EXPECT_EQ(ctx->firstNote(a.id)->rowID, a.rowID);

    // The copied file's tasks carry the same ids: the row moves to the later note, no error.
    QBTask t = addTask(a.rowID, "original");
    QBTask again = t;
    again.rowID = 0;
    again.text = "from the copy";
    again.note = copy.rowID;
    ctx->insert(again);
    EXPECT_EQ(again.rowID, t.rowID);
    EXPECT_EQ(ctx->count(QBIndexEntity::task), 1);
    EXPECT_EQ(ctx->tasksForNote(copy.rowID).at(0).text, "from the copy");
}

TEST_F(IndexStoreTest, JSONFieldsReadTolerantlyAndWriteCompactly) {
    struct Case { const char* stored; std::map<std::string, std::string> reads; };
    const Case cases[] = {
        {"not json", {}},
        {"", {}},
        {"[\"a\"]", {}},
        {"{\"a\": 1}", {}},
        {"{\"a\": \"1\", \"b\": null}", {}},
        {"{\"a\": \"1\", \"ü\": \"x\"}", {{"a", "1"}, {"ü", "x"}}},
    };
    for (const auto& c : cases) {
        QBNote n = QBNote::make("J", "");
        n.userPropertiesJSON = c.stored;
        n.tagRanksJSON = c.stored;
        ctx->insert(n);
        auto back = ctx->note(n.rowID);
        EXPECT_EQ(back->userProperties(), c.reads) << c.stored;
        EXPECT_EQ(back->tagRanks(), c.reads) << c.stored;
    }
    QBNote n = QBNote::make("J", "");
    EXPECT_TRUE(n.setUserProperties({}));
    EXPECT_EQ(n.userPropertiesJSON, "{}");
    EXPECT_TRUE(n.setUserProperties({{"k", "v"}, {"a", "b"}}));
    EXPECT_EQ(n.userPropertiesJSON, R"({"a":"b","k":"v"})");
    // Text that cannot be encoded leaves the field as it was.
    EXPECT_FALSE(n.setUserProperties({{"bad", std::string("\xff\xfe")}}));
    EXPECT_EQ(n.userPropertiesJSON, R"({"a":"b","k":"v"})");
}

TEST_F(IndexStoreTest, WritesCommitTogetherOrNotAtAll) {
    EXPECT_THROW(ctx->performWrite([&] {
        addNote("kept?");
        throw std::runtime_error("stop");
    }),
                 std::runtime_error);
    EXPECT_EQ(ctx->count(QBIndexEntity::note), 0);
    ctx->performWrite([&] {
        addNote("outer");
        try {
            ctx->performWrite([&] {
                addNote("inner");
                throw std::runtime_error("inner fails");
            });
        } catch (const std::runtime_error&) {
        }
    });
    auto notes = ctx->allNotes();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].title, "outer");
}

TEST_F(IndexStoreTest, JoinedWritesStandAloneOrBelongToTheOuterTransaction) {
    EXPECT_THROW(ctx->joinWrite([&] {
        addNote("alone");
        throw std::runtime_error("stop");
    }),
                 std::runtime_error);
    EXPECT_EQ(ctx->count(QBIndexEntity::note), 0);
    EXPECT_THROW(ctx->performWrite([&] {
        ctx->joinWrite([&] { addNote("inner"); });
        throw std::runtime_error("outer fails");
    }),
                 std::runtime_error);
    EXPECT_EQ(ctx->count(QBIndexEntity::note), 0);
    ctx->performWrite([&] {
        ctx->joinWrite([&] { addNote("inner"); });
        addNote("outer");
    });
    EXPECT_EQ(ctx->count(QBIndexEntity::note), 2);
    EXPECT_FALSE(ctx->inTransaction());
}

TEST_F(IndexStoreTest, ListQueriesSortFilterAndLimit) {
    for (int i = 0; i < 5; ++i) {
        QBNote n = QBNote::make("n" + std::to_string(i), "");
        n.setModifiedDate(atMillis(1000 * i + 999));
        n.isTrashed = (i == 4);
        ctx->insert(n);
    }
    QBNote same = QBNote::make("same second as n3", "");
    same.setModifiedDate(atMillis(3001));
    ctx->insert(same);
    auto all = ctx->notesByModifiedDate();
    ASSERT_EQ(all.size(), 6u);
    EXPECT_EQ(all[0].title, "n4");
    EXPECT_EQ(all[1].title, "same second as n3");  // equal sort dates: newest row first
    EXPECT_EQ(all[2].title, "n3");
    auto top = ctx->notesByModifiedDate(2, /*includeTrashed=*/false);
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top[0].title, "same second as n3");
    EXPECT_EQ(ctx->count(QBIndexEntity::note), 6);
    EXPECT_FALSE(ctx->noteAtFileURL("/nowhere.md"));
}

TEST_F(IndexStoreTest, SearchFoldsDiacriticsMatchesPrefixesAndFollowsEdits) {
    QBNote cafe = addNote("Café notes", "We met at the naïve crêperie");
    QBNote other = addNote("Groceries", "buy coffee and a cafe table");
    auto titles = [&](std::string_view q) {
        std::vector<std::string> out;
        for (auto& hit : ctx->search(q)) out.push_back(hit.title);
        return out;
    };
    // The title weighs more than the text.
    EXPECT_EQ(titles("cafe"), (std::vector<std::string>{"Café notes", "Groceries"}));
    EXPECT_EQ(titles("NAIVE"), std::vector<std::string>{"Café notes"});
    EXPECT_EQ(titles("crep"), std::vector<std::string>{"Café notes"});       // prefix
    EXPECT_EQ(titles("coff"), std::vector<std::string>{"Groceries"});
    EXPECT_EQ(titles("met crêperie"), std::vector<std::string>{"Café notes"});  // every word must match
    EXPECT_TRUE(titles("met coffee").empty());
    // FTS syntax typed by the user is just text.
    for (const char* q : {"\"", "AND", "NEAR(", "-cafe", "title:cafe", "*", ""}) EXPECT_NO_THROW(ctx->search(q)) << q;

    cafe.text = "rewritten entirely";
    ctx->update(cafe);
    EXPECT_EQ(titles("crep"), std::vector<std::string>{});
    EXPECT_EQ(titles("rewrit"), std::vector<std::string>{"Café notes"});
    ctx->deleteNote(other.rowID);
    EXPECT_TRUE(titles("coffee").empty());
}

// Long texts reach the full-text table late, but no search and no bulk change of the table ever
// sees it behind: whatever happened to the row meanwhile (changed again, shortened, deleted), the
// table ends holding exactly the row's words.
TEST_F(IndexStoreTest, LongTextsCatchUpInTheFullTextTableBeforeAnySearch) {
    const std::string filler = [] {
        std::string s;
        while (s.size() < 70000) s += "filler words of a long note ";
        return s;
    }();
    auto titles = [&](std::string_view q) {
        std::vector<std::string> out;
        for (auto& hit : ctx->search(q)) out.push_back(hit.title);
        return out;
    };
    auto tableMatchesRows = [&] {
        ctx->database().exec("INSERT INTO QBNoteSearch(QBNoteSearch, rank) VALUES('integrity-check', 1)");
    };
    QBNote big = addNote("Big", filler + " alpha");
    QBNote small = addNote("Small", "short text");
    EXPECT_FALSE(ctx->searchIsBehind());

    small.text = "short text changed";  // short texts follow at once
    ctx->update(small);
    EXPECT_FALSE(ctx->searchIsBehind());

    struct Step {
        std::vector<std::string> texts;  // the row's texts one after the other
        std::string gone, found;
    };
    const Step steps[] = {
        {{filler + " bravo"}, "alpha", "bravo"},
        {{filler + " charlie", filler + " delta"}, "charlie", "delta"},  // changed twice before a search
        {{"now short echo"}, "filler", "echo"},                            // long to short
        {{filler + " foxtrot"}, "echo", "foxtrot"},                        // short to long
    };
    for (const auto& step : steps) {
        for (const auto& text : step.texts) {
            big.text = text;
            ctx->update(big);
        }
        EXPECT_TRUE(ctx->searchIsBehind()) << step.found;
        EXPECT_TRUE(titles(step.gone).empty()) << step.gone;
        EXPECT_EQ(titles(step.found), std::vector<std::string>{"Big"}) << step.found;
        EXPECT_FALSE(ctx->searchIsBehind());
        EXPECT_NO_THROW(tableMatchesRows()) << step.found;
    }

    // A bulk re-index of the table, as a build does with its triggers off.
    big.text = filler + " golf";
    ctx->update(big);
    ctx->performWrite([&] {
        QBIndexContext::TriggersSuspended off(*ctx);
        ctx->unindexSearch(big.rowID, small.rowID);
        big.text = filler + " hotel";
        ctx->update(big);
        ctx->indexSearch(big.rowID, small.rowID);
    });
    EXPECT_NO_THROW(tableMatchesRows());
    EXPECT_EQ(titles("hotel"), std::vector<std::string>{"Big"});

    // Deleted while behind: the table forgets the words it held, not the row's newer ones.
    big.text = filler + " india";
    ctx->update(big);
    ctx->deleteNote(big.rowID);
    EXPECT_FALSE(ctx->searchIsBehind());
    EXPECT_NO_THROW(tableMatchesRows());
    EXPECT_TRUE(titles("filler").empty());
    EXPECT_TRUE(titles("hotel").empty());

    // Cleared while behind: nothing is left to catch up.
    QBNote again = addNote("Again", filler);
    again.text = filler + " juliett";
    ctx->update(again);
    EXPECT_TRUE(QBIndexClear::clearAll(*ctx));
    EXPECT_FALSE(ctx->searchIsBehind());
    EXPECT_NO_THROW(tableMatchesRows());
}

TEST_F(IndexStoreTest, ClearRemovesIndexRowsButKeepsVersions) {
    QBNote a = addNote("A");
    addTask(a.rowID, "t");
    addLink(a.rowID, a.id, "A");
    QBTag tag{.text = "x"};
    ctx->insert(tag);
    ctx->addTag(tag.rowID, a.rowID);
    QBNoteVersion v;
    ctx->insert(v);
    QBTaskVersion tv{.noteVersion = v.rowID};
    ctx->insert(tv);

    EXPECT_TRUE(QBIndexClear::clearAll(*ctx));
    for (auto e : {QBIndexEntity::note, QBIndexEntity::task, QBIndexEntity::tag, QBIndexEntity::backLink}) EXPECT_EQ(ctx->count(e), 0);
    EXPECT_EQ(ctx->count(QBIndexEntity::noteVersion), 1);
    EXPECT_EQ(ctx->count(QBIndexEntity::taskVersion), 1);
    EXPECT_TRUE(ctx->search("A").empty());
    // The full-text table was emptied with the rows, so a row that takes the freed key finds
    // only its own words, and cascades work again.
    QBNote again = addNote("Bravo");
    EXPECT_EQ(again.rowID, a.rowID);
    EXPECT_TRUE(ctx->search("A").empty());
    EXPECT_EQ(ctx->search("Bravo").size(), 1u);
    addTask(again.rowID, "t");
    ctx->deleteNote(again.rowID);
    EXPECT_EQ(ctx->count(QBIndexEntity::task), 0);
    EXPECT_TRUE(ctx->search("Bravo").empty());

    // Inside a caller's transaction (a build clears and refills in one) the same holds.
    QBNote c = addNote("Charlie");
    addTask(c.rowID, "t");
    ctx->performWrite([&] {
        EXPECT_TRUE(QBIndexClear::clearAll(*ctx));
        addNote("Delta");
    });
    EXPECT_EQ(ctx->count(QBIndexEntity::note), 1);
    EXPECT_EQ(ctx->count(QBIndexEntity::task), 0);
    EXPECT_TRUE(ctx->search("Charlie").empty());
    EXPECT_EQ(ctx->search("Delta").size(), 1u);

    QBIndexClear::clearVersions(*ctx);
    EXPECT_EQ(ctx->count(QBIndexEntity::noteVersion), 0);
    EXPECT_EQ(ctx->count(QBIndexEntity::taskVersion), 0);
}

TEST_F(IndexStoreTest, ClearFallsBackToOneByOneWhenABatchDeleteFails) {
    QBNote a = addNote("A"), b = addNote("B");
    addTask(a.rowID, "t");
    QBTask orphan;  // a task with no note survives the cascade and must go row by row
    orphan.id = QBUUID::random();
    ctx->insert(orphan);
    addLink(b.rowID, a.id, "A");
    int batchCalls = 0;
    ctx->faultHook = [&](std::string_view step) {
        if (step == "deleteAll" && ++batchCalls == 2) throw QBSQLiteError(SQLITE_IOERR, "injected");
    };
    EXPECT_FALSE(QBIndexClear::clearAll(*ctx));
    for (auto e : {QBIndexEntity::note, QBIndexEntity::task, QBIndexEntity::tag, QBIndexEntity::backLink}) EXPECT_EQ(ctx->count(e), 0);
}

TEST_F(IndexStoreTest, TagLookupMatchesEitherNormalisationForm) {
    const std::string composed = "caf\xC3\xA9";    // é as one scalar
    const std::string decomposed = "cafe\xCC\x81";  // e + combining acute
    QBTag stored{.text = decomposed};
    ctx->insert(stored);
    auto found = QBTagLookup::find(composed, *ctx);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->rowID, stored.rowID);
    EXPECT_EQ(QBTagLookup::find(decomposed, *ctx)->rowID, stored.rowID);
    EXPECT_FALSE(QBTagLookup::find("cafe", *ctx));
    QBTag later{.text = composed};
    ctx->insert(later);
    EXPECT_EQ(QBTagLookup::find(decomposed, *ctx)->rowID, later.rowID);  // several match: the last one

    EXPECT_TRUE(QBTagLookup::containsCombiningMarks(decomposed));
    EXPECT_FALSE(QBTagLookup::containsCombiningMarks(composed));
    EXPECT_TRUE(QBTagLookup::containsCombiningMarks("\xE0\xA4\x95\xE0\xA4\xBE"));  // Devanagari vowel sign (Mc)
    EXPECT_TRUE(QBTagLookup::containsCombiningMarks("x\xE2\x83\x9D"));            // enclosing circle (Me)
    EXPECT_EQ(QBTagLookup::lowercased({"Work", "ÉTÉ"}), (std::set<std::string>{"work", "été"}));
}

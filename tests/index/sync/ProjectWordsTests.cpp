// Two collections open in one process, each with its own words for "project": every task is
// indexed with the words of its own collection, by the cold build and by the consumer alike.
#include "QBCore/index/indexing/QBIdentityRepair.hpp"
#include "QBCore/notefile/QBTaskHash.hpp"
#include "index/sync/SyncEngineSupport.hpp"

namespace {

const std::string kNoteID = "6A1B0D55-7F1B-4C43-9E2B-0C3C0F4B5E11";
const std::string kFirstLine = "- [ ] call Bo client:Acme";
const std::string kSecondLine = "- [ ] mail Cy client:Bolt";

struct OpenCollection {
    fs::path root;
    std::shared_ptr<QBIndexStore> store;
    std::unique_ptr<QBSyncEngine> engine;
    std::unique_ptr<QBSyncConsumer> consumer;

    // A cold launch when the store is empty, a warm one after; either way the changes it finds
    // go through the consumer.
    void launch() {
        engine = std::make_unique<QBSyncEngine>(root, store, SyncEngineFixture::fastOptions(QBCollectionMode::quillbook));
        consumer = std::make_unique<QBSyncConsumer>(engine->containerURL(), store);
        engine->launch(false, false);
        consumer->drain(engine->changesStream());
    }
    std::map<std::string, std::pair<QBUUID, std::string>> tasks() {
        std::map<std::string, std::pair<QBUUID, std::string>> out;
        auto& c = consumer->context();
        for (const auto& note : c.allNotes())
            for (const auto& t : c.tasksForNote(note.rowID)) out[t.text] = {t.id, t.project.value_or("-")};
        return out;
    }
};

QBUUID expectedID(const std::string& line, const std::vector<std::string>& words) {
    return QBIdentityRepair::derivedTaskID(*QBUUID::parse(kNoteID), QBTaskHash::taskHash(line, words) + "#0");
}

}  // namespace

TEST(CollectionProjectWords, TwoCollectionsInOneProcessHashAndFileTasksWithTheirOwnWords) {
    QBMainExecutor::shared();
    QBTempHome home;
    QBTempDir dir;
    OpenCollection clients{dir.path() / "Clients", QBIndexStore::open(home.path() / "clients.store").store, nullptr, nullptr};
    OpenCollection plain{dir.path() / "Plain", QBIndexStore::open(home.path() / "plain.store").store, nullptr, nullptr};
    dir.write("Clients/.config/terminology.json", R"({"singular": "client", "plural": "clients"})");
    // The same note in both: only the collection's words tell the two apart.
    for (const auto* c : {&clients, &plain}) dir.write((c->root / "Plan.md").lexically_relative(dir.path()).string(),
                                                      noteText(kNoteID, kFirstLine + "\n"));
    clients.launch();
    plain.launch();

    const std::vector<std::string> clientWords{"client", "project"}, defaultWords{"project"};
    auto c = clients.tasks(), p = plain.tasks();
    ASSERT_EQ(c.size(), 1u);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(c.begin()->second, std::make_pair(expectedID(kFirstLine, clientWords), std::string("Acme")));
    EXPECT_EQ(p.begin()->second, std::make_pair(expectedID(kFirstLine, defaultWords), std::string("-")));
    EXPECT_NE(c.begin()->second.first, p.begin()->second.first);

    // A second task line, applied by the consumer of each collection in turn.
    for (const auto* c : {&clients, &plain}) dir.write((c->root / "Plan.md").lexically_relative(dir.path()).string(),
                                                      noteText(kNoteID, kFirstLine + "\n" + kSecondLine + "\n"));
    plain.launch();
    clients.launch();
    c = clients.tasks();
    p = plain.tasks();
    ASSERT_EQ(c.size(), 2u);
    ASSERT_EQ(p.size(), 2u);
    const std::string second = std::next(c.begin())->first;
    EXPECT_EQ(c[second], std::make_pair(expectedID(kSecondLine, clientWords), std::string("Bolt")));
    EXPECT_EQ(p[std::next(p.begin())->first], std::make_pair(expectedID(kSecondLine, defaultWords), std::string("-")));
}

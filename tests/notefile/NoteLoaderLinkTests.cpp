#include "NoteLoaderSupport.hpp"

#include <atomic>
#include <map>
#include <mutex>
#include <stdexcept>

namespace {

// Answers from a fixed table of references, the way the title index would; counts its calls.
class FakeVerifier final : public QBBacklinkVerifier {
public:
    std::map<std::string, QBBacklinkState, std::less<>> answers;
    std::vector<std::pair<std::string, std::optional<QBUUID>>> calls;

    QBBacklinkState verify(std::string_view reference, const std::optional<QBUUID>& targetID) override {
        calls.emplace_back(std::string(reference), targetID);
        if (reference == "Broken") throw std::runtime_error("index closed");
        const auto found = answers.find(reference);
        return found == answers.end() ? QBBacklinkState::noTarget() : found->second;
    }
};

QBBackLinkRecord linkRecord(std::string reference, std::int64_t row, std::optional<QBUUID> target = std::nullopt) {
    return {QBUUID::random(), target, std::move(reference), row, "line"};
}

}  // namespace

TEST(NoteLoaderLinks, StatesFromTheVerifier) {
    const QBUUID plan = QBUUID::random();
    auto verifier = std::make_shared<FakeVerifier>();
    verifier->answers = {
        {"Plan", QBBacklinkState::verified(plan)},
        {"Twins", QBBacklinkState::multipleTargets()},
        {"Old", QBBacklinkState::trashed()},
        {"Maybe", QBBacklinkState::unknown()},
    };
    auto input = loaderInput("[[Plan]] [[Nowhere]]\n[[Twins]] [[Old]]\n[[Maybe]] [[Broken]] [[Plan]]\n");
    input.backLinks = {linkRecord("Plan", 0, plan), linkRecord("Nowhere", 0), linkRecord("Twins", 1), linkRecord("Old", 1, QBUUID::random()),
                       linkRecord("Maybe", 2), linkRecord("Broken", 2), linkRecord("Plan", 2, plan)};
    const auto result = loadNote(input, verifier);

    const std::vector<QBBacklinkState> expected = {
        QBBacklinkState::verified(plan), QBBacklinkState::noTarget(), QBBacklinkState::multipleTargets(),
        QBBacklinkState::trashed(),      QBBacklinkState::unknown(),  QBBacklinkState::unknown(),  // threw
        QBBacklinkState::verified(plan),
    };
    ASSERT_EQ(result.links.size(), input.backLinks.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(input.backLinks[i].targetNoteReference);
        EXPECT_EQ(result.links[i].state, expected[i]);
        EXPECT_EQ(result.links[i].backlinkID, input.backLinks[i].uniqueIdentifier);
        EXPECT_EQ(result.links[i].targetNoteID, input.backLinks[i].targetNoteID);
        EXPECT_EQ(result.links[i].targetNoteReference, input.backLinks[i].targetNoteReference);
    }
    // The stored target travels to the verifier; a repeated link is asked about once.
    EXPECT_EQ(verifier->calls.size(), 6u);
    EXPECT_EQ(verifier->calls.front(), std::make_pair(std::string("Plan"), std::optional<QBUUID>(plan)));
    EXPECT_EQ(caseName(QBBacklinkState::Kind::multipleTargets), "multipleTargets");
}

TEST(NoteLoaderLinks, WithoutAVerifierEveryLinkIsUnknown) {
    auto input = loaderInput("[[Plan]]\n");
    input.backLinks = {linkRecord("Plan", 0, QBUUID::random())};
    const auto result = loadNote(input);
    ASSERT_EQ(result.links.size(), 1u);
    EXPECT_EQ(result.links[0].state, QBBacklinkState::unknown());
}

namespace {
// Holds every verification until released, and records how many loads are inside it at once.
class GateVerifier final : public QBBacklinkVerifier {
public:
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    std::promise<void> firstEntered;
    std::atomic<int> inside{0}, most{0}, entries{0};
    std::mutex lock;
    std::vector<std::string> order;

    QBBacklinkState verify(std::string_view reference, const std::optional<QBUUID>&) override {
        const int now = ++inside;
        most = std::max(most.load(), now);
        {
            std::lock_guard guard(lock);
            order.emplace_back(reference);
        }
        if (entries++ == 0) firstEntered.set_value();
        gate.wait();
        --inside;
        return QBBacklinkState::noTarget();
    }
};
}  // namespace

TEST(NoteLoaderActor, LoadsRunOneAtATimeInOrder) {
    auto verifier = std::make_shared<GateVerifier>();
    QBNoteLoader loader(verifier);
    std::vector<std::future<QBNoteLoadResult>> loads;
    for (const char* name : {"A", "B", "C"}) {
        auto input = loaderInput(std::string("[[") + name + "]]\n");
        input.title = name;
        input.backLinks = {linkRecord(name, 0)};
        loads.push_back(loader.load(std::move(input)));
    }
    ASSERT_EQ(verifier->firstEntered.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // The first load is suspended in its verification: the others must not have started.
    EXPECT_EQ(loads[1].wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    EXPECT_EQ(verifier->entries.load(), 1);
    verifier->release.set_value();
    for (std::size_t i = 0; i < loads.size(); ++i) {
        ASSERT_EQ(loads[i].wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_EQ(loads[i].get().documentTitle, std::string(1, static_cast<char>('A' + i)));
    }
    EXPECT_EQ(verifier->most.load(), 1);
    EXPECT_EQ(verifier->order, (std::vector<std::string>{"A", "B", "C"}));
}

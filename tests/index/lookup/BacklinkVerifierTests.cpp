#include "index/indexing/LinkRowsTestSupport.hpp"

#include "QBCore/index/lookup/QBIndexBacklinkVerifier.hpp"

TEST_F(LinkIndexTest, VerifierAnswersEachLinkState) {
    QBNote plan = addNote("Plan");
    addNote("Twin");
    addNote("twin");
    QBNote gone = addNote("Gone", "", /*trashed*/ true);
    QBIndexBacklinkVerifier verifier(store);
    struct Case {
        const char* reference;
        std::optional<QBUUID> targetNoteID;
        QBBacklinkState expected;
    };
    const Case cases[] = {
        {"plan", std::nullopt, QBBacklinkState::verified(plan.id)},
        {"Plan.md", plan.id, QBBacklinkState::verified(plan.id)},
        {"Twin", std::nullopt, QBBacklinkState::multipleTargets()},
        {"Gone", gone.id, QBBacklinkState::trashed()},    // its target went to the trash
        {"gone", std::nullopt, QBBacklinkState::trashed()},  // the only note of that title is trashed
        {"Nowhere", std::nullopt, QBBacklinkState::noTarget()},
        {"Nowhere", QBUUID::random(), QBBacklinkState::noTarget()},  // a target that no longer exists
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reference);
        EXPECT_EQ(verifier.verify(c.reference, c.targetNoteID), c.expected);
    }
}

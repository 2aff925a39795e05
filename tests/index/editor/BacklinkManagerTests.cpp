#include "QBCore/index/editor/QBBacklinkManager.hpp"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using Type = QBBacklinkUpdateType;

namespace {

QBBlTarget link(const QBUUID& target, const std::string& text) {
    QBBlTarget t;
    t.backlinkID = QBUUID::random();
    t.targetNoteID = target;
    t.targetNoteTitle = "Target";
    t.sourceParagraphID = QBUUID::random();
    t.sourceText = text;
    t.state = QBBacklinkState::verified(target);
    return t;
}

class BacklinkManagerTest : public ::testing::Test {
protected:
    std::shared_ptr<QBBacklinkUpdateStream> subscribe(const QBUUID& note) {
        return manager.subscribe(note, QBUUID::random()).get();
    }
    QBBacklinkManager manager;
    QBUUID source = QBUUID::random(), scene = QBUUID::random();
    QBUUID target = QBUUID::random(), other = QBUUID::random();
};

}  // namespace

TEST_F(BacklinkManagerTest, RegisteringTwiceInOneSceneKeepsOneEntry) {
    manager.registerNote(source, scene, "Source");
    manager.registerNote(source, scene, "Source");
    QBUUID secondScene = QBUUID::random();
    manager.registerNote(source, secondScene, "Source");
    auto entries = manager.entries().get();
    ASSERT_EQ(entries.size(), 2u);  // one per scene
    EXPECT_EQ(manager.entry(scene).get()->sourceNoteID, source);
    manager.unregister(scene);
    EXPECT_FALSE(manager.entry(scene).get());
    EXPECT_EQ(manager.entryForNote(source).get()->sceneKey, secondScene);
}

TEST_F(BacklinkManagerTest, EditsReachEverySubscriberOfTheTargetAndNoOneElse) {
    auto first = subscribe(target), second = subscribe(target), elsewhere = subscribe(other);
    manager.registerNote(source, scene, "Source");
    auto a = link(target, "see [[Target]]");
    manager.addTarget(source, a);
    manager.addTarget(source, a);  // same link id: ignored, not sent again
    for (auto& stream : {first, second}) {
        auto update = stream->next(2s);
        ASSERT_TRUE(update);
        EXPECT_EQ(update->type, Type::add);
        EXPECT_EQ(update->sourceNoteID, source);
        EXPECT_EQ(update->sourceNoteTitle, "Source");
        EXPECT_EQ(update->targetNoteID, target);
        EXPECT_EQ(update->targets, std::vector<QBBlTarget>{a});
    }
    EXPECT_TRUE(manager.entry(scene).get()->needsSaving);

    a.sourceText = "now see [[Target]]";
    manager.updateTarget(source, a);
    EXPECT_EQ(first->next(2s)->type, Type::update);

    manager.rename(source, "Renamed");
    auto renamed = first->next(2s);
    EXPECT_EQ(renamed->type, Type::titleUpdate);
    EXPECT_EQ(renamed->sourceNoteTitle, "Renamed");

    manager.removeTarget(source, a.backlinkID);
    EXPECT_EQ(first->next(2s)->type, Type::delete_);
    EXPECT_TRUE(manager.entry(scene).get()->targets.empty());

    manager.markSaved(source);
    EXPECT_FALSE(manager.entry(scene).get()->needsSaving);
    EXPECT_FALSE(elsewhere->tryNext());  // the other note heard nothing
    EXPECT_EQ(second->next(2s)->type, Type::update);
}

TEST_F(BacklinkManagerTest, RetargetingALinkMovesItBetweenTargetLists) {
    auto toOld = subscribe(target), toNew = subscribe(other);
    manager.registerNote(source, scene, "Source");
    auto a = link(target, "[[Target]]");
    manager.addTarget(source, a);
    ASSERT_EQ(toOld->next(2s)->type, Type::add);
    a.targetNoteID = other;
    manager.updateTarget(source, a);
    auto gone = toOld->next(2s);
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->type, Type::delete_);
    auto added = toNew->next(2s);
    ASSERT_TRUE(added);
    EXPECT_EQ(added->type, Type::add);
}

TEST_F(BacklinkManagerTest, LoadAndUnloadFollowTheLastSceneOfANote) {
    auto stream = subscribe(target);
    QBUUID secondScene = QBUUID::random();
    manager.registerNote(source, scene, "Source");
    manager.registerNote(source, secondScene, "Source");
    manager.load(source, {link(target, "[[Target]]"), link(target, "again [[Target]]"), link(other, "[[Other]]")});
    auto loaded = stream->next(2s);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->type, Type::load);
    EXPECT_EQ(loaded->targets.size(), 2u);  // only the links to this note
    manager.unregister(scene);
    manager.unregister(secondScene);
    auto unloaded = stream->next(2s);
    ASSERT_TRUE(unloaded);
    EXPECT_EQ(unloaded->type, Type::unload);
    EXPECT_FALSE(stream->tryNext());  // one unload, when the last scene closed
}

TEST_F(BacklinkManagerTest, BroadcastsWithoutSubscribersAreDroppedAndUnsubscribingFinishesTheStream) {
    QBBacklinkUpdate update{Type::update, source, "Source", target, {}};
    manager.broadcast(update, target).get();  // nobody listens: nothing happens
    QBUUID subscriber = QBUUID::random();
    auto stream = manager.subscribe(target, subscriber).get();
    manager.broadcast(update, target);
    manager.unsubscribe(target, subscriber).get();
    EXPECT_TRUE(stream->isFinished());
    EXPECT_EQ(stream->tryNext(), update);  // queued before the end: still readable
    manager.broadcast(update, target).get();
    EXPECT_FALSE(stream->next(10ms));
}

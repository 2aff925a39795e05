#include "LinkRowsTestSupport.hpp"

#include "QBCore/index/indexing/QBLinkRows.hpp"
#include "QBCore/platform/QBNotificationCenter.hpp"

using Change = QBLinkRows::Change;

namespace {

class LinkRowsTest : public LinkIndexTest {
protected:
    void SetUp() override {
        LinkIndexTest::SetUp();
        plan = addNote("Plan");
        ideas = addNote("Ideas");
        source = addNote("Source");
    }
    QBLinkRows::Outcome apply(const std::string& body) { return QBLinkRows::apply(source, body, *ctx); }
    std::vector<QBBackLink> rows() { return ctx->linksFromNote(source.rowID); }
    QBNote plan, ideas, source;
};

}  // namespace

TEST_F(LinkRowsTest, RowsMatchTheLinksOfTheBody) {
    auto out = apply("intro\nsee [[ Plan ]] and [[Nowhere]]\n\t- [[ideas]] [[Plan]]");
    EXPECT_EQ(out.change, Change::links);
    EXPECT_EQ(out.targets, (std::set<QBUUID>{plan.id, ideas.id}));
    auto links = rows();
    ASSERT_EQ(links.size(), 4u);
    EXPECT_EQ(links[0].targetNoteReference, "Plan");  // trimmed
    EXPECT_EQ(links[0].targetNoteID, plan.id);
    EXPECT_EQ(links[0].sourceParagraph, "see [[ Plan ]] and [[Nowhere]]");
    EXPECT_EQ(links[0].sourceParagraphIndex, 1);
    EXPECT_EQ(links[1].targetNoteReference, "Nowhere");
    EXPECT_EQ(links[1].targetNoteID, std::nullopt);  // kept unresolved, so a later note can claim it
    EXPECT_EQ(links[2].targetNoteID, ideas.id);       // case-insensitive
    EXPECT_EQ(links[2].sourceParagraphIndex, 2);
    EXPECT_EQ(links[3].targetNoteID, plan.id);
    EXPECT_EQ(ctx->linksToTarget(plan.id).size(), 2u);
}

TEST_F(LinkRowsTest, LineEditsAreLinesAndLinkEditsAreLinks) {
    apply("see [[Plan]]\nmore");
    const QBUUID rowID = rows().at(0).id;

    EXPECT_EQ(apply("see [[Plan]]\nmore"), QBLinkRows::Outcome{});  // nothing changed

    auto edited = apply("now see [[Plan]] here\nmore");
    EXPECT_EQ(edited.change, Change::lines);
    EXPECT_EQ(edited.targets, std::set<QBUUID>{plan.id});  // its backlink list quotes the line
    EXPECT_EQ(rows().at(0).id, rowID);                     // the same row, updated in place
    EXPECT_EQ(rows().at(0).sourceParagraph, "now see [[Plan]] here");

    auto moved = apply("new first line\nnow see [[Plan]] here\nmore");
    EXPECT_EQ(moved.change, Change::lines);
    EXPECT_EQ(rows().at(0).sourceParagraphIndex, 1);
    EXPECT_EQ(rows().at(0).id, rowID);

    auto added = apply("new first line\nnow see [[Plan]] here\nmore [[Ideas]]");
    EXPECT_EQ(added.change, Change::links);
    EXPECT_EQ(added.targets, std::set<QBUUID>{ideas.id});

    auto removed = apply("new first line\nmore [[Ideas]]");
    EXPECT_EQ(removed.change, Change::links);
    EXPECT_EQ(removed.targets, (std::set<QBUUID>{plan.id, ideas.id}));  // Ideas: its link's line moved up
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows().at(0).targetNoteReference, "Ideas");
}

TEST_F(LinkRowsTest, ASecondNoteWithTheSameTitleUnresolvesTheLinkOnTheNextPass) {
    apply("[[Plan]]");
    QBNote twin = addNote("plan");
    auto out = apply("[[Plan]]");
    EXPECT_EQ(out.change, Change::links);
    EXPECT_EQ(out.targets, std::set<QBUUID>{plan.id});
    EXPECT_EQ(rows().at(0).targetNoteID, std::nullopt);
}

TEST_F(LinkRowsTest, ReresolveClaimsUnresolvedLinksWhenTheTitleAppearsAndDropsThemOnRename) {
    apply("[[Ghost]] and [[ghost.md]]\n[[Plan]]");
    QBNote other = addNote("Other");
    QBLinkRows::apply(other, std::string_view("[[GHOST]]"), *ctx);

    QBNote ghost = addNote("Ghost");
    auto changed = QBLinkRows::reresolve(*ctx, {"Ghost"});
    ASSERT_EQ(changed.size(), 2u);
    EXPECT_EQ(changed.at(source.id).change, Change::links);
    EXPECT_EQ(changed.at(source.id).targets, std::set<QBUUID>{ghost.id});
    EXPECT_EQ(changed.at(other.id).targets, std::set<QBUUID>{ghost.id});
    EXPECT_EQ(ctx->linksToTarget(ghost.id).size(), 3u);
    EXPECT_EQ(rows().at(2).targetNoteID, plan.id);  // other links untouched

    EXPECT_TRUE(QBLinkRows::reresolve(*ctx, {"Ghost"}).empty());  // already current

    ghost.title = "Spirit";
    ctx->update(ghost);
    changed = QBLinkRows::reresolve(*ctx, {"Ghost", "Spirit"}, ghost.id);
    EXPECT_EQ(changed.size(), 2u);
    EXPECT_TRUE(ctx->linksToTarget(ghost.id).empty());
}

TEST_F(LinkRowsTest, ReresolveFollowsATrashedTarget) {
    apply("[[Plan]]");
    plan.isTrashed = true;
    ctx->update(plan);
    auto changed = QBLinkRows::reresolve(*ctx, {"Plan"}, plan.id);
    EXPECT_EQ(changed.at(source.id).targets, std::set<QBUUID>{plan.id});
    EXPECT_EQ(rows().at(0).targetNoteID, std::nullopt);
}

TEST_F(LinkRowsTest, TheNotificationCarriesNoteLinksChangedAndTargets) {
    std::vector<QBNotification> seen;
    QBObservation observe(QBLinkRows::kChangedNotification, [&](const QBNotification& n) { seen.push_back(n); });
    QBLinkRows::postChanged(source.id, apply("[[Plan]] [[Ideas]]"));
    QBLinkRows::postChanged(source.id, apply("[[Plan]] [[Ideas]]"));  // none: not posted
    QBLinkRows::postChanged(source.id, apply("x [[Plan]] [[Ideas]]"));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].userInfo["noteID"], source.id.string());
    EXPECT_EQ(seen[0].userInfo["linksChanged"], true);
    std::vector<std::string> targets = {plan.id.string(), ideas.id.string()};
    std::sort(targets.begin(), targets.end());
    EXPECT_EQ(seen[0].userInfo["targets"], nlohmann::json(targets));
    EXPECT_EQ(seen[1].userInfo["linksChanged"], false);
}

TEST_F(LinkRowsTest, LinksInCodeOrHiddenRegionsMakeNoRows) {
    apply("```\n[[Plan]]\n```\n"
          "`[[Plan]]` inline code\n"
          "<!--qb:noindex-->\n[[Plan]]\n<!--/qb:noindex-->\n"
          "after [[Ideas]]");
    auto links = rows();
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].targetNoteReference, "Ideas");
    EXPECT_EQ(links[0].sourceParagraphIndex, 7);  // hidden lines still count as lines
    EXPECT_EQ(links[0].sourceParagraph, "after [[Ideas]]");
}

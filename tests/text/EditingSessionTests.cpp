// The remote editor's session: a mirror that applies only what the session answers (text
// changes and row splices) must always equal the session's own text and rows; commands land in
// the note as the document core makes them; row classes; bad input changes nothing.
#include "QBCore/platform/QBClock.hpp"
#include "QBCore/platform/QBUnicode.hpp"
#include "QBCore/text/QBEditingSession.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace {
using namespace std::chrono;

QBInstant sessionInstant(int y, unsigned m, unsigned d, int hour) {
    return time_point_cast<milliseconds>(sys_days{year{y} / month{m} / day{d}} + hours{hour});
}

QBEditingSession::Opening opening(const std::string& body) {
    QBEditingSession::Opening o;
    o.body = body;
    return o;
}

// What the page keeps: the text and rows, changed only by the session's answers.
struct Mirror {
    explicit Mirror(const QBEditingSession& s) : text(s.text()), rows(s.rows()) {}
    void apply(const std::vector<QBTextChange>& changes, const QBEditingOutcome& outcome) {
        for (const auto& c : changes) text.replace(c.from, c.to - c.from, c.insert);
        for (const auto& c : outcome.changes) text.replace(c.from, c.to - c.from, c.insert);
        const auto& splice = outcome.rows;
        ASSERT_LE(splice.from + splice.remove, rows.size());
        rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(splice.from),
                   rows.begin() + static_cast<std::ptrdiff_t>(splice.from + splice.remove));
        rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(splice.from), splice.insert.begin(), splice.insert.end());
    }
    std::u16string text;
    std::vector<QBRowView> rows;
};

std::size_t offsetOf(const QBEditingSession& s, const std::string& needle) {
    const auto sessionInstant = s.text().find(QBUnicode::toUTF16(needle));
    EXPECT_NE(sessionInstant, std::u16string_view::npos) << needle;
    return sessionInstant;
}

QBTextChange typed(std::size_t from, std::size_t to, const std::string& insert) {
    return {from, to, QBUnicode::toUTF16(insert)};
}

const std::string kPlansNote = "# Plans\n- groceries\n\t- milk\n- errands\n## Soon\n- [ ] call mum\n# Later\n- taxes\n";

struct Step {
    std::string what;
    std::function<QBEditingOutcome(QBEditingSession&, std::vector<QBTextChange>&)> run;
};

struct Script {
    std::string name;
    std::vector<Step> steps;
    std::string savedBody;  // the whole note afterwards, folds expanded
};

Step edit(std::string what, std::function<std::vector<QBTextChange>(const QBEditingSession&)> changes) {
    return {what, [changes](QBEditingSession& s, std::vector<QBTextChange>& made) {
                made = changes(s);
                return s.edit(made);
            }};
}
Step command(std::string what, QBEditingCommand c, std::string atText, int level = 0) {
    return {what, [=](QBEditingSession& s, std::vector<QBTextChange>&) {
                const std::size_t sessionInstant = atText.empty() ? 0 : offsetOf(s, atText);
                return s.command(c, sessionInstant, sessionInstant, level);
            }};
}

class EditingSessionScript : public testing::TestWithParam<Script> {};

TEST_P(EditingSessionScript, MirrorFollowsTheSessionAndTheNoteSavesAsTheCoreMadeIt) {
    QBScopedClock clock(sessionInstant(2024, 5, 1, 10), "UTC");
    QBEditingSession session(opening(kPlansNote));
    Mirror mirror(session);
    for (const auto& step : GetParam().steps) {
        std::vector<QBTextChange> made;
        const auto outcome = step.run(session, made);
        mirror.apply(made, outcome);
        ASSERT_EQ(mirror.text, session.text()) << step.what;
        ASSERT_EQ(mirror.rows, session.rows()) << step.what;
        ASSERT_EQ(session.rows().size(), session.core().paragraphs.size()) << step.what;
    }
    EXPECT_EQ(session.savableState().body, GetParam().savedBody);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, EditingSessionScript,
    testing::Values(
        Script{"TypingANewLine",
               {edit("a line under milk",
                     [](const QBEditingSession& s) {
                         const auto end = offsetOf(s, "milk") + 4;
                         return std::vector{typed(end, end, "\n\t- bread")};
                     }),
                edit("two changes, the second against the first's result",
                     [](const QBEditingSession&) { return std::vector{typed(0, 1, "##"), typed(2, 2, "#")}; })},
               "### Plans\n- groceries\n\t- milk\n\t- bread\n- errands\n## Soon\n- [ ] call mum\n# Later\n- taxes\n"},
        Script{"FoldTypeUnfold",
               {command("fold Plans", QBEditingCommand::fold, "# Plans"),
                edit("type in Later", [](const QBEditingSession& s) {
                    const auto sessionInstant = offsetOf(s, "taxes");
                    return std::vector{typed(sessionInstant, sessionInstant, "pay ")};
                }),
                command("unfold Plans", QBEditingCommand::unfold, "# Plans")},
               "# Plans\n- groceries\n\t- milk\n- errands\n## Soon\n- [ ] call mum\n# Later\n- pay taxes\n"},
        Script{"FoldToLevelAndUnfoldAll",
               {command("fold to level 2", QBEditingCommand::foldToLevel, "", 2),
                command("unfold all", QBEditingCommand::unfoldAll, "")},
               kPlansNote},
        Script{"MoveSectionDownWithItsRows",
               {command("groceries down", QBEditingCommand::moveDown, "groceries")},
               "# Plans\n- errands\n- groceries\n\t- milk\n## Soon\n- [ ] call mum\n# Later\n- taxes\n"},
        Script{"MoveRightAndLeftCarryChildren",
               {command("errands right", QBEditingCommand::moveRight, "errands"),
                command("groceries right", QBEditingCommand::moveRight, "groceries"),
                command("Soon left", QBEditingCommand::moveLeft, "## Soon")},
               // errands became groceries' child first, so it moves with it.
               "# Plans\n\t- groceries\n\t\t- milk\n\t\t- errands\n# Soon\n- [ ] call mum\n# Later\n- taxes\n"},
        Script{"CycleTaskToDoneStampsTheDay",
               {command("started", QBEditingCommand::cycleTask, "call mum"),
                command("done", QBEditingCommand::cycleTask, "call mum")},
               "# Plans\n- groceries\n\t- milk\n- errands\n## Soon\n- [x] call mum done:2024-05-01\n# Later\n- taxes\n"},
        Script{"HoistEditUnhoist",
               {command("hoist Soon", QBEditingCommand::hoist, "## Soon"),
                edit("type inside", [](const QBEditingSession& s) {
                    const auto sessionInstant = offsetOf(s, "mum");
                    return std::vector{typed(sessionInstant, sessionInstant + 3, "dad")};
                }),
                command("unhoist", QBEditingCommand::unhoist, "")},
               "# Plans\n- groceries\n\t- milk\n- errands\n## Soon\n- [ ] call dad\n# Later\n- taxes\n"},
        Script{"ToggleBoldOverASelection",
               {{"bold taxes", [](QBEditingSession& s, std::vector<QBTextChange>&) {
                     const auto from = offsetOf(s, "taxes");
                     return s.command(QBEditingCommand::toggleBold, from + 5, from);
                 }}},
               "# Plans\n- groceries\n\t- milk\n- errands\n## Soon\n- [ ] call mum\n# Later\n- **taxes**\n"}),
    [](const testing::TestParamInfo<Script>& info) { return info.param.name; });

TEST(EditingSession, OpensWithTheSavedFoldsAndHoistsReportTheirTitle) {
    auto o = opening(kPlansNote);
    o.foldedIndices = {0};  // "# Plans" folded, as the front matter keeps it
    QBEditingSession session(o);
    EXPECT_EQ(QBUnicode::toUTF8(session.text()), "# Plans\n# Later\n- taxes\n");
    EXPECT_TRUE(session.rows()[0].folded);
    EXPECT_EQ(session.savableState().foldedIndices, std::vector<int>{0});
    EXPECT_FALSE(session.hoistedTitle());

    session.command(QBEditingCommand::hoist, offsetOf(session, "# Later"), offsetOf(session, "# Later"));
    EXPECT_EQ(session.hoistedTitle(), "Later");
    EXPECT_EQ(session.savableState().body, kPlansNote);
}

TEST(EditingSession, RowsCarryTheCoreClassesAndDepth) {
    QBScopedClock clock(sessionInstant(2024, 5, 1, 20), "UTC");
    QBEditingSession session(opening("# Top\n## Sub\n- [x] done\n- [ ] late due:2024-04-01\n> quoted\n```\ncode\n```\n"
                                     "\t- deep\n<!--\nhidden\n-->\n"));
    struct Row {
        std::vector<std::string> classes;
        int depth;
        bool hasChildren;
    };
    const std::vector<Row> expected{
        {{"heading", "h1"}, 0, true},
        {{"heading", "h2"}, 1, true},
        {{"task", "task-done"}, 2, false},
        {{"task", "task-open", "task-overdue"}, 2, false},
        {{"quote"}, 2, false},
        {{"code", "code-fence"}, 2, true},  // an opening fence folds its block
        {{"code"}, 2, false},
        {{"code", "code-fence"}, 2, false},
        {{"list"}, 3, false},
        {{"comment", "hidden"}, 2, true},
        {{"comment", "hidden"}, 2, false},
        {{"comment", "hidden"}, 2, false},
    };
    ASSERT_GE(session.rows().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(session.rows()[i].classes, expected[i].classes) << "row " << i;
        EXPECT_EQ(session.rows()[i].depth, expected[i].depth) << "row " << i;
        EXPECT_EQ(session.rows()[i].hasChildren, expected[i].hasChildren) << "row " << i;
    }
}

TEST(EditingSession, BadInputChangesNothing) {
    QBEditingSession session(opening(kPlansNote));
    const std::u16string before(session.text());
    const std::size_t length = before.size();
    // The second change is out of range once the first has shortened the text: neither applies.
    EXPECT_THROW(session.edit({typed(0, 2, ""), typed(length - 1, length, "x")}), QBEditingError);
    EXPECT_THROW(session.edit({typed(5, 4, "x")}), QBEditingError);
    EXPECT_THROW(session.command(QBEditingCommand::fold, length + 1, 0), QBEditingError);
    EXPECT_THROW(session.command(QBEditingCommand::foldToLevel, 0, 0, 7), QBEditingError);
    EXPECT_EQ(session.text(), before);

    EXPECT_EQ(editingCommandNamed("moveLeft"), QBEditingCommand::moveLeft);
    EXPECT_FALSE(editingCommandNamed("rm -rf"));
}

TEST(EditingSession, AnEmptyNoteTakesCommandsAndTyping) {
    QBEditingSession session(opening(""));
    for (auto c : {QBEditingCommand::fold, QBEditingCommand::unfold, QBEditingCommand::moveUp, QBEditingCommand::moveRight,
                   QBEditingCommand::cycleTask, QBEditingCommand::unhoist})
        EXPECT_TRUE(session.command(c, 0, 0).changes.empty());
    EXPECT_TRUE(session.command(QBEditingCommand::hoist, 0, 0).refusal);
    session.edit({{0, 0, u"# A\nb\n"}});
    EXPECT_EQ(session.rows()[0].classes, (std::vector<std::string>{"heading", "h1"}));
}

TEST(EditingSession, RefusedMovesSayWhyAndChangeNothing) {
    QBEditingSession session(opening("###### Deep\ntext\n# Top\n"));
    const auto out = session.command(QBEditingCommand::moveRight, 0, 0);
    EXPECT_EQ(out.refusal, "Headings can't go deeper than ######.");
    EXPECT_TRUE(out.changes.empty());
    EXPECT_EQ(out.rows.remove + out.rows.insert.size(), 0u);
    const auto left = session.command(QBEditingCommand::moveLeft, offsetOf(session, "# Top"), offsetOf(session, "# Top"));
    EXPECT_TRUE(left.changes.empty());
}

TEST(EditingSession, ReloadKeepsFoldsOfMatchingRows) {
    auto o = opening(kPlansNote);
    o.foldedIndices = {0};
    QBEditingSession session(o);
    session.reload("# Plans\n- groceries\n- errands\n# Later\n- taxes\n- rent\n");
    EXPECT_EQ(QBUnicode::toUTF8(session.text()), "# Plans\n# Later\n- taxes\n- rent\n");
    EXPECT_EQ(session.rows().size(), session.core().paragraphs.size());
}

TEST(TextDifference, IsTheShortestReplacementAndNeverSplitsAPair) {
    struct Case {
        std::u16string before, after;
        QBTextChange change;
    };
    const std::vector<Case> cases{
        {u"abc", u"abc", {3, 3, u""}},
        {u"abc", u"abXc", {2, 2, u"X"}},
        {u"abc", u"c", {0, 2, u""}},
        {u"", u"new", {0, 0, u"new"}},
        // 😀 and 😁 share their high surrogate: the change takes the whole character.
        {u"a\U0001F600b", u"a\U0001F601b", {1, 3, u"\U0001F601"}},
    };
    for (const auto& c : cases) {
        const auto change = QBTextDifference(c.before, c.after);
        EXPECT_EQ(change, c.change) << QBUnicode::toUTF8(c.before) << " → " << QBUnicode::toUTF8(c.after);
        std::u16string applied = c.before;
        applied.replace(change.from, change.to - change.from, change.insert);
        EXPECT_EQ(applied, c.after);
    }
}

}  // namespace

// Task rows in the editor: cycling with and without rich states, the done stamp, setting a
// status, where the status character is, the observers and the overdue wiring.
#include "FoldingTestSupport.hpp"

#include "QBCore/platform/QBClock.hpp"

#include <gtest/gtest.h>

namespace {
using namespace std::chrono;

QBInstant at(int y, unsigned m, unsigned d, int hour, int minute = 0) {
    return time_point_cast<milliseconds>(sys_days{year{y} / month{m} / day{d}} + hours{hour} + minutes{minute});
}

struct CycleCase {
    const char* name;
    const char* line;
    bool rich;
    bool autoStamp;
    std::vector<const char*> steps;  // the line after each cycle
};
// Keeps test names readable in listings (gtest would print the case's bytes).
void PrintTo(const CycleCase& c, std::ostream* os) { *os << c.name; }

class TaskCycle : public ::testing::TestWithParam<CycleCase> {};

TEST_P(TaskCycle, WalksTheStatesAndKeepsTheStamp) {
    const CycleCase& c = GetParam();
    QBScopedClock clock(at(2024, 5, 1, 10), "Europe/Berlin");
    QBTestDocument doc(std::string(c.line) + "\n");
    doc.core.capabilities.richTaskStates = c.rich;
    doc.core.capabilities.autoDoneTimestamp = c.autoStamp;
    const QBUUID id = doc.row(0).id;
    for (const char* expected : c.steps) {
        doc.core.cycleTask(1);
        doc.mutator.endEvent();
        EXPECT_EQ(QBUnicode::toUTF8(doc.core.lineText(0)), expected);
        EXPECT_EQ(doc.row(0).id, id);
        EXPECT_EQ(doc.mutator.undoActionName(), "Cycle Task");
    }
    // Undo walks back through every step, one cycle at a time.
    for (std::size_t i = c.steps.size(); i-- > 0;) doc.mutator.undo();
    EXPECT_EQ(visibleText(doc), std::string(c.line) + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    States, TaskCycle,
    ::testing::Values(
        CycleCase{"CollectionNote", "- [ ] a", true, false,
                  {"- [/] a", "- [x] a done:2024-05-01", "- [-] a", "- [ ] a"}},
        CycleCase{"ExternalMarkdown", "- [ ] a", false, false, {"- [x] a", "- [ ] a"}},
        CycleCase{"ExternalInProgressGoesBack", "- [/] a", false, false, {"- [ ] a"}},
        CycleCase{"BikeOutlineNeverStamps", "- [ ] a", true, true, {"- [/] a", "- [x] a", "- [-] a", "- [ ] a"}},
        CycleCase{"ExistingStampKept", "- [/] a done:2023-01-02", true, false,
                  {"- [x] a done:2023-01-02", "- [-] a"}},
        CycleCase{"UpperCaseXIsDone", "- [X] a", true, false, {"- [-] a"}},
        CycleCase{"SpaceIndented", "    - [ ] a", true, false, {"    - [/] a"}},
        CycleCase{"Quoted", "> - [ ] q", true, false, {"> - [/] q"}},
        CycleCase{"TwoTabs", "\t\t- [ ] t", false, false, {"\t\t- [x] t"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TaskRow, OtherRowsAreLeftAlone) {
    QBTestDocument doc("- plain\n- [ ] task\ntext - [ ] not a task\n");
    doc.core.cycleTask(2);
    doc.core.cycleTask(doc.offsetOfRow(2) + 8);
    doc.core.cycleTask(10'000);
    doc.mutator.endEvent();
    EXPECT_FALSE(doc.mutator.canUndo());
    EXPECT_EQ(visibleText(doc), "- plain\n- [ ] task\ntext - [ ] not a task\n");
}

TEST(TaskRow, StatusCharacterOfATwoLevelTaskIsAtRowStartPlusFive) {
    QBTestDocument doc("head\n\t\t- [ ] t\n");
    doc.core.setTaskStatus(doc.row(1).id, TaskStatus::inProgress);
    EXPECT_EQ(doc.mutator.text()[doc.offsetOfRow(1) + 5], u'/');
}

TEST(TaskRow, SetStatusStampsWithTheDayInTheUsersZoneAndTellsTheObservers) {
    QBScopedClock clock(at(2024, 5, 1, 23, 30), "Europe/Berlin");  // already 2 May there
    QBTestDocument doc("# H\n- [ ] a\n");
    const QBUUID id = doc.row(1).id;
    std::vector<std::optional<std::string>> dates;
    int discrete = 0;
    doc.core.onDoneDateChanged = [&](const QBUUID& row, std::optional<std::string> date) {
        EXPECT_EQ(row, id);
        dates.push_back(date);
    };
    doc.core.onTaskDiscreteChange = [&](const QBUUID& row) {
        EXPECT_EQ(row, id);
        ++discrete;
    };

    EXPECT_FALSE(doc.core.setTaskStatus(id, TaskStatus::notStarted));  // already so
    EXPECT_FALSE(doc.core.setTaskStatus(doc.row(0).id, TaskStatus::done));  // not a task
    doc.mutator.endEvent();
    EXPECT_FALSE(doc.mutator.canUndo());

    // Without rich states a set status still stamps: only automatic timestamps turn it off.
    doc.core.capabilities.richTaskStates = false;
    EXPECT_TRUE(doc.core.setTaskStatus(id, TaskStatus::done));
    doc.mutator.endEvent();
    EXPECT_EQ(visibleText(doc), "# H\n- [x] a done:2024-05-02\n");
    EXPECT_EQ(doc.mutator.undoActionName(), "Set Task Status");
    EXPECT_TRUE(doc.core.setTaskStatus(id, TaskStatus::cancelled));
    EXPECT_EQ(visibleText(doc), "# H\n- [-] a\n");
    EXPECT_EQ(dates, (std::vector<std::optional<std::string>>{"2024-05-02", std::nullopt}));
    EXPECT_EQ(discrete, 2);
    EXPECT_EQ(doc.row(0).childTasksComplete, 1);

    doc.core.capabilities.autoDoneTimestamp = true;
    EXPECT_TRUE(doc.core.setTaskStatus(id, TaskStatus::done));
    EXPECT_EQ(visibleText(doc), "# H\n- [x] a\n");
    EXPECT_EQ(dates.size(), 2u);
}

TEST(TaskRow, OverdueCountsFollowTheDueMarkerAndTheClock) {
    QBScopedClock clock(at(2024, 4, 30, 16, 30), "Europe/Berlin");  // 18:30 there: past 17:00
    QBTestDocument doc("# H\n- [ ] late due:2024-04-30\n- [ ] later due:2024-05-01\n- [x] done due:2024-04-01\n");
    doc.core.useDueMarkerOverdueTest();
    doc.core.rebuildParagraphs();
    EXPECT_EQ(doc.row(0).childTasks, 3);
    EXPECT_EQ(doc.row(0).childTasksOverDue, 1);
    EXPECT_EQ(doc.core.taskSummary().overdue, 1);
}

}  // namespace

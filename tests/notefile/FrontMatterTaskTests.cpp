#include "QBCore/notefile/QBTaskEntries.hpp"
#include "QBCore/notefile/QBTaskHash.hpp"
#include "QBCore/platform/QBDigest.hpp"

#include <gtest/gtest.h>

#include <random>

using QBTaskHash::Form;

namespace {
const std::vector<std::string> kProject = {"project"};

std::vector<TaskEntry> entries(const std::string& body, const std::vector<TaskEntry>& previous = {}) {
    return QBTaskEntries::entriesForBody(body, previous, kProject);
}
QBUUID idAt(const std::vector<TaskEntry>& list, int line) {
    for (const auto& e : list)
        if (e.paragraphIndex == line) return e.id;
    ADD_FAILURE() << "no entry at line " << line;
    return {};
}
}  // namespace

TEST(FrontMatterTasks, NormalisationKeepsWordsOnly) {
    struct Case { const char* line; const char* primary; const char* legacy; };
    const Case cases[] = {
        {"- [ ] Call Bob", "Call Bob", "Call Bob"},
        {"\t\t- [x] Call Bob due:2024-05-01 done:2024-05-02", "Call Bob", "Call Bob"},
        {"- [/] Call DUE:tomorrow Bob Priority:high id:7", "Call Bob", "Call Bob"},
        {"- [-] Call Bob context:home project:apollo", "Call Bob", "Call Bob context:home"},
        {"- [X] Capital X stays", "- [X] Capital X stays", "- [X] Capital X stays"},
        {"- [ ] - [x] only one prefix", "- [x] only one prefix", "- [x] only one prefix"},
        {"- [ ] overdue:x predue:y due: z due:", "overdue:x predue:y due: z due:", "overdue:x predue:y due: z due:"},
        {"- [ ] a:due:x _due:y", "a: _due:y", "a: _due:y"},
        {"- [ ] Zoë due:x 🙂 project:p", "Zoë 🙂", "Zoë 🙂"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QBTaskHash::normalizedTaskLine(c.line, kProject, Form::primary), c.primary) << c.line;
        EXPECT_EQ(QBTaskHash::normalizedTaskLine(c.line, kProject, Form::legacy), c.legacy) << c.line;
    }
    // The collection's own project words count as markers too.
    EXPECT_EQ(QBTaskHash::normalizedTaskLine("- [ ] Call client:acme Bob", {"client", "project"}), "Call Bob");
    EXPECT_EQ(QBTaskHash::normalizedTaskLine("- [ ] Call client:acme Bob", kProject), "Call client:acme Bob");
    EXPECT_EQ(QBTaskHash::normalizedTaskLine("- [ ] Call проект:x", {"проект"}), "Call");
    EXPECT_EQ(QBTaskHash::taskHash("- [ ] Call Bob", kProject), QBDigest::task("Call Bob"));
}

// The byte scanner used for ASCII lines must delete exactly what the regular expression deletes.
TEST(FrontMatterTasks, ScannerAgreesWithTheRegularExpression) {
    std::mt19937 rng(7);
    const char* pieces[] = {"due", "DUE", "Done", "id", "context", "project", "client", ":", "::", "x", "2024-05-01", " ", "  ",
                            "\t", "\v", "_", "-", "a", "9", "pre", "#tag", "[[l]]", "(", "é"};
    const std::vector<std::string> keywords = {"client", "project"};
    for (int n = 0; n < 20000; ++n) {
        std::string line = "- [ ] ";
        for (int i = rng() % 12; i > 0; --i) line += pieces[rng() % std::size(pieces)];
        for (Form form : {Form::primary, Form::legacy})
            ASSERT_EQ(QBTaskHash::normalizedTaskLine(line, keywords, form),
                      QBTaskHash::detail::normalizedTaskLineWithRegex(line, keywords, form))
                << "“" << line << "”";
    }
}

TEST(FrontMatterTasks, TaskLinesAreTheFourCheckboxes) {
    for (const char* yes : {"- [ ] a", "\t- [x] a", "  - [/] a", "- [-] ", " \t - [ ] x"}) EXPECT_TRUE(QBTaskHash::isTaskLine(yes)) << yes;
    for (const char* no : {"- [X] a", "- [ ]a", "-  [ ] a", "* [ ] a", "- [ ]", "x - [ ] a", ""}) EXPECT_FALSE(QBTaskHash::isTaskLine(no)) << no;
}

TEST(FrontMatterTasks, IdentityFollowsTheWords) {
    const std::string body = "# List\n- [ ] alpha\n- [ ] beta due:2024-05-01\ntext\n- [ ] gamma";
    const auto first = entries(body);
    ASSERT_EQ(first.size(), 3u);
    const QBUUID alpha = idAt(first, 1), beta = idAt(first, 2), gamma = idAt(first, 4);

    // Moving a line keeps its id; markers and status do not count as words.
    const auto moved = entries("- [x] beta due:2024-06-01 priority:high\n# List\ntext\n- [ ] gamma\n\t- [/] alpha", first);
    EXPECT_EQ(idAt(moved, 0), beta);
    EXPECT_EQ(idAt(moved, 3), gamma);
    EXPECT_EQ(idAt(moved, 4), alpha);

    // A duplicate gets a new id; the original keeps its own.
    const auto duplicated = entries(body + "\n- [ ] alpha", first);
    EXPECT_EQ(idAt(duplicated, 1), alpha);
    EXPECT_NE(idAt(duplicated, 5), alpha);

    // Changed words give a new id.
    const auto edited = entries("# List\n- [ ] alpha prime\n- [ ] beta due:2024-05-01\ntext\n- [ ] gamma", first);
    EXPECT_NE(idAt(edited, 1), alpha);
    EXPECT_EQ(idAt(edited, 2), beta);

    // Two identical lines keep both ids while neither moves.
    const auto twins = entries("- [ ] same\n- [ ] same");
    const auto again = entries("- [ ] same\n- [ ] same", twins);
    EXPECT_EQ(again, twins);
    EXPECT_NE(twins[0].id, twins[1].id);
}

TEST(FrontMatterTasks, MatchingPasses) {
    const std::string body = "- [ ] one\n- [ ] two context:home\n- [ ] three";
    const auto live = QBTaskEntries::liveTasks(body, kProject);
    ASSERT_EQ(live.size(), 3u);
    EXPECT_EQ(live[0].candidateHashes.size(), 1u);
    ASSERT_EQ(live[1].candidateHashes.size(), 2u);  // primary and legacy differ when a context marker is present
    const QBUUID a = QBUUID::random(), b = QBUUID::random(), c = QBUUID::random(), d = QBUUID::random(), e = QBUUID::random();
    const std::vector<TaskEntry> previous = {
        {1, a, live[1].candidateHashes[1]},                   // legacy hash, in place
        {7, b, live[0].candidateHashes[0].substr(0, 5)},      // shorter hash, moved: found by its first four characters
        {2, c, std::nullopt},                                 // no hash: by position only
        {0, d, std::nullopt},                                 // position already claimed
        {9, e, "ffffffff"},                                   // nowhere
    };
    const TaskEntryMatch m = QBTaskEntries::match(previous, live);
    ASSERT_EQ(m.assignments.size(), 3u);
    EXPECT_EQ(m.assignments[0], (std::pair<int, TaskEntry>{1, previous[0]}));
    EXPECT_EQ(m.assignments[1], (std::pair<int, TaskEntry>{0, previous[1]}));
    EXPECT_EQ(m.assignments[2], (std::pair<int, TaskEntry>{2, previous[2]}));
    EXPECT_EQ(m.unmatched, (std::vector<TaskEntry>{previous[4], previous[3]}));
    EXPECT_TRUE(QBTaskEntries::hashesMatch("abcd", "abcd1234"));
    EXPECT_TRUE(QBTaskEntries::hashesMatch("abcd1234ff", "abcd1234"));
    EXPECT_FALSE(QBTaskEntries::hashesMatch("abce", "abcd1234"));
}

TEST(FrontMatterTasks, ThousandsOfTasksMatchInPlace) {
    std::string body;
    for (int i = 0; i < 5000; ++i) body += "- [ ] task number " + std::to_string(i) + "\n";
    const auto first = entries(body);
    ASSERT_EQ(first.size(), 5000u);
    const auto again = entries("intro\n" + body, first);
    for (std::size_t i = 0; i < first.size(); ++i) ASSERT_EQ(again[i].id, first[i].id);
}

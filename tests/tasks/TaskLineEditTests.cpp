// The edits of one task line: status with its done marker, due, priority and other markers, the
// text after the checkbox, comment lines, and text that must stay on its line.
#include "QBCore/tasks/QBTaskLineEdit.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace std::chrono;

struct StatusCase {
    std::string line;
    int status;
    std::string expected;
};

TEST(TaskLineEdit, StatusChangesKeepTheDoneMarkerInStep) {
    const std::string today = "2026-03-04";
    const std::vector<StatusCase> cases = {
        {"- [ ] buy milk", 2, "- [x] buy milk done:2026-03-04"},
        {"- [ ] buy milk  ", 2, "- [x] buy milk done:2026-03-04"},
        {"\t- [ ] buy milk due:2026-01-01", 2, "\t- [x] buy milk due:2026-01-01 done:2026-03-04"},
        {"- [x] buy milk done:2026-01-02", 2, "- [x] buy milk done:2026-01-02"},
        {"- [x] buy milk done:2026-01-02 #home", 0, "- [ ] buy milk #home"},
        {"- [x] buy milk done:2026-01-02", 3, "- [-] buy milk"},
        {"- [-] buy milk", 2, "- [x] buy milk done:2026-03-04"},
        {"- [-] buy milk done:2026-01-02", 2, "- [x] buy milk done:2026-01-02"},
        {"- [ ] buy milk", 1, "- [/] buy milk"},
        {"- [/] buy milk", 3, "- [-] buy milk"},
        {"- [ ] ", 2, "- [x] done:2026-03-04"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(QBTaskLineEdit::withStatus(c.line, c.status, today), c.expected);
    }
    EXPECT_EQ(QBTaskLineEdit::withStatus("- [?] odd", 2, today), std::nullopt);
    EXPECT_EQ(QBTaskLineEdit::withStatus("no checkbox", 2, today), std::nullopt);
}

struct MarkerCase {
    const char* name;
    std::string line;
    std::function<std::string(const std::string&)> edit;
    std::string expected;
};

TEST(TaskLineEdit, MarkersAreReplacedAddedAndRemoved) {
    const auto on = [](int y, unsigned m, unsigned d) { return local_days{year{y} / month{m} / std::chrono::day{d}}; };
    const std::vector<MarkerCase> cases = {
        {"due added", "- [ ] call", [&](auto& l) { return QBTaskLineEdit::withDue(l, on(2026, 5, 1)); }, "- [ ] call due:2026-05-01"},
        {"due replaced in place of every old one", "- [ ] call due:2026-01-01 now due:2026-02-02",
         [&](auto& l) { return QBTaskLineEdit::withDue(l, on(2026, 5, 1)); }, "- [ ] call now due:2026-05-01"},
        {"due removed with its space", "- [ ] call due:2026-01-01 soon", [&](auto& l) { return QBTaskLineEdit::withDue(l, std::nullopt); },
         "- [ ] call soon"},
        {"a word merely ending in due: is no marker", "- [ ] overdue:2026-01-01", [&](auto& l) { return QBTaskLineEdit::withDue(l, std::nullopt); },
         "- [ ] overdue:2026-01-01"},
        {"the last marker goes, the checkbox keeps its space", "- [ ] due:2026-01-01",
         [&](auto& l) { return QBTaskLineEdit::withDue(l, std::nullopt); }, "- [ ] "},
        {"priority 0 removes it and the space before", "- [ ] call priority:high", [&](auto& l) { return QBTaskLineEdit::withPriority(l, 0); },
         "- [ ] call"},
        {"priority replaced", "- [ ] call priority:2 #x", [&](auto& l) { return QBTaskLineEdit::withPriority(l, 1); }, "- [ ] call #x priority:low"},
        {"priority onto an empty task", "- [ ] ", [&](auto& l) { return QBTaskLineEdit::withPriority(l, 3); }, "- [ ] priority:high"},
        {"custom marker, letter case ignored", "- [ ] call Context:Home",
         [&](auto& l) { return QBTaskLineEdit::withMarker(l, "\\s*\\bcontext:\\S+", true, std::string("context:work")); },
         "- [ ] call context:work"},
        {"custom marker with non-ASCII text", "- [ ] café project:Jardín",
         [&](auto& l) { return QBTaskLineEdit::withMarker(l, "\\s*\\bproject:\\S+", true, std::nullopt); }, "- [ ] café"},
        {"no match and nothing to add: unchanged", "- [ ] call", [&](auto& l) { return QBTaskLineEdit::withPriority(l, 0); }, "- [ ] call"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.edit(c.line), c.expected);
    }
    EXPECT_THROW(QBTaskLineEdit::withMarker("- [ ] a", "(unclosed", true, std::nullopt), QBTaskPatternError);
}

TEST(TaskLineEdit, TextAfterTheCheckboxStaysOnItsLine) {
    EXPECT_EQ(QBTaskLineEdit::withText("\t\t- [/] old words due:2026-01-01", "new words"), "\t\t- [/] new words");
    EXPECT_EQ(QBTaskLineEdit::withText("  - [ ] a", "one\r\ntwo\nthree\rfour\xE2\x80\xA8" "five"), "  - [ ] one two three four five");
    EXPECT_EQ(QBTaskLineEdit::withText("- [ ]", "x"), std::nullopt);
    EXPECT_EQ(QBTaskLineEdit::singleLine("a\r\n\r\nb"), "a  b");
}

TEST(TaskLineEdit, CommentLines) {
    for (const char* yes : {"> note", ">", "\t> note", "   >  spaced"}) EXPECT_TRUE(QBTaskLineEdit::isCommentLine(yes)) << yes;
    for (const char* no : {">note", "", "- [ ] > x", "text > x"}) EXPECT_FALSE(QBTaskLineEdit::isCommentLine(no)) << no;
}

}  // namespace

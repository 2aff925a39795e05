// Values set for a property outside the editor: each type's rule and limit, the text kept, and
// the one-note and whole-collection rewrites of a property in note files.
#include "QBCore/notefile/QBFrontMatter.hpp"
#include "QBCore/notefile/QBSyncError.hpp"
#include "QBCore/query/QBNoteProperties.hpp"
#include "QBCore/query/QBPropertyValue.hpp"
#include "support/QBTestSupport.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using T = QBPropertyType;

QBPropertyDefinition def(std::string name, T type) { return {.name = std::move(name), .type = type}; }

TEST(PropertyValue, EachTypeTakesWhatItShouldAndKeepsItsText) {
    auto score = def("Score", T::number);
    score.minValue = 1;
    score.maxValue = 10;
    auto stars = def("Stars", T::rating);
    stars.maxValue = 5;
    auto status = def("Status", T::singleSelect);
    status.options = {"To Do", "Done"};
    auto code = def("Code", T::text);
    code.maxLength = 3;
    auto required = def("Owner", T::text);
    required.isRequired = true;

    struct Case {
        QBPropertyDefinition definition;
        std::string value;
        std::optional<std::string> stored;  // none with `refusal` empty: removed
        std::string refusal;                // a part of the message
    };
    const std::vector<Case> cases = {
        {score, "3", "3", ""},
        {score, " 2.5 ", "2.5", ""},
        {score, "1e1", "1e1", ""},
        {score, "+10", "+10", ""},
        {score, "10.01", {}, "Property 'Score' cannot be '10.01': the largest value it takes is 10."},
        {score, "0.5", {}, "Property 'Score' cannot be '0.5': the smallest value it takes is 1."},
        {score, "inf", {}, "it takes a number"},
        {score, "nan", {}, "it takes a number"},
        {score, "0x10", {}, "it takes a number"},
        {score, "1,5", {}, "it takes a number"},
        {score, "1e999", {}, "it takes a number"},
        {stars, "5", "5", ""},
        {stars, "6", {}, "the largest value it takes is 5"},
        {code, "abc", "abc", ""},
        {code, "äöü", "äöü", ""},  // three scalars, six bytes
        {code, "abcd", {}, "Property 'Code' cannot be 'abcd': it is longer than 3 characters."},
        {code, "", {}, ""},
        {required, "  ", {}, "Property 'Owner' is required and cannot be empty."},
        {def("Note", T::text), "a\nb", {}, "a property value is one line"},
        {status, "done", "Done", ""},
        {status, "to do", "To Do", ""},
        {status, "Later", {}, "Property 'Status' cannot be 'Later': it takes one of its options: To Do, Done."},
        {def("Due", T::date), "2024-02-29", "2024-02-29", ""},
        {def("Due", T::date), "2023-02-29", {}, "it takes a day written yyyy-MM-dd"},
        {def("Due", T::date), "2024-5-1", {}, "yyyy-MM-dd"},
        {def("At", T::dateTime), "2024-05-01T09:30", "2024-05-01T09:30", ""},
        {def("At", T::dateTime), "2024-05-01T09:30:59", "2024-05-01T09:30:59", ""},
        {def("At", T::dateTime), "2024-05-01T24:00", {}, "yyyy-MM-ddTHH:mm"},
        {def("At", T::dateTime), "2024-05-01 09:30", {}, "yyyy-MM-ddTHH:mm"},
        {def("At", T::dateTime), "2024-05-01T09:30:60", {}, "yyyy-MM-ddTHH:mm"},
        {def("Done", T::checkbox), "Yes", "true", ""},
        {def("Done", T::checkbox), "FALSE", "false", ""},
        {def("Done", T::checkbox), "1", {}, "it takes true, false, yes or no"},
        {def("Site", T::url), "https://example.org/a?b", "https://example.org/a?b", ""},
        {def("Site", T::url), "example.org", {}, "with its scheme"},
        {def("Site", T::url), "https://a b", {}, "with its scheme"},
        {def("Mail", T::email), "ann@example.org", "ann@example.org", ""},
        {def("Mail", T::email), "ann@localhost", {}, "an e-mail address"},
        {def("Mail", T::email), "a@b@c.org", {}, "an e-mail address"},
        {def("Phone", T::phone), "+49 (30) 123-45", "+49 (30) 123-45", ""},
        {def("Phone", T::phone), "call me", {}, "a phone number"},
        {def("Total", T::derived), "3", {}, "Property 'Total' is derived: its value is computed and cannot be set."},
        {def("Total", T::derived), "", {}, "is derived"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.definition.name + " = " + c.value);
        if (c.refusal.empty()) {
            EXPECT_EQ(QBPropertyValue::checked(c.definition, c.value), c.stored);
            continue;
        }
        try {
            QBPropertyValue::checked(c.definition, c.value);
            ADD_FAILURE() << "accepted";
        } catch (const QBPropertyValueError& e) {
            EXPECT_THAT(e.what(), testing::HasSubstr(c.refusal));
        }
    }
}

TEST(PropertyValue, MultiSelectTakesOptionsAndKeepsTheNotesForm) {
    auto tags = def("Tags", T::multiSelect);
    tags.options = {"Red", "green", "b, c", "yes"};
    struct Case {
        std::string value;
        std::optional<std::string> existing;
        std::optional<std::string> stored;
    };
    const std::vector<Case> cases = {
        {"red, GREEN", std::nullopt, "Red, green"},
        {"red, GREEN", "[x]", "[Red, green]"},
        {"[red, yes]", std::nullopt, R"([Red, "yes"])"},
        {"[red, yes]", "Red", "Red, yes"},
        {"red, red", std::nullopt, "Red"},
        // The comma form cannot carry "b, c": the list is written as a flow list.
        {R"(["b, c", red])", "green", R"(["b, c", Red])"},
        {"", "Red", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<std::string_view> existing = c.existing ? std::optional<std::string_view>(*c.existing) : std::nullopt;
        EXPECT_EQ(QBPropertyValue::checked(tags, c.value, existing), c.stored) << c.value;
    }
    EXPECT_THROW(QBPropertyValue::checked(tags, "red, blue"), QBPropertyValueError);
    EXPECT_THROW(QBPropertyValue::checked(tags, ",,"), QBPropertyValueError);
}

// MARK: Note files

const std::string kNote = "---\nid: 6F9619FF-8B86-D011-B42D-00C04FC964FF\ncreated: 2024-05-01T09:30:00Z\nqb-cursor: 0\n"
                          "qb-hash: 0000000000000000\nStatus: open\nmood: calm\n---\n# Plan\n- [ ] a task\n";

std::map<std::string, std::string> propertiesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return QBFrontMatter::parse(std::string(std::istreambuf_iterator<char>(in), {})).frontMatter.userProperties;
}

TEST(NoteProperties, SetReplacesUnderTheNotesSpellingRemovesAndRefusesNotesItCannotRead) {
    QBTempDir dir;
    dir.write("Plan.md", kNote);
    const fs::path note = dir / "Plan.md";
    const auto keywords = QBDefaultProjectKeywords();
    auto to = [](std::optional<std::string> v) { return [v](const std::optional<std::string>&) { return v; }; };

    std::optional<std::string> seen;
    auto change = QBNoteProperties::set(note, "status", [&](const std::optional<std::string>& current) {
        seen = current;
        return std::optional<std::string>("done");
    }, keywords);
    EXPECT_EQ(seen, "open");
    EXPECT_TRUE(change.written);
    EXPECT_EQ(change.key, "Status");
    EXPECT_EQ(propertiesOf(note), (std::map<std::string, std::string>{{"Status", "done"}, {"mood", "calm"}}));
    EXPECT_NE(dir.read("Plan.md").find("\n---\n# Plan\n- [ ] a task\n"), std::string::npos) << "the body stays";

    const std::string before = dir.read("Plan.md");
    EXPECT_FALSE(QBNoteProperties::set(note, "STATUS", to("done"), keywords).written);
    EXPECT_EQ(dir.read("Plan.md"), before) << "an unchanged value is not written";
    EXPECT_TRUE(QBNoteProperties::set(note, "Mood", to(std::nullopt), keywords).written);
    EXPECT_EQ(propertiesOf(note), (std::map<std::string, std::string>{{"Status", "done"}}));

    // A refusal from the caller leaves the file alone.
    EXPECT_THROW(QBNoteProperties::set(note, "Status", [](auto&) -> std::optional<std::string> { throw std::runtime_error("no"); },
                                       keywords),
                 std::runtime_error);

    const std::vector<std::pair<std::string, std::string>> unreadable = {
        {"Plain.md", "# Just markdown\n"},
        {"Broken.md", "---\nid: nope\nStatus: x\n---\nbody\n"},
        {"Latin1.md", "---\nid: 6F9619FF-8B86-D011-B42D-00C04FC964FF\ncreated: 2024-05-01T09:30:00Z\n---\ncaf\xe9\n"},
    };
    for (const auto& [name, bytes] : unreadable) {
        dir.write(name, bytes);
        EXPECT_ANY_THROW(QBNoteProperties::set(dir / name, "Status", to("x"), keywords)) << name;
        EXPECT_EQ(dir.read(name), bytes) << name;
    }
}

TEST(NoteProperties, CleanUpRemovesTheKeyFromEveryNoteThatHasItAndReportsTheRest) {
    QBTempDir dir;
    dir.write("Plan.md", kNote);
    dir.write("sub/Other.md", "---\nid: 11111111-2222-4333-8444-555555555555\ncreated: 2024-05-01T09:30:00Z\nSTATUS: x\n---\nbody\n");
    dir.write(".daily/2024-05-01.md", "---\nid: 21111111-2222-4333-8444-555555555555\ncreated: 2024-05-01T09:30:00Z\nstatus: y\n---\n");
    const std::string untouched = "---\nid: 31111111-2222-4333-8444-555555555555\ncreated: 2024-05-01T09:30:00Z\nmood: z\n---\n";
    const std::string broken = "---\nid: nope\nstatus: q\n---\nbody\n";
    const std::string notes = "---\nstatus: q\n";  // never closed: no front matter at all
    const std::string outside = "---\nid: 41111111-2222-4333-8444-555555555555\ncreated: 2024-05-01T09:30:00Z\nstatus: y\n---\n";
    dir.write("Untouched.md", untouched);
    dir.write("Broken.md", broken);
    dir.write("Notes.md", notes);
    dir.write(".dbviews/View.md", outside);

    const auto report = QBNoteProperties::removeEverywhere(dir.path(), "Status", QBDefaultProjectKeywords());
    EXPECT_EQ(report.cleaned, (std::vector<fs::path>{dir / ".daily/2024-05-01.md", dir / "Plan.md", dir / "sub/Other.md"}));
    ASSERT_EQ(report.skipped.size(), 1u);
    EXPECT_EQ(report.skipped[0].first, dir / "Broken.md");
    EXPECT_THAT(report.skipped[0].second, testing::HasSubstr("does not read in full"));
    EXPECT_EQ(propertiesOf(dir / "Plan.md"), (std::map<std::string, std::string>{{"mood", "calm"}}));
    EXPECT_TRUE(propertiesOf(dir / "sub/Other.md").empty());
    EXPECT_EQ(dir.read("Untouched.md"), untouched);
    EXPECT_EQ(dir.read("Broken.md"), broken);
    EXPECT_EQ(dir.read("Notes.md"), notes);
    EXPECT_EQ(dir.read(".dbviews/View.md"), outside) << "not a note folder";
}

}  // namespace

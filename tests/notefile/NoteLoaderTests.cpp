#include "NoteLoaderSupport.hpp"

#include "QBCore/index/store/QBIndexEntities.hpp"

namespace {

// Every kind of row the classifier knows, CR LF and LS terminators, text outside the BMP, and
// tasks overdue at the pinned clock, so the comparison covers the follow-up passes too.
const std::string kBody =
    "# Plans\n"
    "- [ ] ship it due:2024-06-01\n"
    "\t- [x] draft done:2024-05-30\n"
    "\t- [/] review 🚀 due:2024-07-01\r\n"
    "\n"
    "## Code\n"
    "```swift\n"
    "# not a heading\n"
    "```\n"
    "| Name | Value |\n"
    "| :--- | ---: |\n"
    "| a | 1 |\n"
    "<!-- hidden\n"
    "- [ ] not a task\n"
    "-->\n"
    "> quoted\u2028"
    "1. first\n"
    "---\n"
    "[^1]: note\n"
    "last line without terminator";

class NoteLoaderRows : public ::testing::Test {
protected:
    QBScopedClock clock{loaderUTC("2024-06-10T12:00:00Z"), "Europe/Berlin"};
};

}  // namespace

TEST_F(NoteLoaderRows, RowsEqualADirectFullBuild) {
    auto input = loaderInput(kBody);
    const auto result = loadNote(input);
    const DirectBuild direct(kBody);
    ASSERT_EQ(result.paragraphs.size(), direct.core.paragraphs.size());
    for (std::size_t i = 0; i < result.paragraphs.size(); ++i)
        expectSameRow(result.paragraphs[i], direct.core.paragraphs[i], i);
    // The counts must be the real ones, not zeros that would compare equal by accident.
    EXPECT_EQ(result.paragraphs[0].childTasks, 3);
    EXPECT_EQ(result.paragraphs[0].childTasksOverDue, 1);

    EXPECT_EQ(result.renderedText.string, QBUnicode::toUTF16(kBody));
    EXPECT_TRUE(result.renderedText.runs.empty());
    for (const auto& p : result.paragraphs) {
        ASSERT_TRUE(p.attrText);
        EXPECT_EQ(p.attrText->string, result.renderedText.string.substr(p.range.location, p.range.length));
    }
    EXPECT_TRUE(result.foldedSections.empty());
    EXPECT_EQ(result.documentTitle, "Plans");
    EXPECT_EQ(result.noteID, loaderNoteID());
    EXPECT_EQ(result.linkedParagraphIndex, 0u);
    EXPECT_FALSE(result.linkedParagraphID);
    EXPECT_FALSE(result.cursorLocation);
}

TEST_F(NoteLoaderRows, EmptyBodyYieldsNothing) {
    auto input = loaderInput("");
    input.foldedParagraphNumbers = {0, 1};
    input.restoreLastPosition = true;
    input.lastCursorLocation = 5;
    const auto result = loadNote(input);
    EXPECT_TRUE(result.paragraphs.empty());
    EXPECT_TRUE(result.foldedSections.empty());
    EXPECT_TRUE(result.renderedText.string.empty());
    EXPECT_EQ(result.linkedParagraphIndex, 0u);
    EXPECT_FALSE(result.cursorLocation);
}

namespace {
// Shows list rows with a bullet in place of "- " and styles headings: lengths change, so the
// loader must lay the ranges over the rendered text. Its runs deliberately overreach the piece.
class BulletRenderer final : public QBParagraphRenderer {
public:
    QBAttributedText render(std::u16string_view text, const ParagraphType& type, int tabLevel) const override {
        QBAttributedText out{std::u16string(text), {}};
        if (type.is(ParagraphType::Kind::unordered)) {
            const auto indent = static_cast<std::size_t>(tabLevel);
            out.string = std::u16string(text.substr(0, indent)) + u"•" + std::u16string(text.substr(indent + 2));
            out.runs.push_back({{0, 1000}, {{"bullet", "yes"}}});
        } else if (type.isHeading()) {
            out.runs.push_back({{0, 2}, {{"heading", std::to_string(type.headingLevel())}}});
        }
        return out;
    }
};
}  // namespace

TEST_F(NoteLoaderRows, RangesFollowARendererThatChangesLengths) {
    const std::string body = "# Title\n- one\n\t- two\nplain\n";
    const auto result = loadNote(loaderInput(body), nullptr, std::make_shared<BulletRenderer>());
    EXPECT_EQ(result.renderedText.string, u"# Title\n•one\n\t•two\nplain\n");
    ASSERT_EQ(result.paragraphs.size(), 4u);
    std::size_t expected = 0;
    for (const auto& p : result.paragraphs) {
        EXPECT_EQ(p.range.location, expected);  // contiguous over the rendered text
        EXPECT_EQ(p.attrText->string, result.renderedText.string.substr(p.range.location, p.range.length));
        EXPECT_EQ(p.text, p.attrText->string);
        expected = p.range.end();
    }
    EXPECT_EQ(expected, result.renderedText.string.size());
    EXPECT_TRUE(result.paragraphs[1].type.is(ParagraphType::Kind::unordered));  // classified from the body
    const std::vector<QBAttributeRun> runs = {
        {{0, 2}, {{"heading", "1"}}},
        {{8, 5}, {{"bullet", "yes"}}},   // clipped to its own row
        {{13, 6}, {{"bullet", "yes"}}},
    };
    EXPECT_EQ(result.renderedText.runs, runs);
}

namespace {
QBTaskRecord taskRecord(std::int64_t row, const QBUUID& note = loaderNoteID()) {
    QBTaskRecord r;
    r.uniqueIdentifier = QBUUID::random();
    r.paragraphNumber = row;
    r.noteUpdateIdentifier = note;
    r.text = "stored text";
    r.isComplete = true;
    r.percentComplete = 100;
    r.dateCreated = loaderUTC("2024-01-02T03:04:05Z");
    r.dateCompleted = loaderUTC("2024-02-01T00:00:00Z");
    r.dateDue = loaderUTC("2024-03-01T16:00:00Z");
    r.startDate = loaderUTC("2024-01-15T00:00:00Z");
    r.priority = 2;
    r.comments = "ask Anna";
    r.reminderSet = true;
    return r;
}
}  // namespace

TEST_F(NoteLoaderRows, TaskRecordsDressOnlyTheirOwnTaskRows) {
    const std::string body = "# Tasks\n- [ ] one\n- [x] two\nplain\n";
    struct Case {
        const char* name;
        QBTaskRecord record;
        std::optional<std::size_t> dressedRow;
    };
    const Case cases[] = {
        {"own task row", taskRecord(1), 1},
        {"done task row", taskRecord(2), 2},
        {"another note", taskRecord(1, QBUUID::random()), std::nullopt},
        {"past the last row", taskRecord(4), std::nullopt},
        {"negative row", taskRecord(-1), std::nullopt},
        {"far past the end", taskRecord(INT64_MAX), std::nullopt},
        {"stale: not a task row", taskRecord(3), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto input = loaderInput(body);
        input.tasks = {c.record};
        const auto result = loadNote(input);
        ASSERT_EQ(result.paragraphs.size(), 4u);
        for (std::size_t i = 0; i < result.paragraphs.size(); ++i) {
            if (c.dressedRow == i) {
                ASSERT_TRUE(result.paragraphs[i].taskDetail);
                EXPECT_EQ(*result.paragraphs[i].taskDetail, c.record.taskDetail());
            } else {
                EXPECT_FALSE(result.paragraphs[i].taskDetail) << "row " << i;
            }
        }
    }
}

TEST(NoteLoaderTaskRecord, DetailOfARecord) {
    auto record = taskRecord(1);
    const QBTaskDetail detail = record.taskDetail();
    EXPECT_EQ(detail.dateCreated, record.dateCreated);
    EXPECT_EQ(detail.text, "stored text");
    EXPECT_EQ(detail.dateCompleted, record.dateCompleted);
    EXPECT_EQ(detail.dateDue, record.dateDue);
    EXPECT_EQ(detail.startDate, record.startDate);
    EXPECT_EQ(detail.priority, 2);
    EXPECT_TRUE(detail.isComplete);
    EXPECT_EQ(detail.comments, "ask Anna");
    EXPECT_TRUE(detail.reminderSet);
    EXPECT_EQ(detail.percentComplete, 100);
    record.comments.clear();
    record.priority = 9;  // a foreign writer's number stays on the 0..3 scale
    EXPECT_FALSE(record.taskDetail().comments);
    EXPECT_EQ(record.taskDetail().priority, 3);
}

TEST_F(NoteLoaderRows, RowToRevealForATargetLinkOrTask) {
    const std::string body = "# Top\nsee [[Plan]]\n- [ ] call\nend\n";
    QBBackLinkRecord link{QBUUID::random(), std::nullopt, "Plan", 1, "see [[Plan]]"};
    QBBackLinkRecord badLink{QBUUID::random(), std::nullopt, "Gone", 99, "gone"};
    const QBTaskRecord task = taskRecord(2);
    const QBTaskRecord otherNotesTask = taskRecord(3, QBUUID::random());
    struct Case {
        const char* name;
        std::optional<QBUUID> targetLink, targetTask;
        std::optional<std::size_t> row;  // none: the default
    };
    const Case cases[] = {
        {"link", link.uniqueIdentifier, std::nullopt, 1},
        {"task", std::nullopt, task.uniqueIdentifier, 2},
        {"unknown link id", QBUUID::random(), std::nullopt, std::nullopt},
        {"unknown task id", std::nullopt, QBUUID::random(), std::nullopt},
        {"link past the last row", badLink.uniqueIdentifier, std::nullopt, std::nullopt},
        {"another note's task", std::nullopt, otherNotesTask.uniqueIdentifier, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto input = loaderInput(body);
        input.backLinks = {link, badLink};
        input.tasks = {task, otherNotesTask};
        input.targetBacklinkID = c.targetLink;
        input.targetTaskID = c.targetTask;
        const auto result = loadNote(input);
        ASSERT_EQ(result.paragraphs.size(), 4u);
        if (c.row) {
            EXPECT_EQ(result.linkedParagraphIndex, *c.row);
            EXPECT_EQ(result.linkedParagraphID, result.paragraphs[*c.row].id);
        } else {
            EXPECT_EQ(result.linkedParagraphIndex, 0u);
            EXPECT_FALSE(result.linkedParagraphID);
        }
    }
}

TEST_F(NoteLoaderRows, RestoredCaretAndItsRow) {
    const std::string body = "one\ntwo 🚀\nthree";  // the rocket is two UTF-16 units
    struct Case {
        std::int64_t cursor;
        std::size_t location, row;
    };
    const Case cases[] = {{0, 0, 0}, {5, 5, 1}, {10, 10, 1}, {11, 11, 2}, {16, 16, 2}, {99, 16, 2}, {-4, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cursor);
        auto input = loaderInput(body);
        input.restoreLastPosition = true;
        input.lastCursorLocation = c.cursor;
        const auto result = loadNote(input);
        EXPECT_EQ(result.cursorLocation, c.location);
        EXPECT_EQ(result.linkedParagraphIndex, c.row);
    }
    auto input = loaderInput(body);
    input.lastCursorLocation = 10;  // not asked to restore
    EXPECT_FALSE(loadNote(input).cursorLocation);
}

#include "NoteLoaderSupport.hpp"

namespace {

// One row of each foldable kind under a level-1 heading, then a second section with a task.
const std::string kFoldBody =
    "# Plan\n"            // 0
    "- item one\n"        // 1  list row with children
    "\t- child a\n"       // 2
    "\t- child b\n"       // 3
    "- item two\n"        // 4
    "```\n"               // 5  fence
    "code\n"              // 6
    "```\n"               // 7
    "<!-- c\n"            // 8  comment opener
    "hidden\n"            // 9
    "-->\n"               // 10
    "| A | B |\n"         // 11 table header
    "| - | - |\n"         // 12
    "| 1 | 2 |\n"         // 13
    "# Next\n"            // 14
    "plain text\n"        // 15
    "- [ ] target task\n" // 16
    "last";               // 17

std::u16string u(const char* s) { return QBUnicode::toUTF16(s); }

std::vector<std::u16string> sectionTexts(const FoldedSection& s) {
    std::vector<std::u16string> texts;
    for (const auto& p : s.paragraphs) texts.push_back(*p.text);
    return texts;
}

}  // namespace

TEST(NoteLoaderFolds, RestoredLikeTheCoreFoldsADirectBuild) {
    struct Case {
        const char* name;
        std::vector<std::int64_t> folded;
        const char* visible;
        std::size_t sections;
    };
    const Case cases[] = {
        {"every kind, no outer fold", {1, 5, 8, 11},
         "# Plan\n- item one\n- item two\n```\n<!-- c\n| A | B |\n# Next\nplain text\n- [ ] target task\nlast", 4},
        {"nested folds flatten into the heading's", {11, 0, 1, 5, 8},
         "# Plan\n# Next\nplain text\n- [ ] target task\nlast", 1},
        {"rows that cannot fold, and indices out of range", {2, 4, 15, 17, -1, 18, 1000},
         "", 0},
        {"heading that ends the note", {14}, "", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto input = loaderInput(kFoldBody);
        input.foldedParagraphNumbers = c.folded;
        const auto result = loadNote(input);

        DirectBuild direct(kFoldBody);
        direct.core.suppressUndoRegistration = true;
        std::vector<int> valid;
        for (auto i : c.folded) if (i >= 0 && i < 18) valid.push_back(static_cast<int>(i));
        direct.core.restoreFolds(valid);

        EXPECT_EQ(result.renderedText.string, direct.mutator.text());
        if (*c.visible) {
            EXPECT_EQ(result.renderedText.string, u(c.visible));
        }
        ASSERT_EQ(result.paragraphs.size(), direct.core.paragraphs.size());
        for (std::size_t i = 0; i < result.paragraphs.size(); ++i)
            expectSameRow(result.paragraphs[i], direct.core.paragraphs[i], i);
        ASSERT_EQ(result.foldedSections.size(), c.sections);
        ASSERT_EQ(direct.core.foldedSections.size(), c.sections);
        for (std::size_t s = 0; s < c.sections; ++s) {
            const auto& got = result.foldedSections[s];
            const auto& want = direct.core.foldedSections[s];
            EXPECT_EQ(got.characters, want.characters);
            EXPECT_EQ(sectionTexts(got), sectionTexts(want));
            // Each section belongs to a visible folded row.
            const auto owner = std::find_if(result.paragraphs.begin(), result.paragraphs.end(),
                                            [&](const Paragraph& p) { return p.id == got.id; });
            ASSERT_NE(owner, result.paragraphs.end());
            EXPECT_TRUE(owner->childrenAreFolded);
        }
        for (const auto& p : result.paragraphs) {
            ASSERT_TRUE(p.attrText);
            EXPECT_EQ(p.attrText->string, result.renderedText.string.substr(p.range.location, p.range.length));
        }
    }
}

TEST(NoteLoaderFolds, NestedFoldStaysMarkedInsideTheOuterSection) {
    auto input = loaderInput(kFoldBody);
    input.foldedParagraphNumbers = {0, 1};
    const auto result = loadNote(input);
    ASSERT_EQ(result.foldedSections.size(), 1u);
    const auto& rows = result.foldedSections[0].paragraphs;
    ASSERT_EQ(rows.size(), 13u);
    EXPECT_EQ(*rows[0].text, u"- item one\n");
    EXPECT_TRUE(rows[0].childrenAreFolded);
    EXPECT_FALSE(rows[3].childrenAreFolded);  // "- item two": not asked for
}

TEST(NoteLoaderFolds, TheRowToRevealIsNeverLeftFolded) {
    const QBBackLinkRecord childLink{QBUUID::random(), std::nullopt, "X", 2, "\t- child a"};
    QBTaskRecord task;
    task.uniqueIdentifier = QBUUID::random();
    task.noteUpdateIdentifier = loaderNoteID();
    task.paragraphNumber = 16;
    struct Case {
        const char* name;
        std::vector<std::int64_t> folded;
        bool byLink;
        const char* rowText;
        std::size_t sectionsLeft;
    };
    const Case cases[] = {
        {"task under a folded heading; the other fold stays", {0, 14}, false, "- [ ] target task\n", 1},
        {"link inside a fold nested in another", {1, 0}, true, "\t- child a\n", 0},
        {"target row itself folded stays folded", {1}, true, "\t- child a\n", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto input = loaderInput(kFoldBody);
        input.foldedParagraphNumbers = c.folded;
        input.backLinks = {childLink};
        input.tasks = {task};
        if (c.byLink) input.targetBacklinkID = childLink.uniqueIdentifier;
        else input.targetTaskID = task.uniqueIdentifier;
        const auto result = loadNote(input);
        ASSERT_LT(result.linkedParagraphIndex, result.paragraphs.size());
        const Paragraph& shown = result.paragraphs[result.linkedParagraphIndex];
        EXPECT_EQ(shown.text, u(c.rowText));
        EXPECT_EQ(result.linkedParagraphID, shown.id);
        EXPECT_EQ(result.foldedSections.size(), c.sectionsLeft);
    }
}

TEST(NoteLoaderFolds, CaretComesBackInVisibleText) {
    const std::u16string body = u(kFoldBody.c_str());
    struct Case {
        const char* name;
        std::size_t fullOffset;
        const char* expectedBefore;  // the visible text before the caret ends with this
        std::size_t row;             // the visible row revealed
    };
    const Case cases[] = {
        {"inside folded text: end of the hiding line", body.find(u"child b") + 2, "# Plan\n- item one", 1},
        {"after the fold: shifted back", body.find(u"- item two") + 2, "- item one\n- ", 2},
        {"before the fold: unchanged", 3, "# P", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto input = loaderInput(kFoldBody);
        input.foldedParagraphNumbers = {1};
        input.restoreLastPosition = true;
        input.lastCursorLocation = static_cast<std::int64_t>(c.fullOffset);
        const auto result = loadNote(input);
        ASSERT_TRUE(result.cursorLocation);
        const std::u16string before = result.renderedText.string.substr(0, *result.cursorLocation);
        const std::u16string expected = u(c.expectedBefore);
        ASSERT_GE(before.size(), expected.size());
        EXPECT_EQ(before.substr(before.size() - expected.size()), expected);
        EXPECT_EQ(result.linkedParagraphIndex, c.row);
    }
}

namespace {
// Upper-cases nothing but doubles every "-" of list rows: folded rows must be rendered too.
class DashRenderer final : public QBParagraphRenderer {
public:
    QBAttributedText render(std::u16string_view text, const ParagraphType& type, int) const override {
        QBAttributedText out;
        for (char16_t ch : text) {
            out.string += ch;
            if (ch == u'-' && type.isList()) out.string += u'-';
        }
        out.runs.push_back({{0, out.string.size()}, {{"list", type.isList() ? "yes" : "no"}}});
        return out;
    }
};
}  // namespace

TEST(NoteLoaderFolds, FoldedRowsAreRenderedAndMeasuredToo) {
    auto input = loaderInput("- a\n\t- b\n\t- c\nend\n");
    input.foldedParagraphNumbers = {0};
    const auto result = loadNote(input, nullptr, std::make_shared<DashRenderer>());
    EXPECT_EQ(result.renderedText.string, u"-- a\nend\n");
    ASSERT_EQ(result.paragraphs.size(), 2u);
    EXPECT_EQ(result.paragraphs[1].range, (QBTextRange{5, 4}));
    ASSERT_EQ(result.foldedSections.size(), 1u);
    const auto& section = result.foldedSections[0];
    EXPECT_EQ(sectionTexts(section), (std::vector<std::u16string>{u"\t-- b\n", u"\t-- c\n"}));
    EXPECT_EQ(section.characters, 12u);
    EXPECT_EQ(section.paragraphs[1].range.length, 6u);
    EXPECT_EQ(section.paragraphs[0].attrText->runs.at(0).attributes.at("list"), "yes");
}

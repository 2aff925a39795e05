// The content filters of binding, one note's markdown at a time: tags, task lines and markers,
// comments, metadata lines, front matter and diagram fences, each kept out of fenced code.
#include "QBCore/platform/QBLog.hpp"
#include "QBCore/publish/QBBindFilter.hpp"

#include <gmock/gmock.h>

namespace {

namespace F = QBBindFilter;
using Cases = std::vector<std::pair<std::string, std::string>>;

TEST(BindFilter, TagsGoWhereTheExtractorReadsTags) {
    const Cases cases{
        {"Call #alice/inbox now", "Call now"},
        {"C# and F# stay", "C# and F# stay"},
        {"see page.html#anchor and issue#12", "see page.html#anchor and issue#12"},
        {"#draft at the start", " at the start"},
        {"ends with #todo", "ends with"},
        {"a #under_score-and/dash word", "a word"},
        {"Unicode #café tag", "Unicode tag"},
        {"# Heading #draft", "# Heading"},
        {"## Heading", "## Heading"},
        {"#1 is a number", "#1 is a number"},
        {"code `#not-a-tag` here #tag", "code `#not-a-tag` here"},
        {"```\n#include <x>\n```\n#real", "```\n#include <x>\n```\n"},
        {"line one #a\nline two\n", "line one\nline two\n"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(F::stripTags(in), out) << in;
}

TEST(BindFilter, TaskMarkersGoOnTaskLinesOnly) {
    const Cases metadata{
        {"- [ ] Send proofs due:2024-05-01 priority:high", "- [ ] Send proofs"},
        {"- [x] Filed done:2024-05-02 id:abc123 and more", "- [x] Filed and more"},
        {"\t- [/] nested due:2024-05-03\n", "\t- [/] nested\n"},
        {"Plain text due:tomorrow stays", "Plain text due:tomorrow stays"},
        {"- [ ] undue:word stays", "- [ ] undue:word stays"},
        {"```\n- [ ] in code due:2024-01-01\n```", "```\n- [ ] in code due:2024-01-01\n```"},
        {"- [ ] a\n- [ ] b due:1\nlast", "- [ ] a\n- [ ] b\nlast"},
    };
    for (const auto& [in, out] : metadata) EXPECT_EQ(F::stripTasks(in, QBBindStripTasks::metadata), out) << in;
    EXPECT_EQ(F::stripTasks("Intro\n- [ ] gone due:1\n- [x] gone too\n- a list row\nend\n", QBBindStripTasks::lines),
              "Intro\n- a list row\nend\n");
    EXPECT_EQ(F::stripTasks("- [ ] kept due:1\n", QBBindStripTasks::keep), "- [ ] kept due:1\n");
}

TEST(BindFilter, CommentsGoOutsideCode) {
    const Cases cases{
        {"before <!-- hidden --> after", "before  after"},
        {"a\n<!-- one\ntwo -->\nb", "a\nb"},
        {"a <!-- x --> b <!-- y --> c", "a  b  c"},
        {"```html\n<!-- sample -->\n```", "```html\n<!-- sample -->\n```"},
        {"open <!-- never closed\nmore\n", "open \n"},
        {"no comment here", "no comment here"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(F::stripComments(in), out) << in;
}

TEST(BindFilter, MetadataLinesAndFrontMatter) {
    EXPECT_EQ(F::stripMetadataLines("Status:: draft\nNote: a real sentence\nreviewed-by:: Ann\ntext:: \n"), "Note: a real sentence\n");
    EXPECT_EQ(F::stripMetadataLines("```\nkey:: value\n```\n"), "```\nkey:: value\n```\n");

    const std::string note = "---\nid: 6F1D5E0B-0C53-4F7A-9C0E-7B7A3C1B9D21\ncreated: 2024-05-01T10:00:00Z\nmanuscript-role: chapter\n---\nThe text.\n";
    EXPECT_EQ(F::stripFrontMatter(note), "The text.\n");
    EXPECT_EQ(F::fenceFrontMatter(note).substr(0, 8), "```yaml\n");
    EXPECT_THAT(F::fenceFrontMatter(note), testing::EndsWith("manuscript-role: chapter\n---\n```\n\nThe text.\n"));
    // A block the strict reader refuses is still front matter to the salvage reader.
    EXPECT_EQ(F::stripFrontMatter("---\nmanuscript-role: part\n---\nBody\n"), "Body\n");
    // A thematic break without a closing line is text.
    EXPECT_EQ(F::stripFrontMatter("---\nno closing line\n"), "---\nno closing line\n");
    EXPECT_EQ(F::stripFrontMatter("Just text\n"), "Just text\n");
}

std::vector<std::string> gLogLines;
void collect(QBLogLevel, const std::string&, const std::string& line) { gLogLines.push_back(line); }

TEST(BindFilter, DiagramFences) {
    const std::string text = "Before\n```mermaid\ngraph TD\nA-->B\n```\nAfter\n```mermaidx\nnot closed";
    EXPECT_EQ(F::replaceDiagrams(text, false), "Before\n*(diagram — view on Mac)*\nAfter\n```mermaidx\nnot closed");
    gLogLines.clear();
    QBLog::setSink(collect);
    EXPECT_EQ(F::replaceDiagrams(text, true),
              "Before\n<figure class=\"bind-mermaid-caption\"><em>(diagram — view source)</em></figure>\nAfter\n```mermaidx\nnot closed");
    QBLog::setSink(nullptr);
    ASSERT_EQ(gLogLines.size(), 1u);
    EXPECT_THAT(gLogLines[0], testing::HasSubstr("no web engine"));
    EXPECT_EQ(F::replaceDiagrams("```python\nx\n```", false), "```python\nx\n```");
}

TEST(BindFilter, ApplyRunsTheStepsTheSpecTurnsOn) {
    const std::string note = "---\nid: 6F1D5E0B-0C53-4F7A-9C0E-7B7A3C1B9D21\ncreated: 2024-05-01T10:00:00Z\n---\n"
                             "Text #tag <!-- note to self -->\nstatus:: draft\n- [ ] fix due:2024-01-01\n";
    QBBindFilters all;
    EXPECT_EQ(F::apply(note, all), "Text \n- [ ] fix\n");
    QBBindFilters none;
    none.stripComments = none.stripTags = none.stripFrontmatter = none.stripMetadataBlocks = false;
    none.stripTasks = QBBindStripTasks::keep;
    const std::string kept = F::apply(note, none);
    EXPECT_THAT(kept, testing::StartsWith("```yaml\n---\n"));
    EXPECT_THAT(kept, testing::EndsWith("Text #tag <!-- note to self -->\nstatus:: draft\n- [ ] fix due:2024-01-01\n"));
}

}  // namespace

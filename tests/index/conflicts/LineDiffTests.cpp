#include "QBCore/index/conflicts/QBLineDiff.hpp"
#include "QBCore/index/conflicts/QBMyersDiff.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace QBLineDiff;

namespace {

// One line of a diff as "<kind> <mine#|-> <theirs#|-> <text>", e.g. "r 2 - b"; compact enough
// that a whole expected diff fits in one table row.
std::string describe(const DiffLine& line) {
    const char kind = line.type == ChangeType::equal ? '=' : line.type == ChangeType::insert ? 'i'
                    : line.type == ChangeType::delete_ ? 'd' : 'r';
    auto number = [](const std::optional<int>& n) { return n ? std::to_string(*n) : std::string("-"); };
    return std::string(1, kind) + " " + number(line.myLineNumber) + " " + number(line.theirLineNumber) + " " + line.text;
}

std::vector<std::string> describe(const DiffResult& result) {
    std::vector<std::string> out;
    for (const auto& line : result.lines) out.push_back(describe(line));
    return out;
}

struct DiffCase {
    const char* name;
    std::string mine, theirs;
    std::vector<std::string> lines;
    DiffSummary summary;
};

}  // namespace

TEST(LineDiff, SplitsLinesAtNewlinesDroppingTheLastEmptyPieceAndCarriageReturns) {
    using V = std::vector<std::string_view>;
    EXPECT_EQ(splitLines(""), V{""});
    EXPECT_EQ(splitLines("a"), V{"a"});
    EXPECT_EQ(splitLines("a\n"), V{"a"});
    EXPECT_EQ(splitLines("a\n\n"), (V{"a", ""}));
    EXPECT_EQ(splitLines("\n"), V{""});
    EXPECT_EQ(splitLines("a\r\nb\r\n"), (V{"a", "b"}));
    EXPECT_EQ(splitLines("a\rb\n\r"), (V{"a\rb", "\r"}));  // only a CR before LF belongs to the break
}

TEST(LineDiff, TableOfSmallCases) {
    const std::vector<DiffCase> cases = {
        {"both empty", "", "", {}, {0, 0, 0, true}},
        {"identical", "a\nb\n", "a\nb\n", {"= 1 1 a", "= 2 2 b"}, {0, 0, 0, true}},
        {"empty mine is one empty line", "", "a\n", {"r 1 - ", "r - 1 a"}, {0, 0, 1, false}},
        {"empty theirs", "a\nb\n", "", {"r 1 - a", "r - 1 ", "d 2 - b"}, {0, 1, 1, false}},
        {"one line replaced", "a\nb\nc\n", "a\nB\nc\n", {"= 1 1 a", "r 2 - b", "r - 2 B", "= 3 3 c"}, {0, 0, 1, false}},
        {"three deletes then an insert pair once", "a\nb\nc\nd\n", "x\nd\n",
         {"r 1 - a", "r - 1 x", "d 2 - b", "d 3 - c", "= 4 2 d"}, {0, 2, 1, false}},
        {"one delete then three inserts", "a\nz\n", "x\ny\nw\nz\n",
         {"r 1 - a", "r - 1 x", "i - 2 y", "i - 3 w", "= 2 4 z"}, {2, 0, 1, false}},
        {"all replaced", "a\nb\n", "x\ny\n", {"r 1 - a", "r - 1 x", "r 2 - b", "r - 2 y"}, {0, 0, 2, false}},
        {"line moved to the end", "a\nb\nc\n", "b\nc\na\n", {"d 1 - a", "= 2 1 b", "= 3 2 c", "i - 3 a"}, {1, 1, 0, false}},
        {"insert in the middle", "a\nc\n", "a\nb\nc\n", {"= 1 1 a", "i - 2 b", "= 2 3 c"}, {1, 0, 0, false}},
        {"trailing newline on one side only", "a\nb", "a\nb\n", {"= 1 1 a", "= 2 2 b"}, {0, 0, 0, true}},
        {"extra blank line at the end", "a\n\n", "a\n", {"= 1 1 a", "d 2 - "}, {0, 1, 0, false}},
        {"CRLF against LF", "a\r\nb\r\nc", "a\nb\nc\n", {"= 1 1 a", "= 2 2 b", "= 3 3 c"}, {0, 0, 0, true}},
        {"CRLF with a real change", "a\r\nb\r\n", "a\nB\n", {"= 1 1 a", "r 2 - b", "r - 2 B"}, {0, 0, 1, false}},
        {"repeated lines", "x\nx\nx\n", "x\nx\n", {"= 1 1 x", "= 2 2 x", "d 3 - x"}, {0, 1, 0, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DiffResult result = diffLines(c.mine, c.theirs);
        EXPECT_EQ(describe(result), c.lines);
        EXPECT_EQ(result.summary, c.summary);
        for (const auto& line : result.lines)
            EXPECT_EQ(line.wordChanges.has_value(), line.type == ChangeType::replace) << describe(line);
    }
}

TEST(LineDiff, WordChangesMarkOnlyTheChangedTokens) {
    auto changes = [](std::initializer_list<std::pair<std::size_t, std::size_t>> ranges, ChangeType type) {
        std::vector<WordChange> out;
        for (auto [location, length] : ranges) out.push_back({{location, length}, type});
        return out;
    };
    const auto D = ChangeType::delete_;
    const auto I = ChangeType::insert;
    struct Case {
        const char* name;
        std::string mine, theirs;
        std::vector<WordChange> mineChanges, theirChanges;
    };
    const std::vector<Case> cases = {
        {"one word swapped", "the quick fox", "the slow fox", changes({{4, 5}}, D), changes({{4, 4}}, I)},
        {"hyphen and underscore join a word", "a well-known_word", "a well-known_term", changes({{2, 15}}, D), changes({{2, 15}}, I)},
        {"punctuation is a token of its own", "a,b", "a;b", changes({{1, 1}}, D), changes({{1, 1}}, I)},
        {"neighbouring tokens are not joined", "x a b", "x", changes({{1, 1}, {2, 1}, {3, 1}, {4, 1}}, D), {}},
        {"ranges count UTF-16 units", "café 😀 x", "café 😀 y", changes({{8, 1}}, D), changes({{8, 1}}, I)},
        {"an emoji with its modifier is one character", "👍 ok", "👍🏽 ok", changes({{0, 2}}, D), changes({{0, 4}}, I)},
        {"letters of any script are word characters", "Größe 12", "Größe 13", changes({{6, 2}}, D), changes({{6, 2}}, I)},
        {"empty mine line", "", "new words", {}, changes({{0, 3}, {3, 1}, {4, 5}}, I)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const WordDiff words = wordDiff(c.mine, c.theirs);
        EXPECT_EQ(words.mine, c.mineChanges);
        EXPECT_EQ(words.theirs, c.theirChanges);
    }
    // The same detail reaches the replace pair of a line diff.
    const DiffResult result = diffLines("the quick fox\n", "the slow fox\n");
    ASSERT_EQ(result.lines.size(), 2u);
    EXPECT_EQ(result.lines[0].wordChanges, changes({{4, 5}}, D));
    EXPECT_EQ(result.lines[1].wordChanges, changes({{4, 4}}, I));
}

TEST(LineDiff, VeryLongLinesAreMarkedWholeInsteadOfTokenByToken) {
    // Too many bytes: one change over the whole of each line.
    std::string longMine(kMaxWordDiffBytes + 10, 'a');
    std::string longTheirs = longMine + "b";
    WordDiff words = wordDiff(longMine, longTheirs);
    EXPECT_EQ(words.mine, (std::vector<WordChange>{{{0, longMine.size()}, ChangeType::delete_}}));
    EXPECT_EQ(words.theirs, (std::vector<WordChange>{{{0, longTheirs.size()}, ChangeType::insert}}));

    // Short in bytes but too many tokens.
    std::string manyTokens;
    for (std::size_t k = 0; k < kMaxWordDiffTokens; ++k) manyTokens += "x ";
    words = wordDiff(manyTokens, "x");
    EXPECT_EQ(words.mine, (std::vector<WordChange>{{{0, manyTokens.size()}, ChangeType::delete_}}));
    EXPECT_EQ(words.theirs, (std::vector<WordChange>{{{0, 1}, ChangeType::insert}}));

    // Right at the byte bound the tokens are still compared.
    const std::string filler(kMaxWordDiffBytes - 2, 'a');
    words = wordDiff("x " + filler, "y " + filler);
    EXPECT_EQ(words.mine, (std::vector<WordChange>{{{0, 1}, ChangeType::delete_}}));
    EXPECT_EQ(words.theirs, (std::vector<WordChange>{{{0, 1}, ChangeType::insert}}));
}

TEST(LineDiff, MergeKeepsTheUnionAndNumbersTheConflicts) {
    // Lines added on either side only: one resolved chunk, nothing to decide.
    MergeResult result = merge("a\nb\nd\n", "a\nc\nd\ne\n");
    // b and c face each other: that is a conflict; e is only theirs and stays.
    ASSERT_EQ(result.chunks.size(), 3u);
    EXPECT_EQ(result.chunks[0], MergeChunk::resolved("a"));
    EXPECT_EQ(result.chunks[1], MergeChunk::conflict(0, "b", "c"));
    EXPECT_EQ(result.chunks[2], MergeChunk::resolved("d\ne"));

    result = merge("a\nc\n", "a\nb\nc\nd\n");
    EXPECT_EQ(result.chunks, std::vector<MergeChunk>{MergeChunk::resolved("a\nb\nc\nd")});
    EXPECT_TRUE(hasNoConflicts(result));

    result = merge("x\nkeep\ny\n", "X\nkeep\nY\n");
    EXPECT_EQ(result.chunks, (std::vector<MergeChunk>{MergeChunk::conflict(0, "x", "X"), MergeChunk::resolved("keep"),
                                                       MergeChunk::conflict(1, "y", "Y")}));
    EXPECT_EQ(conflictCount(result), 2);
    EXPECT_FALSE(hasNoConflicts(result));

    EXPECT_TRUE(merge("", "").chunks.empty());
    EXPECT_EQ(applyResolutions(merge("", ""), {}), "");
}

TEST(LineDiff, ApplyResolutionsTakesTheChosenSideAtEachConflict) {
    const MergeResult result = merge("x\nkeep\ny\n", "X\nkeep\nY\n");
    struct Case {
        std::map<int, std::string> resolutions;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{}, "x\nkeep\ny"},
        {{{0, "theirs"}}, "X\nkeep\ny"},
        {{{0, "both"}, {1, "theirs"}}, "x\nX\nkeep\nY"},
        {{{0, "mine"}, {1, "both"}}, "x\nkeep\ny\nY"},
        {{{0, "nonsense"}, {7, "theirs"}}, "x\nkeep\ny"},
    };
    for (const auto& c : cases) EXPECT_EQ(applyResolutions(result, c.resolutions), c.expected);

    // A blank last line survives: joined text ending in "\n" would read back one line short.
    const std::string merged = applyResolutions(merge("x\nb\n\n", "x\nc\n"), {});
    EXPECT_EQ(merged, "x\nb\n\n");
    EXPECT_TRUE(diffLines("x\nb\n\n", merged).summary.identical);
}

TEST(LineDiff, ShortestEditScriptMatchesTheLongestCommonSubsequence) {
    // Against a textbook quadratic LCS on small random integer sequences over small alphabets,
    // where many shortest scripts compete and off-by-one errors in the bisection would show.
    std::mt19937 random(20240611);
    for (int round = 0; round < 3000; ++round) {
        const int alphabet = 1 + static_cast<int>(random() % 6);
        std::vector<std::uint32_t> a(random() % 25), b(random() % 25);
        for (auto& x : a) x = random() % alphabet;
        for (auto& x : b) x = random() % alphabet;
        std::vector<std::vector<int>> lcs(a.size() + 1, std::vector<int>(b.size() + 1, 0));
        for (std::size_t i = a.size(); i-- > 0;)
            for (std::size_t j = b.size(); j-- > 0;)
                lcs[i][j] = a[i] == b[j] ? lcs[i + 1][j + 1] + 1 : std::max(lcs[i + 1][j], lcs[i][j + 1]);

        const QBEditScript script = QBMyersDiff::compare(a, b);
        std::vector<std::uint32_t> keptA, keptB;
        for (std::size_t i = 0; i < a.size(); ++i) if (!script.removed[i]) keptA.push_back(a[i]);
        for (std::size_t j = 0; j < b.size(); ++j) if (!script.inserted[j]) keptB.push_back(b[j]);
        ASSERT_EQ(keptA, keptB) << "round " << round;  // what is kept is a common subsequence
        ASSERT_EQ(static_cast<int>(keptA.size()), lcs[0][0]) << "round " << round;  // and a longest one
    }
}

TEST(LineDiff, LargeTextsWithScatteredRewritesPairEveryRewrittenLine) {
    std::string mine, theirs;
    int rewritten = 0;
    for (int k = 0; k < 20000; ++k) {
        const std::string line = "line " + std::to_string(k % 500) + " of the note";  // many repeats
        mine += line + "\n";
        if (k % 20 == 7) theirs += "rewritten " + std::to_string(k) + "\n", ++rewritten;
        else theirs += line + "\n";
    }
    const DiffResult result = diffLines(mine, theirs);
    EXPECT_EQ(result.summary, (DiffSummary{0, 0, rewritten, false}));
    EXPECT_EQ(result.lines.size(), 20000u + rewritten);
}

// The file map: rows counted as the note reader counts them, front matter index lines found,
// every byte given back by joined(), and row insertions and removals moving the indices below.
#include "QBCore/notefile/QBFrontMatter.hpp"
#include "QBCore/tasks/FileMap.hpp"

#include <gtest/gtest.h>

namespace {

// Ids as the application writes them (upper case), so rewritten lines read as they were.
const std::string kID = "0F8FAD5B-D9CB-469F-A165-70867728950E";
const std::string kTask = "6BA7B810-9DAD-11D1-80B4-00C04FD430C8";

struct MapCase {
    const char* name;
    std::string text;
    int bodyStart;
    std::optional<int> tasksLine, foldedLine;
    std::vector<int> folds;
    std::size_t entries;
};

TEST(FileMap, FindsTheBodyAndTheIndexLinesAndGivesEveryByteBack) {
    const std::vector<MapCase> cases = {
        {"plain front matter", "---\nid: " + kID + "\nqb-folded: 1,3\nqb-tasks: 0:" + kTask + ":abcd1234\n---\n- [ ] a\n", 5, 3, 2, {1, 3}, 1},
        {"crlf", "---\r\nid: " + kID + "\r\nqb-tasks: 0:" + kTask + "\r\n---\r\n- [ ] a\r\n", 4, 2, {}, {}, 1},
        {"byte-order mark", "\xEF\xBB\xBF---\nid: " + kID + "\n---\nbody", 3, {}, {}, {}, 0},
        {"blank lines after the block are not rows", "---\nid: " + kID + "\n---\n\n\n- [ ] a\n", 5, {}, {}, {}, 0},
        {"unprefixed keys as the reader takes them", "---\nid: " + kID + "\nfolded: 2\ntasks: 4:" + kTask + "\n---\nx", 5, 3, 2, {2}, 1},
        {"indented block", "---\n  id: " + kID + "\n  qb-folded: 7\n---\nx", 4, {}, 2, {7}, 0},
        {"no front matter", "- [ ] a\n- [x] b", 0, {}, {}, {}, 0},
        {"never closed", "---\nid: " + kID + "\n- [ ] a\n", 0, {}, {}, {}, 0},
        {"lone CR and line separator break lines too", "---\rid: " + kID + "\xE2\x80\xA8---\r- [ ] a", 3, {}, {}, {}, 0},
        {"tag ranks are not keys", "---\nid: " + kID + "\nqb-tag-rank:\n  tasks: 1\n---\nx", 5, {}, {}, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FileMap map = FileMap::build(c.text);
        EXPECT_EQ(map.bodyStart, c.bodyStart);
        EXPECT_EQ(map.qbTasksLine, c.tasksLine);
        EXPECT_EQ(map.qbFoldedLine, c.foldedLine);
        EXPECT_EQ(map.foldedIndices, c.folds);
        EXPECT_EQ(map.entries.size(), c.entries);
        EXPECT_EQ(map.joined(), c.text);
        map.frontMatterDirty = true;  // rewriting unchanged values gives the same bytes (up to spacing)
        EXPECT_EQ(FileMap::build(map.joined()).entries, map.entries);
    }
}

TEST(FileMap, BodyRowsAreTheReadersRows) {
    // The rows the index and the front matter count are those of the body the reader returns.
    const std::string text = "---\r\nid: " + kID + "\r\ncreated: 2024-01-02T03:04:05Z\r\n---\r\n\r\n\r\n# Head\r\n\t- [ ] one\r\n  > note\rtwo\xC2\x85three";
    const FileMap map = FileMap::build(text);
    const std::string body = QBFrontMatter::parse(text).body;
    std::vector<std::string> rows;
    for (std::size_t pos = 0;;) {
        const std::size_t nl = body.find('\n', pos);
        rows.push_back(body.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos));
        if (nl == std::string::npos) break;
        pos = nl + 1;
    }
    ASSERT_EQ(map.bodyRowCount(), static_cast<int>(rows.size()));
    EXPECT_EQ(map.lines[*map.lineOfRow(0)], "# Head");
    EXPECT_EQ(map.lines[*map.lineOfRow(3)], "two");
    EXPECT_EQ(map.lines[*map.lineOfRow(4)], "three");
    EXPECT_EQ(map.noteID, QBUUID::parse(kID));
}

TEST(FileMap, InsertingAndRemovingRowsMovesTheIndicesBelow) {
    const std::string text = "---\nid: " + kID + "\nqb-folded: 0,2,5\nqb-tasks: 1:" + kTask + ":aa,3:" + kID + "\n---\nr0\nr1\nr2\nr3\n";
    FileMap map = FileMap::build(text);
    map.insertRow(2, "new", "\n");
    EXPECT_TRUE(map.frontMatterDirty);
    EXPECT_EQ(map.foldedIndices, (std::vector<int>{0, 3, 6}));
    EXPECT_EQ(map.entries[0].paragraphIndex, 1);
    EXPECT_EQ(map.entries[1].paragraphIndex, 4);
    EXPECT_EQ(map.joined(), "---\nid: " + kID + "\nqb-folded: 0,3,6\nqb-tasks: 1:" + kTask + ":aa,4:" + kID + "\n---\nr0\nr1\nnew\nr2\nr3\n");

    map.removeRow(2);
    EXPECT_EQ(map.joined(), text);

    // A removed row takes its own fold and entry with it.
    map.removeRow(3);
    EXPECT_EQ(map.foldedIndices, (std::vector<int>{0, 2, 4}));
    ASSERT_EQ(map.entries.size(), 1u);
    EXPECT_EQ(map.entries[0].paragraphIndex, 1);

    // Rows above the change leave the front matter alone.
    FileMap untouched = FileMap::build("---\nid: " + kID + "\nqb-folded: 0\n---\nr0\nr1");
    untouched.insertRow(1, "x", "\n");
    EXPECT_FALSE(untouched.frontMatterDirty);
}

TEST(FileMap, TheLastLineGivesUpNoBreakItNeverHad) {
    FileMap map = FileMap::build("a\r\nb\r\nc");
    map.removeRow(2);
    EXPECT_EQ(map.joined(), "a\r\nb");
}

}  // namespace

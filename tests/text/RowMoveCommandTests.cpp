// quillbook move: moves and refusals on a note file, the front matter kept and the folds carried.
#include "support/QBTestSupport.hpp"

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {
constexpr auto& run = QBRunQuillbook;

const std::string kHead = "---\nid: 5E1B2C9A-7D0E-4E1F-9A3B-2C4D5E6F7A8B\ncreated: 2024-05-01T09:30:00Z\n";

std::string body(const std::string& file) {
    const auto end = file.find("\n---\n");
    return end == std::string::npos ? file : file.substr(end + 5);
}
}  // namespace

TEST(RowMoveCommand, MovesRowsAndKeepsTheNote) {
    QBTempHome home;
    QBTempDir dir;
    dir.write("note.md", kHead + "---\n# Plans\n- groceries\n\t- milk\n- errands\n# Later\n- taxes\n");
    const std::string note = (dir / "note.md").string();

    auto r = run("move " + note + " 2 down");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "Moved “- groceries” down (now row 3).\n");
    EXPECT_EQ(body(dir.read("note.md")), "# Plans\n- errands\n- groceries\n\t- milk\n# Later\n- taxes\n");
    EXPECT_NE(dir.read("note.md").find("id: 5E1B2C9A-7D0E-4E1F-9A3B-2C4D5E6F7A8B"), std::string::npos);

    r = run("move " + note + " 1 --to 5");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(body(dir.read("note.md")), "# Later\n- taxes\n## Plans\n- errands\n- groceries\n\t- milk\n");
}

TEST(RowMoveCommand, RefusalsPrintTheMessageAndChangeNothing) {
    QBTempHome home;
    QBTempDir dir;
    const std::string file = kHead + "---\n- t\n# A\n";
    dir.write("note.md", file);
    const std::string note = (dir / "note.md").string();
    auto r = run("move " + note + " 2 --to 1");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "quillbook: A heading can't go under a line.\n");
    EXPECT_EQ(dir.read("note.md"), file);

    r = run("move " + note + " 1 up");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Nothing moved: “- t” stays where it is.\n");
    EXPECT_EQ(dir.read("note.md"), file);

    r = run("move " + note + " 7 up");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "quillbook: Row 7 is out of range: the note shows 2 rows.\n");
}

TEST(RowMoveCommand, SavedFoldsMoveWithTheirRows) {
    QBTempHome home;
    QBTempDir dir;
    dir.write("note.md", kHead + "qb-folded: 0\n---\n- a\n\t- a1\n- b\n");
    const std::string note = (dir / "note.md").string();
    auto r = run("move " + note + " 1 down");  // row 1 is "- a", folded; "- b" is row 2
    EXPECT_EQ(r.status, 0) << r.out;
    const std::string after = dir.read("note.md");
    EXPECT_EQ(body(after), "- b\n- a\n\t- a1\n");
    EXPECT_NE(after.find("qb-folded: 1\n"), std::string::npos) << after;
}

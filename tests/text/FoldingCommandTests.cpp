// quillbook outline / fold / unfold / cycle on a real note file.
#include "support/QBTestSupport.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace {

constexpr auto& run = QBRunQuillbook;

std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

const std::string kBody = "# Project\n- [ ] spec\n- [/] build\n\t- [ ] folding\n# Later\nlast\n";

TEST(FoldingCommand, FoldSavesFoldsAndLeavesTheBody) {
    QBTempHome home;
    QBTempDir dir;
    dir.write("Plan.md", "---\nid: 6F9619FF-8B86-D011-B42D-00C04FC964FF\ncreated: 2024-05-01T10:00:00Z\nqb-cursor: 0\n---\n" + kBody);
    const std::string file = (dir / "Plan.md").string();

    QBCommandRun outline = run("outline " + file);
    EXPECT_EQ(outline.status, 0);
    EXPECT_NE(outline.out.find("   1  ▾ # Project  [0/3]"), std::string::npos) << outline.out;

    QBCommandRun fold = run("fold " + file + " 3");
    EXPECT_EQ(fold.status, 0) << fold.out;
    EXPECT_NE(fold.out.find("Folded row 3 “- [/] build”"), std::string::npos) << fold.out;
    std::string text = slurp(dir / "Plan.md");
    EXPECT_NE(text.find("qb-folded: 2\n"), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.find("---\n# Project")), "---\n" + kBody);
    EXPECT_NE(run("outline " + file).out.find("▸ - [/] build"), std::string::npos);

    // Folds are read back from the file: the numbering follows the visible rows.
    QBCommandRun again = run("fold " + file + " 1");
    EXPECT_EQ(again.status, 0) << again.out;
    text = slurp(dir / "Plan.md");
    EXPECT_NE(text.find("qb-folded: 0,2\n"), std::string::npos) << text;

    QBCommandRun refused = run("fold " + file + " 1");
    EXPECT_NE(refused.status, 0);
    EXPECT_NE(refused.out.find("Row 1 “# Project” is already folded."), std::string::npos) << refused.out;
    EXPECT_NE(run("unfold " + file + " 2").out.find("is not folded."), std::string::npos);
    EXPECT_NE(run("fold " + file + " 40").out.find("Row 40 is out of range"), std::string::npos);

    EXPECT_EQ(run("unfold " + file + " --all").status, 0);
    text = slurp(dir / "Plan.md");
    EXPECT_EQ(text.find("qb-folded"), std::string::npos) << text;
    EXPECT_NE(run("unfold " + file + " --all").status, 0);  // nothing is folded
}

TEST(FoldingCommand, CycleRewritesTheStatusCharacter) {
    QBTempHome home;
    QBTempDir dir;
    dir.write("Plan.md", "---\nid: 6F9619FF-8B86-D011-B42D-00C04FC964FF\ncreated: 2024-05-01T10:00:00Z\nqb-cursor: 0\n---\n" + kBody);
    const std::string file = (dir / "Plan.md").string();
    QBCommandRun cycle = run("cycle " + file + " 2");
    EXPECT_EQ(cycle.status, 0) << cycle.out;
    EXPECT_NE(slurp(dir / "Plan.md").find("\n- [/] spec\n"), std::string::npos);
    QBCommandRun refused = run("cycle " + file + " 1");
    EXPECT_NE(refused.status, 0);
    EXPECT_NE(refused.out.find("Row 1 “# Project” is not a task."), std::string::npos) << refused.out;

    dir.write("plain.md", kBody);  // no front matter: shown, but not rewritten
    EXPECT_EQ(run("outline " + (dir / "plain.md").string()).status, 0);
    EXPECT_NE(run("fold " + (dir / "plain.md").string() + " 1").status, 0);
    EXPECT_EQ(slurp(dir / "plain.md"), kBody);
}

}  // namespace

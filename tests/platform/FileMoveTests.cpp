#include "QBCore/platform/QBAtomicFile.hpp"
#include "QBCore/platform/QBFileMove.hpp"
#include "support/QBTestSupport.hpp"

#include <sys/stat.h>

#include <fstream>
#include <map>

namespace fs = std::filesystem;
using FreeName = QBFileMove::FreeName;

namespace {


}  // namespace

TEST(QBFileMove, SetsAFileAsideUnderTheFirstFreeNameAndNeverReplaces) {
    struct Case {
        const char* name;
        FreeName rule;
        bool keepOriginal;
        std::vector<std::string> alreadyInTrash;
        std::string expected;  // where "Plan.md" lands, relative to the folder
    } cases[] = {
        {"free name, numbered names", FreeName::numberedName, false, {}, "trash/Plan.md"},
        {"taken twice, numbered names", FreeName::numberedName, false, {"Plan.md", "Plan 2.md"}, "trash/Plan 3.md"},
        {"taken, numbered folders keep the name", FreeName::numberedFolder, false, {"Plan.md"}, "trash/2/Plan.md"},
        {"a numbered folder's name taken as well", FreeName::numberedFolder, false, {"Plan.md", "2/Plan.md"},
         "trash/3/Plan.md"},
        {"linked: the original stays", FreeName::numberedName, true, {"Plan.md"}, "trash/Plan 2.md"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QBTempDir dir;
        dir.write("notes/Plan.md", "mine");
        std::map<std::string, std::string> expected{{c.expected, "mine"}};
        for (const auto& name : c.alreadyInTrash) {
            dir.write("trash/" + name, "earlier " + name);
            expected["trash/" + name] = "earlier " + name;
        }
        if (c.keepOriginal) expected["notes/Plan.md"] = "mine";

        const fs::path at = c.keepOriginal ? QBFileMove::linkIntoFolder(dir / "notes/Plan.md", dir / "trash", c.rule)
                                           : QBFileMove::moveIntoFolder(dir / "notes/Plan.md", dir / "trash", c.rule);
        EXPECT_EQ(at, dir / c.expected);
        EXPECT_EQ(QBFilesUnder(dir.path()), expected);
    }
}

TEST(QBFileMove, AFailedSetAsideNamesTheCulpritAndLeavesTheFile) {
    QBTempDir dir;
    dir.write("Plan.md", "mine");
    dir.write("trash", "a file where the folder should be");
    try {
        QBFileMove::moveIntoFolder(dir / "Plan.md", dir / "trash");
        ADD_FAILURE() << "no error";
    } catch (const QBFileError& e) {
        EXPECT_EQ(e.path, dir / "trash");
        EXPECT_NE(std::string(e.what()).find("could not make the folder “" + (dir / "trash").string() + "”"), std::string::npos)
            << e.what();
    }
    EXPECT_EQ(dir.read("Plan.md"), "mine");

    try {
        QBFileMove::moveIntoFolder(dir / "Gone.md", dir / "bin");
        ADD_FAILURE() << "no error";
    } catch (const QBFileError& e) {
        EXPECT_EQ(e.kind, QBFileError::Kind::notFound);
        EXPECT_EQ(e.path, dir / "Gone.md");
    }
}

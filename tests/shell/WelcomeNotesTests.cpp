#include "QBCore/notefile/QBDocumentFile.hpp"
#include "QBCore/notefile/QBFrontMatter.hpp"
#include "QBCore/platform/QBAtomicFile.hpp"
#include "Quillbook/QBWelcomeNotes.hpp"
#include "support/QBTestSupport.hpp"

using namespace std::chrono;

TEST(WelcomeNotes, SeedsAnEmptyFolderWithStrictNotesAndADailyNote) {
    QBTempDir dir;
    QBScopedClock clock(QBInstant{sys_days{2026y / December / 12}} + hours{10}, "Europe/Berlin");
    EXPECT_EQ(QBWelcomeNotes::seedIfEmpty(dir.path()), 5);
    int notes = 0;
    for (auto& e : std::filesystem::recursive_directory_iterator(dir.path())) {
        if (e.path().extension() != ".md") continue;
        ++notes;
        // Every seeded note reads back strictly, with its task lines identified.
        auto parsed = QBFrontMatter::parse(QBAtomicFile::read(e.path()));
        if (parsed.body.find("- [") != std::string::npos) {
            EXPECT_FALSE(parsed.frontMatter.taskEntries.empty()) << e.path();
        }
    }
    EXPECT_EQ(notes, 5);
    auto daily = QBFrontMatter::parse(dir.read(".daily/20261212.md"));
    ASSERT_TRUE(daily.frontMatter.dailyDate.has_value());
    EXPECT_EQ(QBFrontMatter::formatDailyDate(*daily.frontMatter.dailyDate), "2026-12-12");
    EXPECT_NE(dir.read("Tasks and Dates.md").find("due:2026-12-11"), std::string::npos);
}

TEST(WelcomeNotes, NeverTouchesAFolderThatHasNotes) {
    QBTempDir dir;
    dir.write("Archive/Old.md", "mine");
    EXPECT_EQ(QBWelcomeNotes::seedIfEmpty(dir.path()), 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "Welcome to Quillbook.md"));
    EXPECT_EQ(dir.read("Archive/Old.md"), "mine");
}

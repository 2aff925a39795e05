// Many files changed at once, as a checkout, a restore or a sync tool's first pass leaves them,
// on a generated collection with many links: the index must end equal to a fresh cold build,
// files whose bytes did not change must not be applied again, and link lookups must find the
// notes that a batch renames, adds or removes.
#include "SyncEngineSupport.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>

namespace {

class BulkChangeTest : public SyncEngineFixture {
public:
    std::vector<fs::path> notes;  // the generated regular notes, sorted

    void SetUp() override {
        SyncEngineFixture::SetUp();
        const fs::path generator = fs::path(QB_SHARED_DIR) / "bench/gen_corpus.py";
        if (!fs::exists(generator)) GTEST_SKIP() << "no corpus generator at " << generator;
        const auto run = QBRunShell("python3 '" + generator.string() + "' --notes 2000 --links-scale 4 --force --out '" +
                                    root.string() + "' >/dev/null");
        ASSERT_EQ(run.status, 0) << run.out;
        for (const auto& e : fs::directory_iterator(root))
            if (e.is_regular_file() && e.path().extension() == ".md") notes.push_back(e.path());
        std::sort(notes.begin(), notes.end());
        ASSERT_GT(notes.size(), 1500u);
    }

    void append(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::app | std::ios::binary) << text; }
    void touch(const fs::path& file) {
        // A second later than it was: a date change with the bytes left alone.
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        const struct timespec times[2] = {st.st_atim, {st.st_mtim.tv_sec + 5, st.st_mtim.tv_nsec}};
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    }
    std::size_t count(QBSyncConsumer::Outcome outcome) const {
        return static_cast<std::size_t>(
            std::count_if(applied.begin(), applied.end(), [&](const auto& a) { return a.second == outcome; }));
    }
};

TEST_F(BulkChangeTest, TwentyPercentChangedWhileClosedEndsEqualToAColdBuild) {
    launch(false);
    const auto built = consumer->context().count(QBIndexEntity::note);
    ASSERT_GT(built, 1500);
    applied.clear();

    // A fifth of the notes: half edited (a new line with a link and a tag), half touched only; a
    // few renamed (their titles change, so links elsewhere resolve anew), removed, or added with
    // the title a link already names.
    std::set<std::string> touchedFiles;
    std::size_t edited = 0;
    for (std::size_t i = 0; i < notes.size(); i += 5) {
        if ((i / 5) % 2 == 0) {
            append(notes[i], "\nAdded in bulk, see [[" + notes[(i + 7) % notes.size()].stem().string() + "]] #bulk\n- [ ] bulk task\n");
            ++edited;
        } else {
            touch(notes[i]);
            touchedFiles.insert(notes[i].string());
        }
    }
    // Off the fifths, so a renamed or removed file is not also one counted as touched.
    for (std::size_t i = 1; i < 50; i += 5) fs::rename(notes[i], notes[i].parent_path() / ("Renamed " + notes[i].filename().string()));
    for (std::size_t i = 3; i < 50; i += 5) fs::remove(notes[i]);
    for (int i = 0; i < 20; ++i)
        write("Bulk New " + std::to_string(i) + ".md", "A new note naming [[" + notes[2 + 4 * static_cast<std::size_t>(i)].stem().string() +
                                                        "]] and [[Bulk New " + std::to_string((i + 1) % 20) + "]]\n");

    launch(false);
    // Touched files were read (their dates changed) and had only their dates taken.
    EXPECT_EQ(count(QBSyncConsumer::Outcome::touched), touchedFiles.size());
    for (const auto& [change, outcome] : applied)
        if (touchedFiles.count(change.location.string())) {
            EXPECT_EQ(outcome, QBSyncConsumer::Outcome::touched) << change.location;
        }
    EXPECT_GE(count(QBSyncConsumer::Outcome::updated), edited);
    EXPECT_EQ(snapshot(), freshColdBuild());
}

TEST_F(BulkChangeTest, LiveBurstOfEditsAndRenamesEndsEqualToAColdBuild) {
    launch(true);
    applied.clear();
    for (std::size_t i = 0; i < notes.size(); i += 10) append(notes[i], "\nburst edit with [[Burst Target]]\n");
    for (std::size_t i = 5; i < 200; i += 10) touch(notes[i]);
    write("Burst Target.md", "the note the burst links to\n");
    for (std::size_t i = 1; i < 100; i += 10) fs::rename(notes[i], notes[i].parent_path() / ("Moved " + notes[i].filename().string()));
    ASSERT_TRUE(eventually([&] { return rowAt("Burst Target.md").has_value(); }, std::chrono::seconds(20)));
    settle(std::chrono::milliseconds(1500));
    EXPECT_EQ(snapshot(), freshColdBuild());
    // Every link to the new note resolved to it.
    auto target = rowAt("Burst Target.md");
    ASSERT_TRUE(target);
    EXPECT_EQ(consumer->context().linksToTarget(target->id).size(), (notes.size() + 9) / 10);
}

}  // namespace

// The line diff must be a shortest edit script. git's "--minimal" Myers is the independent
// referee: on random pairs the number of deleted and inserted lines must equal git's.
#include "QBCore/index/conflicts/QBLineDiff.hpp"
#include "support/QBTestSupport.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace QBLineDiff;

namespace {

// Texts over a small vocabulary so lines repeat and many shortest scripts compete; the second
// text is usually an edit of the first (deletes, inserts, rewrites, moves), sometimes unrelated.
std::pair<std::string, std::string> randomPair(std::mt19937& random) {
    static const std::vector<std::string> vocabulary = {"alpha", "beta", "", "- [ ] task", "# Heading", "beta", "\tindented", "gamma"};
    auto randomLine = [&] {
        if (random() % 8 == 0) return "unique " + std::to_string(random() % 100000);
        return vocabulary[random() % vocabulary.size()];
    };
    std::vector<std::string> mine(1 + random() % 40);
    for (auto& line : mine) line = randomLine();
    std::vector<std::string> theirs;
    if (random() % 5 == 0) {
        theirs.resize(1 + random() % 40);
        for (auto& line : theirs) line = randomLine();
    } else {
        theirs = mine;
        const int edits = 1 + static_cast<int>(random() % 8);
        for (int e = 0; e < edits; ++e) {
            const std::size_t at = random() % (theirs.size() + 1);
            switch (random() % 4) {
                case 0: if (at < theirs.size() && theirs.size() > 1) theirs.erase(theirs.begin() + at); break;
                case 1: theirs.insert(theirs.begin() + at, randomLine()); break;
                case 2: if (at < theirs.size()) theirs[at] = randomLine(); break;
                case 3:
                    if (at < theirs.size()) {
                        std::string moved = theirs[at];
                        theirs.erase(theirs.begin() + at);
                        theirs.insert(theirs.begin() + random() % (theirs.size() + 1), moved);
                    }
                    break;
            }
        }
    }
    auto join = [](const std::vector<std::string>& lines) {
        std::string text;
        for (const auto& line : lines) text += line + "\n";
        return text;
    };
    return {join(mine), join(theirs)};
}

std::string run(const std::string& command) {
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
        ::pclose(pipe);
    }
    return output;
}

std::string sideOf(const DiffResult& result, bool mine) {
    std::string text;
    int expected = 1;
    for (const auto& line : result.lines) {
        const auto& number = mine ? line.myLineNumber : line.theirLineNumber;
        if (!number) continue;
        EXPECT_EQ(*number, expected++);
        text += line.text + "\n";
    }
    return text;
}

}  // namespace

TEST(LineDiffMinimality, RandomPairsDeleteAndInsertAsFewLinesAsGitMinimal) {
    if (std::system("command -v git >/dev/null 2>&1") != 0) GTEST_SKIP() << "git is not installed";

    QBTempDir dir;
    std::mt19937 random(7321);
    constexpr int kPairs = 400;
    std::map<std::string, std::pair<int, int>> ours;  // file name → (inserted, deleted)
    for (int k = 0; k < kPairs; ++k) {
        auto [mine, theirs] = randomPair(random);
        char name[16];
        std::snprintf(name, sizeof name, "p%03d", k);
        dir.write(std::string("A/") + name, mine);
        dir.write(std::string("B/") + name, theirs);

        const DiffResult result = diffLines(mine, theirs);
        // Every line of each side appears once, in order.
        EXPECT_EQ(sideOf(result, true), mine) << name;
        EXPECT_EQ(sideOf(result, false), theirs) << name;
        const int pairs = result.summary.linesModified;
        ours[name] = {result.summary.linesAdded + pairs, result.summary.linesDeleted + pairs};

        // The merge is a union: whichever side is taken at every conflict, all of that side's
        // lines survive in order.
        const MergeResult merged = merge(mine, theirs);
        for (const char* side : {"mine", "theirs"}) {
            std::map<int, std::string> all;
            for (int c = 0; c < conflictCount(merged); ++c) all[c] = side;
            const std::string& original = std::string(side) == "mine" ? mine : theirs;
            const DiffSummary kept = diffLines(original, applyResolutions(merged, all)).summary;
            EXPECT_EQ(kept.linesDeleted + kept.linesModified, 0) << name << " taking " << side;
        }
    }

    // One git run compares the two folders file by file; a private environment keeps the
    // user's git configuration (another diff algorithm, say) out of the referee.
    const std::string output = run("cd '" + dir.path().string() +
                                   "' && env -i PATH=\"$PATH\" HOME=\"$PWD\" GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null"
                                   " git diff --no-index --minimal --numstat A B");
    std::map<std::string, std::pair<int, int>> git;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        int added = 0, deleted = 0;
        char path[256] = {};
        ASSERT_EQ(std::sscanf(line.c_str(), "%d\t%d\t%255[^\n]", &added, &deleted, path), 3) << line;
        std::string file(path);
        git[file.substr(file.rfind('/') + 1)] = {added, deleted};
    }
    ASSERT_FALSE(git.empty()) << "git reported no differences at all";
    int compared = 0;
    for (const auto& [name, counts] : ours) {
        auto found = git.find(name);
        const std::pair<int, int> expected = found == git.end() ? std::pair{0, 0} : found->second;
        EXPECT_EQ(counts, expected) << name << ": ours (inserted, deleted) against git --minimal";
        ++compared;
    }
    EXPECT_EQ(compared, kPairs);
}

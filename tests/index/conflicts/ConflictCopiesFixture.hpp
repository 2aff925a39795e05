#pragma once
// Plan.md with a Syncthing copy and Projects/Idea.md with a Dropbox copy, for the conflict copies'
// own tests and the command's.
#include "QBCore/index/conflicts/QBConflictCopies.hpp"
#include "support/QBTestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

using QBConflictCopies::Take;

namespace conflict_copies_fixture {

const std::string kSyncthing = "Plan.sync-conflict-20240102-153045-ABCDEF1.md";
const std::string kDropbox = "Projects/Idea (Ann's conflicted copy 2024-01-02).md";

std::string note(const std::string& properties, const std::string& body) {
    return "---\nid: 6A1B0D55-7F1B-4C43-9E2B-0C3C0F4B5E11\ncreated: 2024-01-02T10:00:00Z\n" + properties + "---\n" + body;
}

// Plan.md with a Syncthing copy (strict front matter, one changed line, one added line and a
// changed property); Projects/Idea.md, plain markdown, with a Dropbox copy that only adds a line;
// and names that look like copies but are not, or are not to be listed.
class ConflictCopies : public ::testing::Test {
protected:
    void SetUp() override {
        dir.write("Plan.md", mine);
        dir.write(kSyncthing, theirs);
        dir.write("Projects/Idea.md", "plain\n");
        dir.write(kDropbox, "plain\nadded\n");
        dir.write("Projects/Idea (conflicted copy).md", "no date: an ordinary note");
        dir.write("Meeting.sync-conflict notes.md", "an ordinary note");
        dir.write("Gone.sync-conflict-20240102-153045-ABCDEF1.md", "its note was deleted");
        dir.write(".trash/Plan.sync-conflict-20230101-000000-OLD.md", "resolved before");
    }

    std::vector<fs::path> trashed() const {
        std::vector<fs::path> out;
        for (auto& e : fs::recursive_directory_iterator(dir / ".trash"))
            if (e.is_regular_file()) out.push_back(e.path().lexically_relative(dir.path()));
        std::sort(out.begin(), out.end());
        return out;
    }

    QBTempDir dir;
    const std::string mine = note("status: draft\n", "# Plan\nthe quick fox\nkeep\n");
    const std::string theirs = note("owner: Ann\nstatus: final\n", "# Plan\nthe slow fox\nkeep\nmore\n");
};

}  // namespace conflict_copies_fixture

using conflict_copies_fixture::ConflictCopies;
using conflict_copies_fixture::kDropbox;
using conflict_copies_fixture::kSyncthing;
using conflict_copies_fixture::note;

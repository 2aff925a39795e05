#include "QBCore/index/collection/QBStoreForkHealer.hpp"
#include "index/conflicts/ConflictTestSupport.hpp"
#include "support/QBTestSupport.hpp"

#include <fstream>
#include <map>

namespace fs = std::filesystem;

namespace {

const QBUUID kQuery = *QBUUID::parse("0B1E2A9C-5D44-4F6B-8E21-7C3A9D0F1B55");
const QBUUID kOther = *QBUUID::parse("A3F0C2D1-7B6E-4C59-9A08-1D2E3F405162");

struct Item {
    std::string name;
    friend bool operator==(const Item&, const Item&) = default;
};


}  // namespace

TEST(StoreForkHealer, TheNewestFileOfAnIdKeepsTheCanonicalNameAndTheOthersGoToTheTrash) {
    const std::string canonical = kQuery.string() + ".json", fork = kQuery.string() + " 2.json";
    const std::string dropbox = kQuery.string() + " (conflicted copy 2024-01-02 120000).json";
    const std::string other = kOther.string() + ".json";
    const std::string removed = "⚠️ QBStoreForkHealer: removed duplicate-id fork ";
    struct File {
        std::string name;  // in ".queries"
        QBUUID id;
        std::string bytes;
        long mtime;
    };
    struct Case {
        const char* name;
        std::vector<File> listed;  // in the order the store listed them
        std::map<std::string, std::string> trashBefore;
        std::vector<Item> kept;    // items named by their bytes
        std::map<std::string, std::string> after;  // every file afterwards
        std::vector<std::string> log;
    } cases[] = {
        {"a newer canonical file stays; every fork goes to the trash",
         {{fork, kQuery, "fork", 1700000100}, {other, kOther, "other", 1700000000},
          {canonical, kQuery, "newest", 1700000200}, {dropbox, kQuery, "older", 1700000000}},
         {},
         {{"newest"}, {"other"}},
         {{".queries/" + canonical, "newest"}, {".queries/" + other, "other"}, {".trash/" + fork, "fork"},
          {".trash/" + dropbox, "older"}},
         {removed + fork, removed + dropbox}},
        {"a newer fork takes the canonical name; the older canonical content is kept in the trash",
         {{canonical, kQuery, "older edit", 1700000000}, {fork, kQuery, "newer edit", 1700000001}},
         {},
         {{"newer edit"}},
         {{".queries/" + canonical, "newer edit"}, {".trash/" + canonical, "older edit"}},
         {removed + canonical}},
        {"equal times keep the canonical file, and the trash never overwrites",
         {{fork, kQuery, "fork", 1700000000}, {canonical, kQuery, "canonical", 1700000000}},
         {{fork, "already in the trash"}},
         {{"canonical"}},
         {{".queries/" + canonical, "canonical"}, {".trash/" + fork, "already in the trash"},
          {".trash/" + kQuery.string() + " 2 2.json", "fork"}},
         {removed + fork}},
        {"a single file is left alone, even under another name",
         {{fork, kQuery, "lone", 1700000000}},
         {},
         {{"lone"}},
         {{".queries/" + fork, "lone"}},
         {}},
        {"nothing listed", {}, {}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QBTempDir dir;
        QBLogCapture log;
        fs::create_directories(dir / ".queries");
        std::vector<QBStoreForkHealer::Triple<Item>> triples;
        for (const File& f : c.listed) {
            dir.write(".queries/" + f.name, f.bytes);
            setModificationTime(dir / (".queries/" + f.name), f.mtime);
            triples.push_back({dir / (".queries/" + f.name), f.id, {f.bytes}});
        }
        for (const auto& [name, bytes] : c.trashBefore) dir.write(".trash/" + name, bytes);

        EXPECT_EQ(QBStoreForkHealer::heal<Item>(triples), c.kept);
        EXPECT_EQ(QBFilesUnder(dir.path()), c.after);
        EXPECT_EQ(log.lines(), c.log);
        if (c.log.empty()) {
            EXPECT_FALSE(fs::exists(dir / ".trash")) << "nothing to set aside, no trash made";
        }
    }
}

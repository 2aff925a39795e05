#include "QBCore/index/QBStoreForkHealer.hpp"
#include "ConflictTestSupport.hpp"
#include "support/QBTestSupport.hpp"

#include <algorithm>

namespace fs = std::filesystem;

namespace {

const QBUUID kQuery = *QBUUID::parse("0B1E2A9C-5D44-4F6B-8E21-7C3A9D0F1B55");
const QBUUID kOther = *QBUUID::parse("A3F0C2D1-7B6E-4C59-9A08-1D2E3F405162");

struct Item {
    std::string name;
    friend bool operator==(const Item&, const Item&) = default;
};

class StoreForkHealerTest : public ::testing::Test {
protected:
    fs::path file(const std::string& name, const std::string& bytes, long mtime) {
        dir.write(".queries/" + name, bytes);
        setModificationTime(dir / (".queries/" + name), mtime);
        return dir / (".queries/" + name);
    }
    std::vector<std::string> trash() const {
        std::vector<std::string> names;
        if (!fs::exists(dir / ".trash")) return names;
        for (const auto& e : fs::directory_iterator(dir / ".trash")) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::vector<std::string> store() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir / ".queries")) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    QBTempDir dir;
    QBLogCapture log;
    const std::string canonical = kQuery.string() + ".json";
    const std::string fork = kQuery.string() + " 2.json";
};

}  // namespace

TEST_F(StoreForkHealerTest, ANewerCanonicalFileStaysAndForksGoToTheTrash) {
    auto a = file(canonical, "{\"v\":\"newest\"}", 1700000200);
    auto b = file(fork, "{\"v\":\"fork\"}", 1700000100);
    auto c = file(kQuery.string() + " (conflicted copy 2024-01-02 120000).json", "{\"v\":\"older\"}", 1700000000);
    auto other = file(kOther.string() + ".json", "{}", 1700000000);

    auto kept = QBStoreForkHealer::heal<Item>({{b, kQuery, {"fork"}}, {other, kOther, {"other"}},
                                               {a, kQuery, {"newest"}}, {c, kQuery, {"older"}}});
    EXPECT_EQ(kept, (std::vector<Item>{{"newest"}, {"other"}}));
    EXPECT_EQ(store(), (std::vector<std::string>{canonical, kOther.string() + ".json"}));
    EXPECT_EQ(dir.read(".queries/" + canonical), "{\"v\":\"newest\"}");
    EXPECT_EQ(trash(), (std::vector<std::string>{kQuery.string() + " (conflicted copy 2024-01-02 120000).json", fork}));
    EXPECT_EQ(dir.read(".trash/" + fork), "{\"v\":\"fork\"}");
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"⚠️ QBStoreForkHealer: removed duplicate-id fork " + fork,
                                                     "⚠️ QBStoreForkHealer: removed duplicate-id fork " + kQuery.string() +
                                                         " (conflicted copy 2024-01-02 120000).json"}));
}

TEST_F(StoreForkHealerTest, ANewerForkTakesTheCanonicalNameAndTheOldCanonicalContentIsKeptInTheTrash) {
    auto a = file(canonical, "{\"v\":\"older edit\"}", 1700000000);
    auto b = file(fork, "{\"v\":\"newer edit\"}", 1700000001);
    auto kept = QBStoreForkHealer::heal<Item>({{a, kQuery, {"older"}}, {b, kQuery, {"newer"}}});
    EXPECT_EQ(kept, (std::vector<Item>{{"newer"}}));
    EXPECT_EQ(store(), (std::vector<std::string>{canonical}));
    EXPECT_EQ(dir.read(".queries/" + canonical), "{\"v\":\"newer edit\"}");
    EXPECT_EQ(trash(), (std::vector<std::string>{canonical}));
    EXPECT_EQ(dir.read(".trash/" + canonical), "{\"v\":\"older edit\"}");
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"⚠️ QBStoreForkHealer: removed duplicate-id fork " + canonical}));
}

TEST_F(StoreForkHealerTest, EqualTimesKeepTheCanonicalFileAndTheTrashNeverOverwrites) {
    dir.write(".trash/" + fork, "already in the trash");
    auto a = file(canonical, "canonical", 1700000000);
    auto b = file(fork, "fork", 1700000000);
    auto kept = QBStoreForkHealer::heal<Item>({{b, kQuery, {"fork"}}, {a, kQuery, {"canonical"}}});
    EXPECT_EQ(kept, (std::vector<Item>{{"canonical"}}));
    EXPECT_EQ(dir.read(".queries/" + canonical), "canonical");
    EXPECT_EQ(trash(), (std::vector<std::string>{kQuery.string() + " 2 2.json", fork}));
    EXPECT_EQ(dir.read(".trash/" + fork), "already in the trash");
    EXPECT_EQ(dir.read(".trash/" + kQuery.string() + " 2 2.json"), "fork");
}

TEST_F(StoreForkHealerTest, SingleFilesAreLeftAloneEvenUnderAnotherName) {
    auto lone = file(fork, "lone", 1700000000);
    auto kept = QBStoreForkHealer::heal<Item>({{lone, kQuery, {"lone"}}});
    EXPECT_EQ(kept, (std::vector<Item>{{"lone"}}));
    EXPECT_EQ(store(), (std::vector<std::string>{fork}));
    EXPECT_FALSE(fs::exists(dir / ".trash"));
    EXPECT_TRUE(log.lines().empty());
    EXPECT_TRUE(QBStoreForkHealer::heal<Item>({}).empty());
}

#include "QBCore/platform/QBAtomicFile.hpp"
#include "QBCore/platform/QBLog.hpp"
#include "QBCore/platform/QBNotificationCenter.hpp"
#include "QBCore/projects/QBProjectTerms.hpp"
#include "support/QBTestSupport.hpp"

class QBProjectTermsTest : public ::testing::Test {
protected:
    void SetUp() override { QBProjectTerms::shared().setCollectionFolder(dir.path()); }
    void TearDown() override { QBProjectTerms::shared().setCollectionFolder({}); }
    QBTempDir dir;
};

TEST_F(QBProjectTermsTest, DefaultsWithoutAFileOrWithAnUndecodableOne) {
    // A missing file is the usual case and says nothing; an undecodable one is named in the log.
    static std::vector<std::string> logged;
    logged.clear();
    QBLog::setFileLogging(false);
    QBLog::setSink([](QBLogLevel, const std::string&, const std::string& line) { logged.push_back(line); });
    struct ResetSink {
        ~ResetSink() { QBLog::setSink(nullptr); }
    } resetSink;

    auto s = QBProjectTerms::shared().snapshot();
    EXPECT_EQ(s->metadataKeywords, std::vector<std::string>{"project"});
    EXPECT_EQ(s->tagPrefixes, std::vector<std::string>{"projects"});
    ASSERT_EQ(s->keywordScalars.size(), 1u);
    EXPECT_EQ(s->keywordScalars[0].second, U"project:");
    EXPECT_EQ(s->keywordFirstScalars, std::vector<char32_t>{U'p'});
    EXPECT_EQ(logged, std::vector<std::string>{});
    dir.write(".config/terminology.json", "{\"singular\": 3}");
    QBProjectTerms::shared().setCollectionFolder({});
    QBProjectTerms::shared().setCollectionFolder(dir.path());
    EXPECT_EQ(*QBProjectTerms::shared().snapshot(), QBProjectTermsSnapshot::defaults());
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find((dir / ".config/terminology.json").string()), std::string::npos) << logged[0];
}

TEST_F(QBProjectTermsTest, RenamesRememberPreviousWordsAndPostOnce) {
    int posted = 0;
    QBObservation obs("com.quillbook.terminologyChanged", [&](const QBNotification&) { ++posted; });
    auto& terms = QBProjectTerms::shared();
    terms.update("Client", "clients");
    auto s = terms.snapshot();
    EXPECT_EQ(s->metadataKeywords, (std::vector<std::string>{"client", "project"}));
    EXPECT_TRUE(s->previousSingulars.empty());
    terms.update("case", "cases");
    s = terms.snapshot();
    EXPECT_EQ(s->metadataKeywords, (std::vector<std::string>{"case", "client", "project"}));
    EXPECT_EQ(s->tagPrefixes, (std::vector<std::string>{"cases", "clients", "projects"}));
    terms.update("client", "clients");
    s = terms.snapshot();
    EXPECT_TRUE(s->previousSingulars == std::vector<std::string>{"case"});
    EXPECT_EQ(s->tagPrefixes, (std::vector<std::string>{"clients", "cases", "projects"}));
    EXPECT_EQ(posted, 3);
    // The file is what a later process reads.
    auto j = nlohmann::json::parse(dir.read(".config/terminology.json"));
    EXPECT_EQ(j["singular"], "client");
    EXPECT_EQ(j["previousSingulars"], nlohmann::json::array({"case"}));
    terms.setCollectionFolder({});
    terms.setCollectionFolder(dir.path());
    EXPECT_EQ(*terms.snapshot(), *s);
}

TEST_F(QBProjectTermsTest, ValidationMessagesInOrder) {
    struct Case { const char* singular; const char* plural; std::optional<std::string> message; };
    const Case cases[] = {
        {"", "cases", "Both words are required."},
        {"a b", "cases", "Words cannot contain spaces."},
        {"case", "ca ses", "Words cannot contain spaces."},
        {"Case", "case", "The singular and plural words must differ."},
        {"due", "dues", "“due” is reserved for task metadata."},
        {"client", "cli/ents", "“cli/ents” contains characters not allowed in tags."},
        {"client", "cli.ents", "“cli.ents” contains characters not allowed in tags."},
        {"cli/ent", "clients", "“cli/ent” cannot contain “:” or “/”."},
        {"cli:ent", "clients", "“cli:ent” cannot contain “:” or “/”."},
        {" Client ", "Clients", std::nullopt},
        {"kunde", "kunden-ä", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(QBProjectTerms::validate(c.singular, c.plural), c.message) << c.singular << "/" << c.plural;
    EXPECT_THROW(QBProjectTerms::shared().update("due", "dues"), QBProjectTermsError);
    EXPECT_FALSE(std::filesystem::exists(dir / ".config/terminology.json"));
}

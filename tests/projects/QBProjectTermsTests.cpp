#include "QBCore/platform/QBAtomicFile.hpp"
#include "QBCore/platform/QBLog.hpp"
#include "QBCore/platform/QBNotificationCenter.hpp"
#include "QBCore/projects/QBProjectTerms.hpp"
#include "support/QBTestSupport.hpp"

class QBProjectTermsTest : public ::testing::Test {
protected:
    QBTempDir dir;
    std::shared_ptr<QBProjectTerms> terms = QBProjectTerms::of(dir.path());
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

    auto s = terms->snapshot();
    EXPECT_EQ(s->metadataKeywords, std::vector<std::string>{"project"});
    EXPECT_EQ(s->tagPrefixes, std::vector<std::string>{"projects"});
    ASSERT_EQ(s->keywordScalars.size(), 1u);
    EXPECT_EQ(s->keywordScalars[0].second, U"project:");
    EXPECT_EQ(s->keywordFirstScalars, std::vector<char32_t>{U'p'});
    EXPECT_EQ(logged, std::vector<std::string>{});
    dir.write(".config/terminology.json", "{\"singular\": 3}");
    EXPECT_EQ(*QBProjectTerms(dir.path()).snapshot(), QBProjectTermsSnapshot::defaults());
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find((dir / ".config/terminology.json").string()), std::string::npos) << logged[0];
}

TEST_F(QBProjectTermsTest, RenamesRememberPreviousWordsAndPostOnce) {
    int posted = 0;
    QBObservation obs("com.quillbook.terminologyChanged", [&](const QBNotification&) { ++posted; });
    terms->update("Client", "clients");
    auto s = terms->snapshot();
    EXPECT_EQ(s->metadataKeywords, (std::vector<std::string>{"client", "project"}));
    EXPECT_TRUE(s->previousSingulars.empty());
    terms->update("case", "cases");
    s = terms->snapshot();
    EXPECT_EQ(s->metadataKeywords, (std::vector<std::string>{"case", "client", "project"}));
    EXPECT_EQ(s->tagPrefixes, (std::vector<std::string>{"cases", "clients", "projects"}));
    terms->update("client", "clients");
    s = terms->snapshot();
    EXPECT_TRUE(s->previousSingulars == std::vector<std::string>{"case"});
    EXPECT_EQ(s->tagPrefixes, (std::vector<std::string>{"clients", "cases", "projects"}));
    EXPECT_EQ(posted, 3);
    // The file is what a later process reads.
    auto j = nlohmann::json::parse(dir.read(".config/terminology.json"));
    EXPECT_EQ(j["singular"], "client");
    EXPECT_EQ(j["previousSingulars"], nlohmann::json::array({"case"}));
    EXPECT_EQ(*QBProjectTerms(dir.path()).snapshot(), *s);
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
    EXPECT_THROW(terms->update("due", "dues"), QBProjectTermsError);
    EXPECT_FALSE(std::filesystem::exists(dir / ".config/terminology.json"));
}

// Words belong to a collection: two open at once keep their own, and every holder of one
// collection sees an update made through another.
TEST_F(QBProjectTermsTest, EachCollectionHasItsOwnWordsAndOneObjectPerFolder) {
    QBTempDir other;
    terms->update("client", "clients");
    EXPECT_EQ(QBProjectTerms::of(other.path())->snapshot()->singular, "project");
    EXPECT_EQ(QBProjectTerms::of(dir.path())->snapshot()->singular, "client");
    EXPECT_EQ(QBProjectTerms::of(dir.path()), terms);
    EXPECT_EQ(QBProjectTerms::of(dir.path() / ""), terms) << "a trailing slash names the same folder";
    EXPECT_NE(QBProjectTerms::of(other.path()), terms);
    QBProjectTerms::of(dir.path())->update("case", "cases");
    EXPECT_EQ(terms->snapshot()->singular, "case");
    EXPECT_EQ(QBProjectTerms::of(other.path())->snapshot()->singular, "project");
}

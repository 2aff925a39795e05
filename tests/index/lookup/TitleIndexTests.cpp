#include "index/indexing/LinkRowsTestSupport.hpp"

#include "QBCore/index/lookup/QBLinkTitleMatches.hpp"
#include "QBCore/index/lookup/QBTitleIndex.hpp"
#include "QBCore/index/store/QBTitleKey.hpp"
#include "QBCore/index/lookup/QBTitleResolution.hpp"

#include <map>

namespace {

class TitleIndexTest : public LinkIndexTest {
protected:
    void SetUp() override {
        LinkIndexTest::SetUp();
        for (const char* title : {"Plan", "Café", "Cafe\u0301 Noir", "Straße", "Ideas", "Twin", "Twin", "Plan.md notes"})
            ids[title] = addNote(title).id;
        addNote("Draft", "", /*trashed*/ true);
    }
    std::map<std::string, QBUUID> ids;
};

}  // namespace

TEST_F(TitleIndexTest, SingleLookupAndTitleIndexAgreeOnEveryReference) {
    struct Case {
        const char* reference;
        std::optional<std::string> expected;  // title of the note meant, none when unresolved
    };
    const Case cases[] = {
        {" Plan ", "Plan"},            // trimmed
        {"plan", "Plan"},              // case-insensitive
        {"PLAN", "Plan"},
        {"Plan.md", "Plan"},           // written with the file extension
        {"plan.MD", "Plan"},
        {"CAFÉ", "Café"},              // non-ASCII letters lower-case too
        {"cafe", std::nullopt},        // accents count
        {"Café Noir", "Cafe\u0301 Noir"},  // composed reference, decomposed title
        {"STRASSE", std::nullopt},     // lower-casing, not case folding: ß stays ß
        {"straße", "Straße"},
        {"Twin", std::nullopt},        // two notes: several targets, unresolved
        {"Draft", std::nullopt},       // trashed notes do not count
        {"Pla", std::nullopt},         // containing is not equal
        {".md", std::nullopt},
        {"", std::nullopt},
    };
    QBTitleIndex index(*ctx);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reference);
        auto single = QBLinkTitleMatches::find(c.reference, *ctx);
        auto fromIndex = index.matches(c.reference);
        EXPECT_EQ(single, fromIndex);
        std::optional<QBUUID> expected;
        if (c.expected) expected = ids.at(*c.expected);
        EXPECT_EQ(single.unique(), expected);
    }
    auto twin = QBLinkTitleMatches::find("twin", *ctx);
    EXPECT_EQ(twin.exact.size(), 2u);
    auto ext = QBLinkTitleMatches::find("Plan.md", *ctx);
    EXPECT_TRUE(ext.exact.empty());
    EXPECT_EQ(ext.withExtension, std::vector<QBUUID>{ids.at("Plan")});
}

TEST_F(TitleIndexTest, ManyReferencesAgreeThroughTheSharedTitleIndexAndSingleLookups) {
    std::vector<std::string> references = {"plan", "PLAN ", "Twin", "CAFÉ", "cafe", "Draft", "Plan.md", "Straße"};
    // "plan" and "PLAN " are one reference: 7 distinct so far.
    for (int i = 0; references.size() < 42; ++i) {
        std::string title = "Note " + std::to_string(i);
        if (i % 3 == 0) ids[title] = addNote(title).id;  // some resolve, the rest stay unresolved
        references.push_back(i % 2 ? title : "  " + title);
    }
    references.push_back("note 0");  // a duplicate by key: still 41 distinct
    QBTitleIndex shared(*ctx);
    auto big = QBTitleResolution::resolve(references, *ctx, &shared);
    EXPECT_TRUE(big.usedTitleIndex);

    // However many references a note holds, it alone never pays for reading every title.
    std::vector<std::string> fewer(references.begin(), references.end() - 2);
    auto small = QBTitleResolution::resolve(fewer, *ctx);
    EXPECT_FALSE(small.usedTitleIndex);

    for (const auto& reference : fewer) {
        SCOPED_TRACE(reference);
        EXPECT_EQ(big.find(reference), small.find(reference));
    }
    EXPECT_EQ(big.find("Plan"), ids.at("Plan"));
    EXPECT_EQ(big.find("café"), ids.at("Café"));
    EXPECT_EQ(big.find("Twin"), std::nullopt);  // ambiguous above 40 as below
    EXPECT_EQ(small.find("Twin"), std::nullopt);
    EXPECT_EQ(big.find("Draft"), std::nullopt);
    EXPECT_EQ(big.find("Note 3"), ids.at("Note 3"));
    EXPECT_EQ(big.find("Note 1"), std::nullopt);
}

TEST_F(TitleIndexTest, ACopiedFileWithTheSameIdIsOneNote) {
    QBNote copy = QBNote::make("Ideas", "");
    copy.id = ids.at("Ideas");
    ctx->insert(copy);
    EXPECT_EQ(QBLinkTitleMatches::find("Ideas", *ctx).unique(), ids.at("Ideas"));
    QBTitleIndex index(*ctx);
    EXPECT_EQ(index.lookup("ideas"), ids.at("Ideas"));
}

TEST_F(TitleIndexTest, ReverseLookupAndChangesDuringAPass) {
    QBTitleIndex index(*ctx);
    EXPECT_FALSE(index.isBuilt());
    EXPECT_EQ(index.title(ids.at("Straße")), "Straße");
    EXPECT_TRUE(index.isBuilt());
    QBUUID fresh = QBUUID::random();
    index.noteChanged(fresh, "Fresh");
    EXPECT_EQ(index.lookup("FRESH"), fresh);
    index.noteChanged(ids.at("Plan"), "Plan B");  // renamed
    EXPECT_EQ(index.lookup("plan"), std::nullopt);
    EXPECT_EQ(index.lookup("plan b"), ids.at("Plan"));
    index.noteChanged(ids.at("Twin"), std::nullopt);  // one twin trashed: the other now resolves
    EXPECT_EQ(index.notes(QBTitleKey::key("Twin")).size(), 1u);
    index.invalidate();
    EXPECT_EQ(index.lookup("Fresh"), std::nullopt);  // back to what the store holds
}

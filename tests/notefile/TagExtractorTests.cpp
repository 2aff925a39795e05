// Extraction of tags, dates, links, attachments and tasks from note bodies: what the index sees.
#include "QBCore/notefile/QBTagExtractor.hpp"
#include "QBCore/platform/QBDateFormat.hpp"
#include "QBCore/platform/QBISO8601.hpp"
#include "support/QBTestSupport.hpp"

#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace std::chrono;

namespace {

constexpr const char* kZone = "Europe/Berlin";

QBInstant at(const char* iso) { return *QBISO8601::parse(iso); }

QBTagExtractor::ExtractionResult extract(std::string_view body, QBInstant now = at("2024-05-01T10:00:00Z"),
                                         std::optional<std::filesystem::path> folder = std::nullopt) {
    QBTagExtractor::Options o;
    o.now = now;
    o.zoneID = kZone;
    o.collectionFolder = std::move(folder);
    o.terms = std::make_shared<QBProjectTermsSnapshot>(QBProjectTermsSnapshot::make("client", "clients", {"matter"}, {}));
    return QBTagExtractor::extract(body, o);
}

std::set<std::string> set(std::initializer_list<const char*> items) { return {items.begin(), items.end()}; }

TEST(TagExtractor, TagsAsTheLexerDelimitsThem) {
    struct Case {
        const char* body;
        std::set<std::string> tags;
    };
    const Case cases[] = {
        {"#work/projects", set({"work/projects"})},
        {"#a_b", set({"a"})},
        {"#go+", set({"go"})},
        {"x #Idea and #idea", set({"Idea", "idea"})},  // letter case kept: two tags
        {"#café #日本", set({"café", "日本"})},
        {"(#paren) *#star* =#mark", set({"paren", "star", "mark"})},
        {"#1 # alone a#b https://x.org/#frag", set({})},
        {"[[Plan#proj]] `#code` ``#more code``", set({})},
        {"# Heading #inheading", set({"inheading"})},
        {"#a:b #c=d #e~f #g@h #i(j", set({"a", "c", "e", "g", "i"})},
    };
    for (const auto& c : cases) EXPECT_EQ(extract(c.body).tags, c.tags) << c.body;
}

TEST(TagExtractor, FencesAndHiddenRegionsHideEverything) {
    const std::string body =
        "#before\n"
        "```swift\n"
        "#infence [[InFence]] - [ ] not a task\n"
        "```\n"
        "  <!--qb:noindex-->  \n"
        "#hidden [[Hidden]] @20240101\n"
        "- [ ] hidden task\n"
        "\t<!--/qb:noindex-->\n"
        "- [ ] visible task #after [[Shown]] @20240202\n"
        "<!--qb:noindex-->\n"
        "#open-to-the-end\n";
    const auto r = extract(body);
    EXPECT_EQ(r.tags, set({"before", "after"}));
    EXPECT_EQ(r.backlinks, set({"Shown"}));
    EXPECT_EQ(r.dateRefs, set({"20240202"}));
    ASSERT_EQ(r.tasks.size(), 1u);
    EXPECT_EQ(r.tasks[0].paragraphIndex, 8);  // lines inside the fence and the region still count
    EXPECT_EQ(r.tasks[0].text, "visible task  Shown @20240202");
}

TEST(TagExtractor, FencesPairInOrderAndAnUnpairedLastFenceHidesNothing) {
    EXPECT_EQ(extract("```\n#a\n```\n#b\n```\n#c\n").tags, set({"b", "c"}));
    EXPECT_EQ(extract("```\n#a\n```\n```\n#b\n```\n#c").tags, set({"c"}));
    // Only the marker line itself opens a region: the marker inside a line is text.
    EXPECT_EQ(extract("see <!--qb:noindex--> here\n#kept\n").tags, set({"kept"}));
}

TEST(TagExtractor, DateRefsAreDayKeysOnly) {
    const auto r = extract("@20240501 and @2024-05-02 and x@20240503 and @202405041 @20240505.");
    EXPECT_EQ(r.dateRefs, set({"20240501", "20240505"}));
}

TEST(TagExtractor, WikiLinksAndTheirLines) {
    const std::string body = "intro\nsee [[ Plan ]] and [[Other]]\n`[[code]]`\n```\n[[fenced]]\n```\n[[]] [[Last]]";
    EXPECT_EQ(extract(body).backlinks, set({"Plan", "Other", "Last"}));
    const auto links = QBTagExtractor::wikiLinks(body);
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(links[0], (QBTagExtractor::WikiLink{1, "see [[ Plan ]] and [[Other]]", "Plan"}));
    EXPECT_EQ(links[1], (QBTagExtractor::WikiLink{1, "see [[ Plan ]] and [[Other]]", "Other"}));
    EXPECT_EQ(links[2], (QBTagExtractor::WikiLink{6, "[[]] [[Last]]", "Last"}));
    // Line text is the body's, also for CRLF bodies and after a hidden region.
    const auto crlf = QBTagExtractor::wikiLinks("a\r\n<!--qb:noindex-->\r\n[[x]]\r\n<!--/qb:noindex-->\r\nb [[y]]\r\n");
    ASSERT_EQ(crlf.size(), 1u);
    EXPECT_EQ(crlf[0], (QBTagExtractor::WikiLink{4, "b [[y]]", "y"}));
    // Collected during extraction, the links are the same, and the extraction is unchanged.
    for (const std::string& text : {body, std::string("a\r\n<!--qb:noindex-->\r\n[[x]]\r\n<!--/qb:noindex-->\r\nb [[y]]\r\n")}) {
        std::vector<QBTagExtractor::WikiLink> collected;
        QBTagExtractor::Options options;
        options.now = at("2024-05-01T10:00:00Z");
        options.zoneID = kZone;
        options.terms = std::make_shared<QBProjectTermsSnapshot>(QBProjectTermsSnapshot::make("client", "clients", {"matter"}, {}));
        options.wikiLinks = &collected;
        EXPECT_EQ(QBTagExtractor::extract(text, options), extract(text));
        EXPECT_EQ(collected, QBTagExtractor::wikiLinks(text));
    }
}

TEST(TagExtractor, TaskFieldsDetailAndCounts) {
    const std::string body =
        "- [ ] Call [[Bob]] about @20240501 due:2024-05-01 priority:high context:Home,work,home client:Acme #work\n"
        "\t- [/] Draft due:2024-04-30 contexts:office MATTER:Case-7\n"
        "\t> first detail\n"
        "\t>\n"
        "\t\t> nested detail\n"
        "- [x] Shipped due:2024-04-01 done:2024-04-02 priority:2\n"
        "- [-] Dropped due:2024-04-01\n"
        "> - [ ] Quoted due:2024-13-01 priority:urgent\n"
        "plain due:2024-04-01 text\n";
    const auto r = extract(body, at("2024-05-01T15:00:00Z"));  // 17:00 in Berlin (summer time)
    ASSERT_EQ(r.tasks.size(), 5u);

    const auto& call = r.tasks[0];
    EXPECT_EQ(call.text, "Call Bob about @20240501");
    EXPECT_EQ(call.statusRaw, 0);
    EXPECT_FALSE(call.isComplete);
    EXPECT_EQ(call.dueDay, local_days{2024y / May / 1});
    EXPECT_EQ(call.dueDate, at("2024-04-30T22:00:00Z"));  // the day's first moment in Berlin
    EXPECT_EQ(call.priority, 3);
    EXPECT_THAT(call.contexts, ElementsAre("home", "work"));
    EXPECT_EQ(call.project, "Acme");
    EXPECT_EQ(call.paragraphIndex, 0);
    EXPECT_EQ(call.detail, std::nullopt);
    EXPECT_TRUE(call.isOverdue);

    const auto& draft = r.tasks[1];
    EXPECT_EQ(draft.statusRaw, 1);
    EXPECT_EQ(draft.project, "Case-7");  // a previous project word, any letter case
    EXPECT_THAT(draft.contexts, ElementsAre("office"));
    EXPECT_EQ(draft.detail, "first detail\n\n\tnested detail");
    EXPECT_TRUE(draft.isOverdue);

    const auto& shipped = r.tasks[2];
    EXPECT_EQ(shipped.paragraphIndex, 5);
    EXPECT_EQ(shipped.statusRaw, 2);
    EXPECT_TRUE(shipped.isComplete);
    EXPECT_EQ(shipped.doneDay, local_days{2024y / April / 2});
    EXPECT_EQ(shipped.priority, 2);
    EXPECT_FALSE(shipped.isOverdue);  // done: a past due day never makes it overdue

    EXPECT_EQ(r.tasks[3].statusRaw, 3);
    EXPECT_TRUE(r.tasks[3].isComplete);
    EXPECT_FALSE(r.tasks[3].isOverdue);

    const auto& quoted = r.tasks[4];
    EXPECT_EQ(quoted.text, "Quoted");
    EXPECT_EQ(quoted.dueDate, std::nullopt);  // no 13th month
    EXPECT_EQ(quoted.priority, 0);
    EXPECT_EQ(quoted.project, std::nullopt);

    EXPECT_EQ(r.activeTaskCount, 3);
    EXPECT_EQ(r.doneTaskCount, 2);
    EXPECT_EQ(r.overdueTaskCount, 2);
    EXPECT_TRUE(r.hasActiveTasks);
    EXPECT_EQ(r.tags, set({"work"}));
    EXPECT_EQ(r.dateRefs, set({"20240501"}));
}

TEST(TagExtractor, AnOpenTaskDueTodayBecomesOverdueAtFivePMLocalTime) {
    const char* body = "- [ ] today due:2024-05-01\n- [/] tomorrow due:2024-05-02\n";
    struct Case {
        const char* now;
        int overdue;
    };
    const Case cases[] = {
        {"2024-05-01T14:59:59.999Z", 0},  // 16:59:59.999 in Berlin
        {"2024-05-01T15:00:00Z", 1},
        {"2024-05-02T14:59:59Z", 1},
        {"2024-05-02T15:00:00Z", 2},
    };
    for (const auto& c : cases) EXPECT_EQ(extract(body, at(c.now)).overdueTaskCount, c.overdue) << c.now;
    // In another zone the same instant is another wall-clock time.
    QBTagExtractor::Options o;
    o.now = at("2024-05-01T15:00:00Z");
    o.zoneID = "America/New_York";  // 11:00 there
    EXPECT_EQ(QBTagExtractor::extract(body, o).overdueTaskCount, 0);
    EXPECT_FALSE(QBTagExtractor::extract("- [x] done due:2020-01-01", o).hasActiveTasks);
}

TEST(TagExtractor, AttachmentsAreCheckedInTheCollection) {
    QBTempDir dir;
    dir.write(".attachments/pic.png", "x");
    dir.write(".attachments/Spec.PDF", "x");
    dir.write(".attachments/sub/song.mp3", "x");
    dir.write("secret.png", "x");  // beside .attachments, reachable only by ".."
    const std::string body =
        "![a](.attachments/pic.png#w=200) ![b](https://x.org/pic.png) ![c](HTTP://X.ORG/p.png) ![d](missing.png)\n"
        "[spec](.attachments/Spec.PDF) [site](https://x.org/a.pdf) [page](Other.md) [song](sub/song.mp3#t=3)\n"
        "![e](../secret.png) ![f](/etc/hosts.png) ![g](pic.png) `![h](pic.png)`\n";
    EXPECT_THAT(extract(body, at("2024-05-01T10:00:00Z"), dir.path()).imageAttachments,
                ElementsAre("pic.png", "Spec.PDF", "sub/song.mp3", "pic.png"));
    EXPECT_THAT(extract(body).imageAttachments, ElementsAre("pic.png", "missing.png", "Spec.PDF", "sub/song.mp3", "pic.png"));

    struct Case {
        const char* target;
        std::optional<std::string> name;
    };
    const Case cases[] = {
        {".attachments/pic.png#w=200", "pic.png"}, {"Https://x/p.png", std::nullopt}, {"a/../../b.png", std::nullopt},
        {"#only-fragment", std::nullopt},          {"dir/x.png", "dir/x.png"},
    };
    for (const auto& c : cases) EXPECT_EQ(QBTagExtractor::attachmentName(c.target), c.name) << c.target;
    EXPECT_TRUE(QBTagExtractor::isAttachmentExtension("aiff"));
    EXPECT_FALSE(QBTagExtractor::isAttachmentExtension("md"));
}

TEST(TagExtractor, EmptyAndOddBodies) {
    EXPECT_EQ(extract(""), QBTagExtractor::ExtractionResult{});
    const auto r = extract("- [ ]\n- [ ] \n#\n@\n[[\n```");
    EXPECT_EQ(r.tasks.size(), 2u);
    EXPECT_EQ(r.tasks[0].text, "");
    EXPECT_THAT(r.tags, IsEmpty());
}

}  // namespace

// The template files of a collection: the stored JSON form, loading (exact extension, skipping
// what does not decode, a missing folder), the list's order (the locale's, letter case ignored),
// saving and deleting with their announcement, and what a template must be to be saved —
// property defaults held to the checks of a hand-set property.
#include "QBCore/platform/QBLog.hpp"
#include "QBCore/platform/QBNotificationCenter.hpp"
#include "QBCore/query/QBPropertySchemaStore.hpp"
#include "QBCore/templates/QBTemplateJSON.hpp"
#include "QBCore/templates/QBTemplateStore.hpp"
#include "support/QBTestSupport.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono;
namespace fs = std::filesystem;
using testing::HasSubstr;

QBTemplate named(std::string name) {
    QBTemplate t;
    t.name = std::move(name);
    t.createdDate = QBInstant{sys_days{year{2025} / March / 14} + hours{9}};
    t.modifiedDate = t.createdDate + hours{1};
    return t;
}

std::vector<std::string> names(const std::vector<QBTemplate>& templates) {
    std::vector<std::string> out;
    for (const auto& t : templates) out.push_back(t.name);
    return out;
}

std::vector<std::string> logged;
void keepLine(QBLogLevel, const std::string&, const std::string& line) { logged.push_back(line); }

class TemplateStore : public ::testing::Test {
protected:
    void SetUp() override {
        logged.clear();
        QBLog::setSink(keepLine);
        QBLog::setFileLogging(false);
    }
    void TearDown() override { QBLog::setSink(nullptr); }

    QBTempDir collection;
    QBTemplateStore store{collection.path(), "en_US"};
};

TEST_F(TemplateStore, WritesOneSortedPrettyFilePerTemplateAndReadsItBack) {
    QBTemplate t = named("Meeting");
    t.id = *QBUUID::parse("0a1b2c3d-0000-4000-8000-00000000abcd");
    t.category = "Work";
    t.titleTemplate = "{{topic}} {{date}}";
    t.bodyTemplate = "# {{title}}\n{{cursor}}";
    t.tags = {"meetings"};
    t.propertyDefaults = {{"status", "draft"}};
    QBTemplateParameter topic;
    topic.id = *QBUUID::parse("0a1b2c3d-0000-4000-8000-000000000001");
    topic.name = "topic";
    topic.label = "Topic";
    topic.type = QBPropertyType::singleSelect;
    topic.options = {"Budget", "Hiring"};
    topic.required = true;
    topic.autoTagNote = true;
    t.parameters = {topic};
    store.save(t);

    const fs::path file = collection / ".templates/0A1B2C3D-0000-4000-8000-00000000ABCD.json";
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(collection.read(".templates/0A1B2C3D-0000-4000-8000-00000000ABCD.json"),
              R"({
  "bodyTemplate": "# {{title}}\n{{cursor}}",
  "category": "Work",
  "createdDate": "2025-03-14T09:00:00Z",
  "id": "0A1B2C3D-0000-4000-8000-00000000ABCD",
  "modifiedDate": "2025-03-14T10:00:00Z",
  "name": "Meeting",
  "parameters": [
    {
      "autoTagNote": true,
      "defaultValue": "",
      "id": "0A1B2C3D-0000-4000-8000-000000000001",
      "label": "Topic",
      "name": "topic",
      "options": [
        "Budget",
        "Hiring"
      ],
      "required": true,
      "type": "singleSelect"
    }
  ],
  "propertyDefaults": {
    "status": "draft"
  },
  "tags": [
    "meetings"
  ],
  "titleTemplate": "{{topic}} {{date}}"
}
)");
    EXPECT_EQ(store.load(t.id), t);
    EXPECT_EQ(store.loadAll(), std::vector<QBTemplate>{t});
}

TEST_F(TemplateStore, ListsByNameInTheLocalesOrderIgnoringCaseAndSkipsWhatIsNotATemplate) {
    EXPECT_TRUE(store.loadAll().empty()) << "no folder, no templates";
    for (const char* name : {"zebra", "Éclair", "apple", "Banana", "eclair"}) store.save(named(name));
    collection.write(".templates/broken.json", "{\"name\": ");
    collection.write(".templates/wrong-kind.json", R"({"id": "0A1B2C3D-0000-4000-8000-00000000ABCD", "name": 3})");
    collection.write(".templates/upper.JSON", QBTemplateJSON::text(named("Upper")));
    collection.write(".templates/backup.json.bak", QBTemplateJSON::text(named("Backup")));
    fs::create_directories(collection / ".templates/folder.json");
    // Byte order would put "Banana" before "apple" and "Éclair" after "zebra"; the locale does not.
    // Names equal but for case or accents keep a fixed order by id, so only their place is checked.
    logged.clear();
    EXPECT_EQ(store.loadAll().size(), 5u);
    ASSERT_EQ(logged.size(), 2u) << "each file skipped is named in the log";
    EXPECT_THAT(logged, testing::UnorderedElementsAre(HasSubstr("broken.json"), HasSubstr("wrong-kind.json")));
    // A process without a language (LANG=C) gets the POSIX locale, whose collation is byte order.
    for (const char* locale : {"en_US", "de_DE", "en_US_POSIX", ""}) {
        const auto listed = names(QBTemplateStore(collection.path(), locale).loadAll());
        ASSERT_EQ(listed.size(), 5u) << locale;
        EXPECT_EQ(listed[0], "apple") << locale;
        EXPECT_EQ(listed[1], "Banana") << locale;
        EXPECT_THAT((std::vector<std::string>{listed[2], listed[3]}), testing::UnorderedElementsAre("Éclair", "eclair")) << locale;
        EXPECT_EQ(listed[4], "zebra") << locale;
    }
}

TEST_F(TemplateStore, SaveAndDeleteAnnounceTheChangeAndDeleteRemovesTheFile) {
    int announced = 0;
    QBObservation watch(std::string(QBTemplateStore::kChangedNotification), [&](const QBNotification& n) {
        ++announced;
        EXPECT_TRUE(n.userInfo.is_null()) << "the notification carries no object";
    });
    QBTemplate t = named("Daily review");
    store.save(t);
    EXPECT_EQ(announced, 1);
    t.bodyTemplate = "changed";
    store.save(t);
    EXPECT_EQ(announced, 2);
    EXPECT_EQ(store.load(t.id)->bodyTemplate, "changed");

    EXPECT_TRUE(store.remove(t.id));
    EXPECT_EQ(announced, 3);
    EXPECT_FALSE(fs::exists(store.fileFor(t.id)));
    EXPECT_TRUE(store.loadAll().empty());
    EXPECT_FALSE(store.remove(t.id)) << "nothing left to delete";
    EXPECT_EQ(announced, 3) << "deleting nothing announces nothing";
}

TEST_F(TemplateStore, RefusesWhatANoteCouldNotBeMadeFrom) {
    QBPropertyDefinition stage{.name = "Stage", .type = QBPropertyType::singleSelect, .options = {"draft", "final"}};
    QBPropertySchemaStore::forCollection(collection.path()).add(stage);

    auto withParameter = [](std::string name) {
        QBTemplate t = named("T");
        QBTemplateParameter p;
        p.name = std::move(name);
        t.parameters.push_back(p);
        return t;
    };
    auto withDefault = [](std::string key, std::string value) {
        QBTemplate t = named("T");
        t.propertyDefaults[key] = value;
        return t;
    };
    auto withTag = [](std::string tag) {
        QBTemplate t = named("T");
        t.tags = {tag};
        return t;
    };
    struct Refusal {
        const char* what;
        QBTemplate t;
        const char* message;
    };
    const std::vector<Refusal> refusals = {
        {"no name", named("  "), "needs a name"},
        {"a parameter without a name", withParameter(""), "has no name"},
        {"a parameter the resolver owns", withParameter("date"), "placeholder of its own"},
        {"a parameter named like a date format", withParameter("time:HH"), "placeholder of its own"},
        {"a parameter with braces", withParameter("a}}b"), "cannot hold"},
        {"a tag with no letter", withTag("2025"), "cannot be made into a tag"},
        {"a default for the id", withDefault("id", "x"), "reserved"},
        {"a default for a front matter key", withDefault("qb-daily", "2025-01-01"), "reserved"},
        {"a default for the creation date", withDefault("Created", "today"), "reserved"},
        {"a default key with a colon", withDefault("a:b", "x"), "':'"},
        {"a default key with a line break", withDefault("a\nb", "x"), "line break"},
        {"a default value with a line break", withDefault("mood", "calm\nkeys: injected"), "one line"},
        {"a default value the schema refuses", withDefault("stage", "published"), "draft, final"},
    };
    for (const auto& r : refusals) {
        try {
            store.save(r.t);
            ADD_FAILURE() << r.what << ": saved";
        } catch (const QBTemplateError& e) {
            EXPECT_THAT(e.what(), HasSubstr(r.message)) << r.what;
        }
        EXPECT_FALSE(fs::exists(store.fileFor(r.t.id))) << r.what;
    }
    // The same checks let through what a hand-set property may be.
    EXPECT_NO_THROW(store.save(withDefault("stage", "Final")));
    EXPECT_NO_THROW(store.save(withDefault("manuscript-role", "chapter")));
}

TEST(TemplateJSON, ReadsWhatAHandWrittenFileLeavesOutAndRefusesWrongKinds) {
    const QBTemplate t = QBTemplateJSON::parse(R"({"id": "0a1b2c3d-0000-4000-8000-00000000abcd", "name": "Bare",
        "createdDate": "2025-03-14T09:00:00Z", "modifiedDate": "2025-03-14T09:00:00+01:00",
        "parameters": [{"id": "0a1b2c3d-0000-4000-8000-000000000001", "name": "who"}], "future": 1})");
    EXPECT_EQ(t.name, "Bare");
    ASSERT_EQ(t.parameters.size(), 1u);
    EXPECT_EQ(t.parameters[0].label, "who") << "a missing label shows the name";
    EXPECT_EQ(t.parameters[0].type, QBPropertyType::text);
    EXPECT_EQ(t.modifiedDate, QBInstant{sys_days{year{2025} / March / 14} + hours{8}});
    EXPECT_TRUE(t.tags.empty() && t.propertyDefaults.empty() && t.bodyTemplate.empty());

    const std::string head = R"({"id": "0A1B2C3D-0000-4000-8000-00000000ABCD", "name": "X", "createdDate": "2025-03-14T09:00:00Z", "modifiedDate": "2025-03-14T09:00:00Z", )";
    const std::vector<std::pair<std::string, std::string>> bad = {
        {R"("tags": "work"})", "“tags”"},
        {R"("propertyDefaults": {"n": 3}})", "“propertyDefaults.n”"},
        {R"("parameters": [{"id": "0A1B2C3D-0000-4000-8000-000000000001", "name": "a", "type": "colour"}]})", "parameters[0].type"},
        {R"("parameters": [{"id": "nope", "name": "a"}]})", "parameters[0].id"},
        {R"("parameters": [{"id": "0A1B2C3D-0000-4000-8000-000000000001", "name": "a"}, {"id": "0A1B2C3D-0000-4000-8000-000000000002", "name": "a"}]})",
         "two parameters"},
        {R"("required": 1, "parameters": [{"id": "0A1B2C3D-0000-4000-8000-000000000001", "name": "a", "required": "yes"}]})", "required"},
    };
    for (const auto& [tail, key] : bad) {
        try {
            QBTemplateJSON::parse(head + tail);
            ADD_FAILURE() << tail;
        } catch (const QBTemplateError& e) {
            EXPECT_THAT(e.what(), HasSubstr(key)) << tail;
        }
    }
    EXPECT_THROW(QBTemplateJSON::parse(R"({"id": "0A1B2C3D-0000-4000-8000-00000000ABCD", "name": "X", "createdDate": "yesterday", "modifiedDate": "2025-03-14T09:00:00Z"})"),
                 QBTemplateError);
}

}  // namespace

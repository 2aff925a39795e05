// The property schema: definitions and their stored form, the store against a collection folder
// (its refusals and messages, the cache and its stamp check, notifications), and the store's
// refusal to rewrite a schema file it could not read in full.
#include "QBCore/platform/QBAtomicFile.hpp"
#include "QBCore/platform/QBISO8601.hpp"
#include "QBCore/platform/QBJSON.hpp"
#include "QBCore/platform/QBUnicode.hpp"
#include "QBCore/platform/QBLog.hpp"
#include "QBCore/platform/QBNotificationCenter.hpp"
#include "QBCore/query/QBBuiltInProperties.hpp"
#include "QBCore/query/QBPropertyDefinitionJSON.hpp"
#include "QBCore/query/QBPropertySchemaStore.hpp"
#include "support/QBTestSupport.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace std::chrono;
namespace fs = std::filesystem;
using SchemaCase = QBPropertySchemaError::Case;

const QBInstant kNoon{sys_days{year{2024} / May / 1} + hours{12}};

QBPropertyDefinition makeDefinition(std::string name, QBPropertyType type = QBPropertyType::text, QBInstant created = kNoon) {
    return {.name = std::move(name), .type = type, .createdDate = created};
}

std::vector<std::string> names(const std::vector<QBPropertyDefinition>& definitions) {
    std::vector<std::string> out;
    for (const auto& d : definitions) out.push_back(d.name);
    return out;
}

// Runs `f` and returns the schema error it throws (a test failure when it throws none).
template <class F>
std::optional<QBPropertySchemaError> schemaError(F&& f) {
    try {
        f();
    } catch (const QBPropertySchemaError& e) {
        return e;
    }
    ADD_FAILURE() << "no QBPropertySchemaError";
    return std::nullopt;
}

// Log lines while the object lives.
class LogCapture {
public:
    LogCapture() {
        lines().clear();
        QBLog::setFileLogging(false);
        QBLog::setStderrLevel(QBLogLevel::off);
        QBLog::setSink([](QBLogLevel, const std::string&, const std::string& line) { lines().push_back(line); });
    }
    ~LogCapture() {
        QBLog::setSink(nullptr);
        QBLog::setStderrLevel(QBLogLevel::error);
    }
    static std::vector<std::string>& lines() {
        static std::vector<std::string> captured;
        return captured;
    }
};

class PropertySchemaStoreTest : public ::testing::Test {
protected:
    QBTempDir collection;
    QBPropertySchemaStore& store = QBPropertySchemaStore::forCollection(collection.path());
    fs::path file = QBPropertySchemaStore::schemaFile(collection.path());
    QBScopedClock clock{kNoon, "UTC"};
    int posted = 0;
    QBObservation observation{QBPropertySchemaStore::kChangedNotification, [this](const QBNotification&) { ++posted; }};
};

// MARK: Model and stored form

TEST(PropertySchemaModel, ErrorMessagesReadExactlyAsShown) {
    const QBUUID id = *QBUUID::parse("6f9619ff-8b86-d011-b42d-00c04fc964ff");
    struct Row {
        QBPropertySchemaError error;
        SchemaCase kind;
        std::string message;
    };
    const std::vector<Row> rows = {
        {QBPropertySchemaError::protectedKeyCollision("Title"), SchemaCase::protectedKeyCollision,
         "'Title' is a reserved system property and cannot be used."},
        {QBPropertySchemaError::duplicateName("status"), SchemaCase::duplicateName, "A property named 'status' already exists."},
        {QBPropertySchemaError::notFound(id), SchemaCase::notFound,
         "No property definition found with ID 6F9619FF-8B86-D011-B42D-00C04FC964FF."},
        {QBPropertySchemaError::builtInNotMutable("manuscript-role"), SchemaCase::builtInNotMutable,
         "Built-in property 'manuscript-role' cannot be modified or deleted."},
        {QBPropertySchemaError::builtInNotMutable(""), SchemaCase::builtInNotMutable, "Built-in property cannot be modified or deleted."},
        {QBPropertySchemaError::invalidName("x:y", "it contains ':'"), SchemaCase::invalidName,
         "'x:y' cannot be a property name: it contains ':'."},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(r.error.kind(), r.kind) << r.message;
        EXPECT_EQ(r.error.what(), r.message);
    }
}

TEST(PropertySchemaModel, TypesHaveTheirCaseNamesAndLabelsAndReadBackBothWays) {
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"text", "Text"},          {"number", "Number"},        {"date", "Date"},  {"dateTime", "Date + Time"},
        {"checkbox", "Checkbox"},  {"singleSelect", "Single Select"}, {"multiSelect", "Multi Select"},
        {"url", "URL"},            {"email", "Email"},          {"phone", "Phone"}, {"rating", "Rating"},
        {"derived", "Derived"},    {"project", "Project"},
    };
    ASSERT_EQ(QBPropertyTypeName::all().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const QBPropertyType type = QBPropertyTypeName::all()[i];
        EXPECT_EQ(QBPropertyTypeName::caseName(type), expected[i].first);
        EXPECT_EQ(QBPropertyTypeName::label(type), expected[i].second);
        EXPECT_EQ(QBPropertyTypeName::parse(expected[i].first), type);
        EXPECT_EQ(QBPropertyTypeName::parseLoose(expected[i].second), type);
        EXPECT_EQ(QBPropertyTypeName::parseLoose(QBUnicode::asciiLower(expected[i].first)), type);
    }
    EXPECT_EQ(QBPropertyTypeName::parse("Text"), std::nullopt) << "stored names are exact";
    EXPECT_EQ(QBPropertyTypeName::parseLoose("  date + TIME "), QBPropertyType::dateTime);
    EXPECT_EQ(QBPropertyTypeName::parseLoose("string"), std::nullopt);
}

TEST(PropertySchemaModel, TheBuiltInIsManuscriptRoleWithItsFixedIdAndOptions) {
    const auto& d = QBBuiltInProperties::manuscriptRole();
    EXPECT_EQ(d.id.string(), "00000000-0000-4000-8000-000000000001");
    EXPECT_EQ(d.name, "manuscript-role");
    EXPECT_EQ(d.type, QBPropertyType::singleSelect);
    EXPECT_EQ(d.options, (std::vector<std::string>{"chapter", "scene", "part", "title-page", "front-matter", "end-matter",
                                                   "plain", "skip"}));
    EXPECT_EQ(QBISO8601::format(d.createdDate), "1970-01-01T00:00:00Z");
    EXPECT_FALSE(d.expression || d.minValue || d.maxValue || d.maxLength || d.isRequired);
    EXPECT_EQ(QBBuiltInProperties::named("Manuscript-ROLE"), &d);
    EXPECT_TRUE(QBBuiltInProperties::isBuiltIn(d.id));
}

TEST(PropertySchemaModel, ADefinitionIsStoredInExactlyTheseBytesAndReadsBack) {
    QBPropertyDefinition d{
        .id = *QBUUID::parse("6F9619FF-8B86-D011-B42D-00C04FC964FF"),
        .name = "Score",
        .type = QBPropertyType::rating,
        .options = {},
        .createdDate = kNoon + seconds{5},
        .expression = nlohmann::json::parse(R"({"multiply": {"_0": [{"property": {"_0": "a"}}, {"number": {"_0": 2.0}}]}})"),
        .isRequired = true,
        .minValue = 1,
        .maxValue = 5.5,
        .maxLength = 3,
    };
    const char* expected = R"({
  "createdDate": "2024-05-01T12:00:05Z",
  "expression": {
    "multiply": {
      "_0": [
        {
          "property": {
            "_0": "a"
          }
        },
        {
          "number": {
            "_0": 2.0
          }
        }
      ]
    }
  },
  "id": "6F9619FF-8B86-D011-B42D-00C04FC964FF",
  "isRequired": true,
  "maxLength": 3,
  "maxValue": 5.5,
  "minValue": 1.0,
  "name": "Score",
  "options": [],
  "type": "rating"
}
)";
    EXPECT_EQ(QBJSON::write(QBPropertyDefinitionJSON::encode(d)), expected);
    EXPECT_EQ(QBPropertyDefinitionJSON::decode(nlohmann::json::parse(expected)), d);

    // Absent optionals are left out and read back absent; isRequired false is left out too.
    const QBPropertyDefinition plain = makeDefinition("Tags", QBPropertyType::multiSelect);
    const auto json = QBPropertyDefinitionJSON::encode(plain);
    for (const char* key : {"expression", "isRequired", "minValue", "maxValue", "maxLength"}) EXPECT_FALSE(json.contains(key)) << key;
    EXPECT_EQ(QBPropertyDefinitionJSON::decode(json), plain);
    auto withNulls = json;
    withNulls["minValue"] = nullptr;
    withNulls["expression"] = nullptr;
    EXPECT_EQ(QBPropertyDefinitionJSON::decode(withNulls), plain);
}

TEST(PropertySchemaModel, DecodingRefusesWhatDecidesTheMeaningAndNamesTheKey) {
    const auto good = QBPropertyDefinitionJSON::encode(makeDefinition("Status", QBPropertyType::singleSelect));
    struct Row {
        std::string key;
        nlohmann::json value;  // null: the key is removed
        std::string says;
    };
    const std::vector<Row> rows = {
        {"id", nullptr, "missing key “id”"},
        {"id", "not-a-uuid", "“id” is \"not-a-uuid\", expected a UUID"},
        {"name", 3, "“name” is 3, expected a string"},
        {"type", "colour", "“type” is \"colour\", expected a property type"},
        {"options", nullptr, "missing key “options”"},
        {"options", nlohmann::json::array({"a", 1}), "“options” is [\"a\",1], expected an array of strings"},
        {"createdDate", "yesterday", "“createdDate” is \"yesterday\", expected an ISO 8601 date"},
        {"isRequired", "yes", "“isRequired” is \"yes\", expected true or false"},
        {"minValue", "1", "“minValue” is \"1\", expected a number"},
        {"maxLength", 2.5, "“maxLength” is 2.5, expected a whole number"},
    };
    for (const auto& r : rows) {
        auto json = good;
        if (r.value.is_null()) json.erase(r.key);
        else json[r.key] = r.value;
        try {
            QBPropertyDefinitionJSON::decode(json);
            ADD_FAILURE() << r.key << " accepted";
        } catch (const QBPropertyDefinitionError& e) {
            EXPECT_THAT(e.what(), testing::HasSubstr(r.says));
        }
    }
}

// MARK: Store: reading

TEST_F(PropertySchemaStoreTest, WithoutAFileOnlyTheBuiltInIsThereAndUserDefinitionsSortByCreation) {
    EXPECT_EQ(store.definitions(), std::vector<QBPropertyDefinition>{QBBuiltInProperties::manuscriptRole()});
    EXPECT_FALSE(fs::exists(file));

    store.add(makeDefinition("later", QBPropertyType::text, kNoon + hours{1}));
    store.add(makeDefinition("Tags", QBPropertyType::multiSelect, kNoon));
    store.add(makeDefinition("Moods", QBPropertyType::multiSelect, kNoon + hours{2}));
    EXPECT_EQ(names(store.definitions()), (std::vector<std::string>{"manuscript-role", "Tags", "later", "Moods"}));
    EXPECT_EQ(store.definition("TAGS")->name, "Tags");
    EXPECT_EQ(store.definition("manuscript-ROLE")->id, QBBuiltInProperties::kManuscriptRoleID);
    EXPECT_EQ(store.definition("nothing"), std::nullopt);
    EXPECT_EQ(store.multiSelectNames(), (std::set<std::string>{"moods", "tags"}));
    EXPECT_EQ(&QBPropertySchemaStore::forCollection(collection.path() / "."), &store) << "one store per folder";
}

TEST_F(PropertySchemaStoreTest, AStoredDefinitionNamedLikeTheBuiltInDoesNotShadowIt) {
    auto impostor = makeDefinition("Manuscript-Role", QBPropertyType::text, QBInstant{} - hours{1});
    collection.write(".properties/schema.json", QBJSON::write(nlohmann::json::array({QBPropertyDefinitionJSON::encode(impostor)})));
    const auto list = store.definitions();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0], QBBuiltInProperties::manuscriptRole());
}

TEST_F(PropertySchemaStoreTest, TheCacheRechecksTheFileStampOnlyAfterTwoSeconds) {
    store.add(makeDefinition("a"));
    EXPECT_EQ(names(store.definitions()), (std::vector<std::string>{"manuscript-role", "a"}));

    // Another device adds "b".
    auto b = makeDefinition("b", QBPropertyType::text, kNoon + seconds{1});
    auto stored = nlohmann::json::parse(collection.read(".properties/schema.json"));
    stored.push_back(QBPropertyDefinitionJSON::encode(b));
    collection.write(".properties/schema.json", QBJSON::write(stored));
    {
        QBScopedClock later(kNoon + milliseconds{1999}, "UTC");
        EXPECT_EQ(names(store.definitions()), (std::vector<std::string>{"manuscript-role", "a"})) << "within 2 s: cached";
    }
    {
        QBScopedClock later(kNoon + seconds{2}, "UTC");
        EXPECT_EQ(names(store.definitions()), (std::vector<std::string>{"manuscript-role", "a", "b"}));
    }

    // Same size and the same modification time: the stamp is unchanged, so the cache stands.
    const auto mtime = fs::last_write_time(file);
    std::string text = collection.read(".properties/schema.json");
    text.replace(text.find("\"b\""), 3, "\"c\"");
    collection.write(".properties/schema.json", text);
    fs::last_write_time(file, mtime);
    {
        QBScopedClock later(kNoon + seconds{10}, "UTC");
        EXPECT_EQ(names(store.definitions()), (std::vector<std::string>{"manuscript-role", "a", "b"}));
        store.invalidate();
        EXPECT_EQ(names(store.definitions()), (std::vector<std::string>{"manuscript-role", "a", "c"}));
    }
}

// MARK: Store: changes

TEST_F(PropertySchemaStoreTest, AddRefusesReservedUnwritableAndDuplicateNamesWithTheirMessages) {
    store.add(makeDefinition("Status"));
    posted = 0;
    const std::string before = collection.read(".properties/schema.json");
    struct Row {
        std::string name;
        SchemaCase kind;
        std::string message;
    };
    std::vector<Row> rows = {
        {"status", SchemaCase::duplicateName, "A property named 'status' already exists."},
        {"STATUS", SchemaCase::duplicateName, "A property named 'STATUS' already exists."},
        {"x:y", SchemaCase::invalidName, "'x:y' cannot be a property name: it contains ':'."},
        {"", SchemaCase::invalidName, "'' cannot be a property name: it is empty."},
        {" padded", SchemaCase::invalidName, "' padded' cannot be a property name: it starts or ends with white space."},
        {"two\nlines", SchemaCase::invalidName, "'two\nlines' cannot be a property name: it contains a line break."},
        {"a\u2028b", SchemaCase::invalidName, "'a\u2028b' cannot be a property name: it contains a line break."},
    };
    // The schema's reserved names and every key the front matter reader takes for its own, letter case ignored.
    for (std::string reserved : {"Title", "ID", "created", "Manuscript-Role", "qb-anything", "QB-Cursor", "tasks", "Folded",
                                 "cursor", "daily", "HASH"})
        rows.push_back({reserved, SchemaCase::protectedKeyCollision, "'" + reserved + "' is a reserved system property and cannot be used."});
    for (const auto& r : rows) {
        auto e = schemaError([&] { store.add(makeDefinition(r.name)); });
        ASSERT_TRUE(e) << r.name;
        EXPECT_EQ(e->kind(), r.kind) << r.name;
        EXPECT_EQ(e->what(), r.message);
    }
    EXPECT_EQ(collection.read(".properties/schema.json"), before);
    EXPECT_EQ(posted, 0);
    // Names that only resemble reserved ones are fine.
    for (std::string fine : {"identity", "titles", "hashtags", "qb", "status-qb-", "Ünïcode Name"}) store.add(makeDefinition(fine));
    EXPECT_EQ(posted, 6);
}

TEST_F(PropertySchemaStoreTest, AddWritesTheFilePrettyWithSortedKeysAndPostsOnce) {
    auto d = makeDefinition("Status", QBPropertyType::singleSelect);
    d.id = *QBUUID::parse("6F9619FF-8B86-D011-B42D-00C04FC964FF");
    d.options = {"todo", "done"};
    // Observers are told once the new schema reads back, and may read it at once.
    std::optional<QBPropertyDefinition> seenByObserver;
    QBObservation reader(QBPropertySchemaStore::kChangedNotification, [&](const QBNotification& n) {
        EXPECT_EQ(n.userInfo["root"], store.root().string());
        seenByObserver = store.definition("Status");
    });
    store.add(d);
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(seenByObserver, d);
    EXPECT_EQ(collection.read(".properties/schema.json"), R"([
  {
    "createdDate": "2024-05-01T12:00:00Z",
    "id": "6F9619FF-8B86-D011-B42D-00C04FC964FF",
    "name": "Status",
    "options": [
      "todo",
      "done"
    ],
    "type": "singleSelect"
  }
]
)");
    EXPECT_EQ(store.definition("status"), d) << "the cache was dropped: the new definition shows at once";
}

TEST_F(PropertySchemaStoreTest, UpdateAndRemoveRefuseTheBuiltInAndUnknownIdsAndCheckRenames) {
    auto status = makeDefinition("Status");
    auto mood = makeDefinition("Mood");
    store.add(status);
    store.add(mood);
    posted = 0;

    auto builtIn = QBBuiltInProperties::manuscriptRole();
    builtIn.name = "role";  // the message names the built-in as it is, not the caller's copy
    const std::string builtInMessage = "Built-in property 'manuscript-role' cannot be modified or deleted.";
    EXPECT_EQ(schemaError([&] { store.update(builtIn); })->what(), builtInMessage);
    EXPECT_EQ(schemaError([&] { store.remove(QBBuiltInProperties::kManuscriptRoleID); })->what(), builtInMessage);

    const auto stranger = makeDefinition("Stranger");
    const std::string notFound = "No property definition found with ID " + stranger.id.string() + ".";
    EXPECT_EQ(schemaError([&] { store.update(stranger); })->what(), notFound);
    EXPECT_EQ(schemaError([&] { store.remove(stranger.id); })->what(), notFound);

    auto renamed = mood;
    renamed.name = "status";
    EXPECT_EQ(schemaError([&] { store.update(renamed); })->kind(), SchemaCase::duplicateName);
    renamed.name = "qb-mood";
    EXPECT_EQ(schemaError([&] { store.update(renamed); })->kind(), SchemaCase::protectedKeyCollision);
    renamed.name = "manuscript-role";
    EXPECT_EQ(schemaError([&] { store.update(renamed); })->kind(), SchemaCase::protectedKeyCollision);
    EXPECT_EQ(posted, 0);

    // A definition does not collide with itself; the change replaces it in place.
    renamed.name = "MOOD";
    renamed.options = {"calm"};
    store.update(renamed);
    EXPECT_EQ(names(store.definitions()), (std::vector<std::string>{"manuscript-role", "Status", "MOOD"}));
    EXPECT_EQ(store.definition("mood")->options, std::vector<std::string>{"calm"});
    store.remove(status.id);
    EXPECT_EQ(names(store.definitions()), (std::vector<std::string>{"manuscript-role", "MOOD"}));
    EXPECT_EQ(posted, 2);
}

TEST_F(PropertySchemaStoreTest, ConcurrentAddsAreAllKept) {
    // Without serialised read-modify-write, one thread's write would drop the other's additions.
    auto addMany = [this](const std::string& prefix) {
        for (int i = 0; i < 15; ++i) store.add(makeDefinition(prefix + std::to_string(i)));
    };
    std::thread a(addMany, "a"), b(addMany, "b");
    a.join();
    b.join();
    EXPECT_EQ(store.definitions().size(), 31u);
    EXPECT_EQ(nlohmann::json::parse(collection.read(".properties/schema.json")).size(), 30u);
}

TEST_F(PropertySchemaStoreTest, AFailedWriteIsReportedAndNothingIsPosted) {
    collection.write(".properties", "a file where the folder should be");
    EXPECT_EQ(store.definitions().size(), 1u);
    EXPECT_THROW(store.add(makeDefinition("Status")), QBFileError);
    EXPECT_EQ(posted, 0);
    EXPECT_EQ(collection.read(".properties"), "a file where the folder should be");
}

// MARK: Store: files it must not rewrite

TEST_F(PropertySchemaStoreTest, AFileThatDoesNotReadInFullIsReadAsFarAsItGoesButNeverRewritten) {
    const auto kept = makeDefinition("Kept");
    const nlohmann::json keptJSON = QBPropertyDefinitionJSON::encode(kept);
    struct Row {
        std::string what;
        std::string text;                  // the file's bytes; empty: a folder in its place
        std::vector<std::string> listed;   // what definitions() still shows
        std::string log;                   // the log line's start
        std::string problem;               // in the mutation's message
    };
    const std::vector<Row> rows = {
        {"unreadable", "", {"manuscript-role"}, "⚠️ QBPropertySchemaStore: Cannot read schema file", "cannot be read"},
        {"not JSON", "[{\"id\": ", {"manuscript-role"}, "⚠️ QBPropertySchemaStore: Cannot decode schema file", "it is not JSON"},
        {"not an array", keptJSON.dump(), {"manuscript-role"}, "⚠️ QBPropertySchemaStore: Cannot decode schema file",
         "it is not a JSON array"},
        {"a bad element", nlohmann::json::array({keptJSON, {{"name", "broken"}}}).dump(), {"manuscript-role", "Kept"},
         "⚠️ QBPropertySchemaStore: Cannot decode schema file", "element 1: property definition: missing key “id”"},
        {"not UTF-8", "[\"\xff\"]", {"manuscript-role"}, "⚠️ QBPropertySchemaStore: Cannot decode schema file", "it is not JSON"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        fs::remove_all(file);
        if (r.text.empty()) fs::create_directories(file);
        else collection.write(".properties/schema.json", r.text);
        store.invalidate();
        LogCapture log;
        EXPECT_EQ(names(store.definitions()), r.listed);
        ASSERT_FALSE(LogCapture::lines().empty());
        EXPECT_THAT(LogCapture::lines()[0], testing::StartsWith(r.log));
        EXPECT_THAT(LogCapture::lines()[0], testing::HasSubstr(file.string()));

        auto other = makeDefinition("Other");
        for (auto e : {schemaError([&] { store.add(other); }), schemaError([&] { store.update(kept); }),
                       schemaError([&] { store.remove(kept.id); })}) {
            ASSERT_TRUE(e);
            EXPECT_EQ(e->kind(), SchemaCase::schemaFileUnusable);
            EXPECT_EQ(e->file(), file);
            EXPECT_THAT(e->what(), testing::HasSubstr("“" + file.string() + "” "));
            EXPECT_THAT(e->what(), testing::HasSubstr(r.problem));
        }
        if (!r.text.empty()) {
            EXPECT_EQ(collection.read(".properties/schema.json"), r.text);
        }
        EXPECT_EQ(posted, 0);
    }
}

TEST_F(PropertySchemaStoreTest, DefinitionsOfUnknownTypesAndUnknownKeysSurviveARewrite) {
    const nlohmann::json future = {{"id", "11111111-2222-4333-8444-555555555555"},
                                   {"name", "Location"},
                                   {"type", "geoPoint"},
                                   {"options", nlohmann::json::array()},
                                   {"createdDate", "2024-01-01T00:00:00Z"},
                                   {"precision", 6}};
    auto known = QBPropertyDefinitionJSON::encode(makeDefinition("Formula", QBPropertyType::derived));
    known["expression"] = nlohmann::json::parse(R"({"concat": {"_0": [{"text": {"_0": "x"}}, {"number": {"_0": 1.50}}]}})");
    known["colour"] = "teal";
    collection.write(".properties/schema.json", QBJSON::write(nlohmann::json::array({future, known})));

    EXPECT_EQ(names(store.definitions()), (std::vector<std::string>{"manuscript-role", "Formula"}));
    EXPECT_EQ(store.definition("formula")->otherKeys, (nlohmann::json{{"colour", "teal"}}));
    // The unknown definition's name is taken all the same.
    EXPECT_EQ(schemaError([&] { store.add(makeDefinition("location")); })->kind(), SchemaCase::duplicateName);

    auto formula = *store.definition("Formula");
    formula.isRequired = true;
    store.update(formula);
    store.add(makeDefinition("New"));
    const auto written = nlohmann::json::parse(collection.read(".properties/schema.json"));
    ASSERT_EQ(written.size(), 3u);
    EXPECT_EQ(written[0], future);
    auto expectedKnown = known;
    expectedKnown["isRequired"] = true;
    EXPECT_EQ(written[1], expectedKnown);
    EXPECT_NE(collection.read(".properties/schema.json").find("\"_0\": 1.5"), std::string::npos)
        << "the expression's numbers are written as read";
}

}  // namespace

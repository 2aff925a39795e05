// `quillbook view` as a user runs it: saving a view from a file, running it as a table with
// groups, totals and a summary, as JSON and CSV, and refusing what it cannot read.
#include "support/QBTestSupport.hpp"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

namespace {

std::string viewNote(const std::string& id, const std::string& properties, const std::string& body) {
    return "---\nid: " + id + "\ncreated: 2024-05-01T09:30:00Z\n" + properties + "---\n" + body;
}

TEST(ViewCommand, SaveRunAsTableJSONAndCSVThenDelete) {
    QBTempHome home;
    QBTempDir collection;
    const std::string at = " --path '" + collection.path().string() + "'";
    collection.write("Dune.md", viewNote("11111111-1111-4111-8111-111111111111", "topics: [sf, classic]\npages: 412\n", "# Dune\n#reading\n"));
    collection.write("Emma.md", viewNote("22222222-2222-4222-8222-222222222222", "topics: classic\npages: 474\n", "# Emma\n#reading\n"));
    collection.write("Neuromancer.md", viewNote("33333333-3333-4333-8333-333333333333", "topics: sf\npages: ten\n", "# Neuromancer\n#reading\n"));
    collection.write("Groceries.md", viewNote("44444444-4444-4444-8444-444444444444", "topics: sf\n", "# Groceries\n"));
    ASSERT_EQ(QBRunQuillbook("collections add '" + collection.path().string() + "'").status, 0);
    ASSERT_EQ(QBRunQuillbook("props add topics multiSelect --options sf,classic" + at).status, 0);

    const std::string view = R"({
      "id": "6F9619FF-8B86-D011-B42D-00C04FC964FF", "name": "Books", "createdDate": "2024-05-01T00:00:00Z",
      "filterCombiner": "all", "filterRules": [{"field": "tag", "op": "isUnder", "value": "reading"}],
      "propertyFilterRules": [{"propertyName": "topics", "op": "isNotEmpty", "value": ""}],
      "columns": [
        {"id": "00000000-0000-4000-8000-00000000000A", "kind": {"builtIn": {"_0": "title"}}},
        {"id": "00000000-0000-4000-8000-00000000000B", "kind": {"userProperty": {"name": "topics"}}},
        {"id": "00000000-0000-4000-8000-00000000000C", "kind": {"userProperty": {"name": "pages"}}},
        {"id": "00000000-0000-4000-8000-00000000000D", "kind": {"computed": {"_0": {"id": "00000000-0000-4000-8000-00000000000D",
          "label": "All pages", "expression": {"aggregate": {"op": "sum", "source": {"property": {"name": "pages"}}}}}}}}
      ],
      "sortColumn": "prop:pages", "sortAscending": false, "groupByColumn": "prop:topics"
    })";
    collection.write("books.json", view);
    for (const char* help : {"view --help", "view list --help", "view show --help", "view run --help", "view save --help", "view delete --help"})
        EXPECT_EQ(QBRunQuillbook(help).status, 0) << help;
    EXPECT_EQ(QBRunQuillbook("view save '" + (collection / "books.json").string() + "'" + at).out, "6F9619FF-8B86-D011-B42D-00C04FC964FF\n");
    EXPECT_TRUE(std::filesystem::exists(collection / ".dbviews/6F9619FF-8B86-D011-B42D-00C04FC964FF.json"));

    const auto table = QBRunQuillbook("view run books" + at);
    ASSERT_EQ(table.status, 0) << table.out;
    EXPECT_THAT(table.out, testing::StartsWith("Title        topics       pages  All pages\n"));
    // Sorted by pages, most first, with the unreadable "ten" last; grouped in that order. An
    // aggregate shows "—" in rows and its figure in the summary.
    EXPECT_THAT(table.out, testing::HasSubstr("▸ classic\nEmma         classic      474    —\n  Total (1 note)\n"
                                              "▸ sf, classic\nDune         sf, classic  412    —\n  Total (1 note)\n"
                                              "▸ sf\nNeuromancer  sf           ten    —\n  Total (1 note)\n"));
    EXPECT_THAT(table.out, testing::HasSubstr("\n                                 886\nTotal (3 notes)\n"));

    const auto json = nlohmann::json::parse(QBRunQuillbook("view run Books --json" + at).out);
    EXPECT_EQ(json["rows"].size(), 3u);
    EXPECT_EQ(json["rows"][0]["cells"]["built:title"], "Emma");
    EXPECT_EQ(json["summary"]["comp:00000000-0000-4000-8000-00000000000D"], "886");
    EXPECT_EQ(json["groups"][0]["total"], "Total (1 note)");

    EXPECT_EQ(QBRunQuillbook("view run 6F9619FF-8B86-D011-B42D-00C04FC964FF --csv" + at).out,
              "Title,topics,pages,All pages\r\nEmma,classic,474,—\r\nDune,\"sf, classic\",412,—\r\nNeuromancer,sf,ten,—\r\n");

    collection.write("bad.json", R"({"id": "6F9619FF-8B86-D011-B42D-00C04FC964FF", "name": "X", "createdDate": "2024-05-01T00:00:00Z",
                                     "columns": [{"id": "00000000-0000-4000-8000-00000000000A", "kind": {"chart": {}}}]})");
    const auto refused = QBRunQuillbook("view save '" + (collection / "bad.json").string() + "'" + at);
    EXPECT_EQ(refused.status, 1);
    EXPECT_THAT(refused.out, testing::HasSubstr("bad.json"));
    EXPECT_THAT(refused.out, testing::HasSubstr("chart"));
    EXPECT_EQ(QBRunQuillbook("view run Nothing" + at).status, 1);

    EXPECT_EQ(QBRunQuillbook("view delete books" + at).status, 0);
    EXPECT_EQ(QBRunQuillbook("view list" + at).out, "No views yet (quillbook view save FILE.json adds one).\n");
}

}  // namespace

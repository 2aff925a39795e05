#include "support/QBTestSupport.hpp"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>

namespace {
std::string run(const std::string& arguments) { return QBRunQuillbook(arguments).out; }
}  // namespace

// Positions and lines are the file's: the front matter is skipped but counted.
TEST(LexerCommand, TokensOfTheBodyWithFilePositions) {
    QBTempDir dir;
    dir.write("note.md", "---\nid: 1\n---\né #tag\n");
    auto tokens = nlohmann::json::parse(run("tokens --json " + (dir / "note.md").string()));
    ASSERT_EQ(tokens.size(), 5u);
    EXPECT_EQ(tokens[2]["kind"], "tag");
    EXPECT_EQ(tokens[2]["text"], "#tag");
    EXPECT_EQ(tokens[2]["line"], 4);
    EXPECT_EQ(tokens[2]["location"], 17);
    EXPECT_EQ(tokens[4]["kind"], "end");
    auto utf16 = nlohmann::json::parse(run("tokens --json --utf16 " + (dir / "note.md").string()));
    EXPECT_EQ(utf16[2]["location"], 16);

    dir.write("bad.md", "a\xFF");
    EXPECT_NE(run("tokens " + (dir / "bad.md").string()).find("bad.md"), std::string::npos);
}

// The part of a linking line a backlinks list shows: cut between scalars around the link.
#include "QBCore/index/lookup/QBBacklinkSnippet.hpp"
#include "QBCore/platform/QBUnicode.hpp"

#include <gtest/gtest.h>

namespace {
std::size_t scalars(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t pos = 0; pos < text.size(); ++n) QBUnicode::decode(text, pos);
    return n;
}
std::string repeat(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}
}  // namespace

TEST(BacklinkSnippet, CutsAroundTheLinkOnScalarBoundaries) {
    const std::string a60 = repeat("a", 60), b60 = repeat("b", 60);
    const std::string e60 = repeat("é", 60), cjk60 = repeat("漢", 60), emoji60 = repeat("🙂", 60);
    struct Case {
        const char* what;
        std::string line, reference;
        std::string expected;  // "" when only the properties below are checked
        bool cutBefore, cutAfter;
    };
    const std::vector<Case> cases = {
        {"short line kept whole, indentation dropped", "\t\t- see [[Plan]] today  ", "Plan", "- see [[Plan]] today", false, false},
        {"ASCII, link in the middle", a60 + "[[Plan]]" + b60, "Plan", "…" + repeat("a", 46) + "[[Plan]]" + repeat("b", 46) + "…",
         true, true},
        {"two-byte letters", e60 + "[[Plan]]" + e60, "Plan", "…" + repeat("é", 46) + "[[Plan]]" + repeat("é", 46) + "…", true, true},
        {"CJK and emoji", cjk60 + "[[計画]]" + emoji60, "計画", "…" + repeat("漢", 47) + "[[計画]]" + repeat("🙂", 47) + "…", true,
         true},
        {"link near the start", "[[Plan]] " + repeat("x", 150), "Plan", "[[Plan]] " + repeat("x", 91) + "…", false, true},
        {"link near the end", repeat("x", 150) + " [[Plan]]", "Plan", "…" + repeat("x", 91) + " [[Plan]]", true, false},
        {"the named link, not the first", "[[Other]] " + a60 + b60 + " [[ Plan ]] end", "Plan", "", true, false},
        {"link longer than the snippet", "intro [[" + repeat("p", 120) + "]] outro", repeat("p", 120), "", true, true},
        {"no link at all", repeat("z", 130), "Plan", repeat("z", 100) + "…", false, true},
    };
    for (const auto& c : cases) {
        const auto s = QBBacklinkSnippet::make(c.line, c.reference);
        EXPECT_TRUE(QBUnicode::isValidUTF8(s.text)) << c.what;
        if (!c.expected.empty()) {
            EXPECT_EQ(s.text, c.expected) << c.what;
        }
        EXPECT_EQ(s.text.starts_with("…"), c.cutBefore) << c.what << ": " << s.text;
        EXPECT_EQ(s.text.ends_with("…"), c.cutAfter) << c.what << ": " << s.text;
        const std::size_t marks = (c.cutBefore ? 1 : 0) + (c.cutAfter ? 1 : 0);
        if (c.cutBefore || c.cutAfter) {
            EXPECT_EQ(scalars(s.text), 100 + marks) << c.what;
        }
        const std::string link = s.text.substr(s.linkOffset, s.linkLength);
        if (std::string(c.what) == "no link at all") {
            EXPECT_EQ(s.linkLength, 0u);
        } else if (std::string(c.what) == "link longer than the snippet") {
            EXPECT_TRUE(s.text.starts_with("…[[ppp")) << s.text;
            EXPECT_EQ(link, s.text.substr(std::string("…").size(), 100));
        } else {
            EXPECT_TRUE(link.starts_with("[[") && link.ends_with("]]")) << c.what << ": " << link;
            EXPECT_EQ(QBUnicode::trimmed(link.substr(2, link.size() - 4)), c.reference) << c.what;
        }
    }
}

TEST(BacklinkSnippet, WholeLineAndHighlight) {
    const std::string line = "\t" + repeat("w ", 80) + "[[Plan]] and more";
    const auto whole = QBBacklinkSnippet::make(line, "Plan", QBBacklinkSnippet::kWholeLine);
    EXPECT_EQ(whole.text, line.substr(1));
    EXPECT_EQ(QBBacklinkSnippet::highlighted(whole, "<", ">"), repeat("w ", 80) + "<[[Plan]]> and more");
    const auto none = QBBacklinkSnippet::make("plain words", "Plan");
    EXPECT_EQ(QBBacklinkSnippet::highlighted(none, "<", ">"), "plain words");
}

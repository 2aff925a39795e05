// Multi-select values: both forms read and written, quoting only what a YAML reader would
// misread, and every written list reading back as the same items.
#include "QBCore/query/QBMultiSelectValue.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using Form = QBMultiSelectValue::Form;
using Items = std::vector<std::string>;

TEST(MultiSelectValue, ParseReadsBothFormsQuotesAndDropsEmptyItems) {
    struct Case {
        std::string text;
        Items items;
    };
    const std::vector<Case> cases = {
        {R"([a, "b, c", 'it''s'])", {"a", "b, c", "it's"}},
        {"a,,b", {"a", "b"}},
        {"[]", {}},
        {"", {}},
        {"  \t ", {}},
        {" red ,  green , ", {"red", "green"}},
        {"single", {"single"}},
        {R"(  [ x ,y ]  )", {"x", "y"}},
        // Inside quotes white space and commas are the item's; outside they are not.
        {R"([" padded ", 'a,b'])", {" padded ", "a,b"}},
        {R"(["say \"hi\"", "back\\slash"])", {"say \"hi\"", "back\\slash"}},
        {R"(["", '', x])", {"x"}},
        // An unclosed quote runs to the end of the list.
        {R"([a, "b, c])", {"a", "b, c"}},
        // Comma form knows no quotes: they stay part of the item.
        {R"("a", b)", {"\"a\"", "b"}},
        {"[a]x", {"[a]x"}},
        {"[", {"["}},
        {"Ünïcode, 日本", {"Ünïcode", "日本"}},
    };
    for (const auto& c : cases) EXPECT_EQ(QBMultiSelectValue::parse(c.text), c.items) << c.text;
}

TEST(MultiSelectValue, FormIsFlowOnlyForABracketedText) {
    struct Case {
        std::optional<std::string> text;
        Form form;
    };
    const std::vector<Case> cases = {
        {"[a]", Form::flow}, {"  [a, b]\t", Form::flow}, {"[]", Form::flow}, {"[", Form::comma},
        {"a, b", Form::comma}, {"[a", Form::comma},     {"", Form::comma},   {std::nullopt, Form::comma},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QBMultiSelectValue::form(c.text ? std::optional<std::string_view>(*c.text) : std::nullopt), c.form)
            << c.text.value_or("(none)");
        if (c.text) {
            EXPECT_EQ(QBMultiSelectValue::isFlowForm(*c.text), c.form == Form::flow) << *c.text;
        }
    }
}

TEST(MultiSelectValue, FormatQuotesOnlyWhatAYAMLReaderWouldMisread) {
    EXPECT_EQ(QBMultiSelectValue::format({"yes", "x:y", "-1", "plain"}, Form::flow), R"(["yes", "x:y", "-1", plain])");
    EXPECT_EQ(QBMultiSelectValue::format({" a ", "", "b"}, Form::comma), "a, b");
    EXPECT_EQ(QBMultiSelectValue::format({" ", ""}, Form::flow), std::nullopt);
    EXPECT_EQ(QBMultiSelectValue::format({}, Form::comma), std::nullopt);

    struct Case {
        std::string item;
        bool quoted;
    };
    std::vector<Case> cases = {
        {"plain", false}, {"two words", false}, {"über", false}, {"a-b", false}, {"a?", false}, {"1.2.3", false},
        {"-x", true},     {"?x", true},         {"TRUE", true},  {"No", true},   {"on", true},  {"off", true},
        {"null", true},   {"~", true},          {"42", true},    {"-3.5", true}, {"1e3", true}, {".5", true},
    };
    for (char c : std::string(",[]{}#:\"'&*!|>%@`")) cases.push_back({std::string("a") + c + "b", true});
    for (const auto& c : cases) {
        const std::string q = QBMultiSelectValue::quoteItem(c.item);
        EXPECT_EQ(q != c.item, c.quoted) << c.item << " → " << q;
    }
    EXPECT_EQ(QBMultiSelectValue::quoteItem(R"(a"b\c)"), R"("a\"b\\c")");
}

TEST(MultiSelectValue, AFlowListReadsBackAsTheItemsWritten) {
    const std::vector<Items> lists = {
        {"a", "b, c", "it's"},
        {"yes", "x:y", "-1", "plain"},
        {R"(back\slash)", R"(say "hi")", R"(\")", "[nested]", "{map}", "# not a comment"},
        {"日本", "ÄÖÜ", "a b"},
    };
    for (const auto& items : lists) {
        const auto text = QBMultiSelectValue::format(items, Form::flow);
        ASSERT_TRUE(text);
        EXPECT_EQ(QBMultiSelectValue::parse(*text), items) << *text;
    }
}

TEST(MultiSelectValue, ContainsAndNormalizeIgnoreFormAndLetterCase) {
    const std::string flow = R"([Red, "b, c"])";
    EXPECT_TRUE(QBMultiSelectValue::contains(flow, " red "));
    EXPECT_TRUE(QBMultiSelectValue::contains(flow, "B, C"));
    EXPECT_FALSE(QBMultiSelectValue::contains(flow, "b"));
    EXPECT_TRUE(QBMultiSelectValue::contains("Äpfel, Birnen", "äPFEL"));
    EXPECT_FALSE(QBMultiSelectValue::contains("", ""));
    EXPECT_EQ(QBMultiSelectValue::normalize(flow), "Red, b, c");
    EXPECT_EQ(QBMultiSelectValue::normalize("a ,, b"), "a, b");
    EXPECT_EQ(QBMultiSelectValue::normalize("[]"), "");
}

}  // namespace

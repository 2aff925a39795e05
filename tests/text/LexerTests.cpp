#include "QBCore/text/AltLexer.hpp"
#include "QBCore/text/Lexer.hpp"

#include <gtest/gtest.h>

namespace {

// The stream as "kind(payload)" joined by " · ", leaving out the tabLevel(0) that starts every
// unindented line and the final end, so expectations read like the text.
std::string lexed(std::string_view text, std::shared_ptr<const QBProjectTermsSnapshot> terms = nullptr,
                  LexPunctuation punctuation = LexPunctuation::standard()) {
    std::string out;
    for (const LToken& t : LexAll(text, std::move(terms), punctuation)) {
        if (t.kind == LTokenKind::end || (t.kind == LTokenKind::tabLevel && t.number == 0)) continue;
        if (!out.empty()) out += " · ";
        out += LTokenDescription(t);
    }
    return out;
}

// Tokens tile the text: each starts where the previous ended, the last ends at the text's end.
void expectTiles(std::string_view text, const std::vector<LToken>& tokens) {
    std::size_t at = 0;
    for (const LToken& t : tokens) {
        ASSERT_EQ(t.location, at) << LTokenDescription(t) << " in \"" << text << "\"";
        at += t.length;
        ASSERT_LE(at, text.size());
    }
    EXPECT_EQ(at, text.size());
    ASSERT_FALSE(tokens.empty());
    EXPECT_EQ(tokens.back().kind, LTokenKind::end);
}

struct Case {
    const char* text;
    const char* tokens;
};

void expectCases(const std::vector<Case>& cases, std::shared_ptr<const QBProjectTermsSnapshot> terms = nullptr) {
    for (const Case& c : cases) {
        EXPECT_EQ(lexed(c.text, terms), c.tokens) << "text: \"" << c.text << "\"";
        expectTiles(c.text, LexAll(c.text, terms));
    }
}

}  // namespace

TEST(LexerLineStart, MarkersAsTheRowClassifierReadsThem) {
    expectCases({
        {"# Title", "heading(1) · string(Title)"},
        {"## ", "heading(2)"},
        {"###### Six", "heading(6) · string(Six)"},
        {"####### Seven", "string(####### Seven)"},
        {"#", "string(#)"},
        {"#\nx", "string(#) · eol · string(x)"},
        {"# ", "string(# )"},
        {"  # Indented", "tabLevel(1) · string(# Indented)"},
        {"- item", "unordered(-) · string(item)"},
        {"* item", "unordered(*) · string(item)"},
        {"-item", "string(-item)"},
        {"---", "string(---)"},
        {"- [ ] open", "task · string(open)"},
        {"- [x] done", "doneTask · string(done)"},
        {"- [X] done", "doneTask · string(done)"},
        {"- [/] going", "inProgressTask · string(going)"},
        {"- [-] dropped", "cancelledTask · string(dropped)"},
        {"- [ ]", "task"},
        {"- [ ]a", "string(- ) · bracket( ) · string(a)"},
        {"* [ ] star", "unordered(*) · bracket( ) · string( star)"},
        {"> quoted", "blockQuote(> ) · string(quoted)"},
        {"> > - [ ] deep", "blockQuote(> > ) · task · string(deep)"},
        {">no", "string(>no)"},
        {"> [!TIP] Be kind #x", "blockQuote(> ) · admonition(TIP, Be kind #x) · string(Be kind ) · tag(#x)"},
        {"```swift", "codeBlockFence(swift)"},
        {"```", "codeBlockFence()"},
        {"\t```swift", "tabLevel(1) · string(```swift)"},
        {"12. twelve", "ordered(12) · string(twelve)"},
        {"0. zero", "string(0. zero)"},
        {"1) no", "string(1) no)"},
        {"1.no", "string(1.no)"},
        {"99999999999999999999. big", "string(99999999999999999999. big)"},
        {"| a | b |", "string(|) · string( a | b |)"},
        {"<!-- note --> after", "htmlComment(<!-- note -->) · string( after)"},
        {"  <!-- note -->", "tabLevel(1) · string(<!-- note -->)"},
        {"<!-- open", "string(<!-- open)"},
        {"\t\tx\n  y\n     z\n\t  w", "tabLevel(2) · string(x) · eol · tabLevel(1) · string(y) · eol · tabLevel(2) · string(z) · eol · tabLevel(2) · string(w)"},
        {std::string(30, '\t').append("x").c_str(), "tabLevel(22) · string(x)"},
    });
}

TEST(LexerInline, ConstructsAndTheirPayloads) {
    expectCases({
        {"a #b/c-d e", "string(a ) · tag(#b/c-d) · string( e)"},
        {"#a_b", "tag(#a) · string(_b)"},
        {"#go+", "tag(#go) · string(+)"},
        {"a#b #1 #", "string(a#b #1 #)"},
        {"(#x) **#y**", "string(() · tag(#x) · string() ) · leftBold · tag(#y) · rightBold"},
        {"`code` ``a`b``", "inlineCode(code) · string( ) · inlineCode(a`b)"},
        {"`a`` b", "string(`a`` b)"},
        {"[[Note]] [^1] [a](b) ![alt](p.png)", "backLink(Note) · string( ) · footnoteRef(1) · string( ) · bracket(a) · url(b) · string( ) · image(p.png, alt)"},
        {"[[a] b]]", "string([) · bracket(a) · string( b]])"},
        {"[^]", "bracket(^)"},
        {"[w](https://x.org/A_(b)) c", "bracket(w) · url(https://x.org/A_(b)) · string( c)"},
        {"x](y)", "string(x]) · url(y)"},
        {"@20250301 @2025-03-01", "dateRef(@20250301) · string( ) · dateRef(@2025-03-01)"},
        {"a@20250301 @2025030 @20250301x @ x", "string(a@20250301 @2025030 @20250301x @ x)"},
        {"a: b, c=d ~e! (f)", "string(a: b, c=d ~e! (f))"},
    });
}

TEST(LexerDelimiters, PairingAndLookAhead) {
    expectCases({
        {"**b**", "leftBold · string(b) · rightBold"},
        {"*e*", "leftEmphasis · string(e) · rightEmphasis"},
        {"==h== ::l:: ~~s~~", "leftHighlight · string(h) · rightHighlight · string( ) · legacyLeftHighlight · string(l) · legacyRightHighlight · string( ) · leftStrikethrough · string(s) · rightStrikethrough"},
        {"***x***", "leftBold · leftEmphasis · string(x) · rightEmphasis · rightBold"},
        {"**b", "string(**b)"},
        {"** b**", "string(** b**)"},
        {"**a\nb**", "string(**a) · eol · string(b**)"},
        {"**a **b** c**", "leftBold · string(a ) · leftBold · string(b) · rightBold · string( c) · rightBold"},
        // Closing an outer opener removes what was opened after it.
        {"*a **b* c**", "leftEmphasis · string(a ) · leftBold · string(b) · rightEmphasis · string( c**)"},
        // The look-ahead steps over brackets, link targets, code and images.
        {"**a `b**` c", "string(**a ) · inlineCode(b**) · string( c)"},
        {"**a [x**] b**", "leftBold · string(a ) · bracket(x**) · string( b) · rightBold"},
        {"x**y**z", "string(x) · leftBold · string(y) · rightBold · string(z)"},
        {"==== a", "string(==== a)"},
        {"std::vector and std::map", "string(std) · legacyLeftHighlight · string(vector and std) · legacyRightHighlight · string(map)"},
    });
}

TEST(LexerDelimiters, StacksAreVisibleMidLineAndEmptiedAtEveryNewline) {
    AltLexer alt("**a ==b== c**\n**x");
    std::vector<std::vector<DelimiterKind>> seen;
    for (LToken t = alt.next(); t.kind != LTokenKind::end; t = alt.next())
        if (t.kind == LTokenKind::string || t.kind == LTokenKind::eol) seen.push_back(alt.delimiterStack());
    using K = DelimiterKind;
    EXPECT_EQ(seen, (std::vector<std::vector<K>>{{K::bold}, {K::bold, K::highlight}, {K::bold}, {}, {}}));
}

TEST(LexerTaskMeta, DefaultKeywordsOnlyInTaskLinesAtWordStarts) {
    expectCases({
        {"- [ ] a due:2025-03-01 priority:high context:home,Work project:Acme done:2025-03-02",
         "task · string(a ) · taskMeta(due, 2025-03-01) · string( ) · taskMeta(priority, high) · string( ) · "
         "taskMeta(context, home,Work) · string( ) · taskMeta(project, Acme) · string( ) · taskMeta(done, 2025-03-02)"},
        {"- [ ] due:2025-03-01", "task · taskMeta(due, 2025-03-01)"},
        {"- [x] contexts:a Project:Big", "doneTask · taskMeta(contexts, a) · string( ) · taskMeta(Project, Big)"},
        {"- [ ] call @due:2025-03-01", "task · string(call ) · taskMeta(due, 2025-03-01)"},
        {"- [ ] xdue:1 due: Due:1", "task · string(xdue:1 due: Due:1)"},
        {"- [ ] client:Acme", "task · string(client:Acme)"},
        {"due:2025-03-01 project:Acme", "string(due:2025-03-01 project:Acme)"},
        {"- [ ] a **due:1**\nb due:1", "task · string(a ) · leftBold · string(due:1) · rightBold · eol · string(b due:1)"},
    });
}

TEST(LexerTaskMeta, RenamedProjectWordAndPreviousWordsStayRecognised) {
    auto client = std::make_shared<const QBProjectTermsSnapshot>(QBProjectTermsSnapshot::make("client", "clients"));
    expectCases({
        {"- [ ] client:Acme project:Old Client:Big", "task · taskMeta(client, Acme) · string( ) · taskMeta(project, Old) · string( ) · taskMeta(Client, Big)"},
    }, client);
    auto kase = std::make_shared<const QBProjectTermsSnapshot>(QBProjectTermsSnapshot::make("case", "cases", {"client"}, {"clients"}));
    expectCases({
        {"- [ ] case:1 client:2 project:3 dossier:4",
         "task · taskMeta(case, 1) · string( ) · taskMeta(client, 2) · string( ) · taskMeta(project, 3) · string( dossier:4)"},
    }, kase);
    auto greek = std::make_shared<const QBProjectTermsSnapshot>(QBProjectTermsSnapshot::make("έργο", "έργα"));
    expectCases({{"- [ ] Έργο:Α", "task · taskMeta(Έργο, Α)"}}, greek);
}

// An opener without a closer on its line is text, and the lines after it lex as if it were not there.
TEST(LexerLineEnds, UnclosedOpenersNeverReachTheNextLine) {
    expectCases({
        {"See [[Plan\n- [ ] call #work", "string(See [[Plan) · eol · task · string(call ) · tag(#work)"},
        {"a `b\nc `d` e", "string(a `b) · eol · string(c ) · inlineCode(d) · string( e)"},
        {"[a\nb]", "string([a) · eol · string(b])"},
        {"![x\n](y) [^n\n]", "string(![x) · eol · string(]) · url(y) · string( [^n) · eol · string(])"},
        {"[a](b\nc)", "bracket(a) · string((b) · eol · string(c))"},
        {"<!-- a\n-->", "string(<!-- a) · eol · string(-->)"},
    });
}

TEST(LexerUnicode, TagsInOtherScriptsEmojiAndDecomposedText) {
    const std::string nfd = "#cafe\xCC\x81 x";  // "café" with a combining acute accent
    expectCases({
        {"#日本語 #Ελληνικά #кириллица", "tag(#日本語) · string( ) · tag(#Ελληνικά) · string( ) · tag(#кириллица)"},
        {"#🎉 #tag🎉", "string(#🎉 ) · tag(#tag) · string(🎉)"},
        {nfd.c_str(), "tag(#cafe\xCC\x81) · string( x)"},
        {"**é** 😀 *ü*", "leftBold · string(é) · rightBold · string( 😀 ) · leftEmphasis · string(ü) · rightEmphasis"},
        {"a\r\nb\xE2\x80\xA8" "c\xC2\x85" "d", "string(a) · eol · string(b) · eol · string(c) · eol · string(d)"},
    });
}

TEST(LexerUnicode, IllFormedBytesAreTextAndTheStreamStillEnds) {
    const std::string cases[] = {"\xFF#a \xC3", "**\xE2\x80**", "[[\xF0\x9F]]", "- [ ] due:\xC0\xAF", std::string("a\0b", 3), "\xED\xA0\x80#x"};
    for (const std::string& text : cases) {
        auto tokens = LexAll(text);
        expectTiles(text, tokens);
    }
    EXPECT_EQ(lexed("- [ ] due:\xC0\xAF"), "task · taskMeta(due, \xC0\xAF)");
}

TEST(LexerVariants, AltLexerMatchesLexerAndExtractionLeavesStarsAsText) {
    const std::string text =
        "# Plan #p\n\t- [ ] **ship** it due:2025-01-01 project:X [[Road]]\n> [!NOTE] *n*\n`c` ==h== ~~s~~ ::l:: ![i](j)\n";
    auto a = LexAll(text);
    auto b = AltLexer(text).tokens();
    EXPECT_EQ(a, b);
    EXPECT_EQ(lexed("**#tag** *e* [[L]]", nullptr, LexPunctuation::extraction()),
              "string(**) · tag(#tag) · string(** *e* ) · backLink(L)");
    expectTiles(text, LexAll(text, nullptr, LexPunctuation::extraction()));
    // Characters without an inline rule are not taken into the set.
    EXPECT_EQ(LexPunctuation(",;*#"), LexPunctuation("*#"));
}

TEST(LexerLinear, ThousandsOfUnclosedOpenersOnOneLine) {
    for (std::string unit : {"[[", "`", "![a](", "[a](", "**a ", "(", "[^"}) {
        std::string text;
        for (int i = 0; i < 20000; ++i) text += unit;
        text += "\n#tag";
        auto tokens = LexAll(text);
        expectTiles(text, tokens);
        ASSERT_GE(tokens.size(), 4u);
        EXPECT_EQ(tokens[tokens.size() - 2].kind, LTokenKind::tag) << unit;
    }
}

TEST(LexerLinear, DeeplyNestedDelimitersPairInsideOut) {
    std::string text;
    for (int i = 0; i < 20000; ++i) text += "*a ==b ";
    for (int i = 0; i < 20000; ++i) text += "b== a* ";
    auto tokens = LexAll(text);
    expectTiles(text, tokens);
    std::size_t lefts = 0, rights = 0;
    for (const LToken& t : tokens) {
        lefts += t.kind == LTokenKind::leftEmphasis || t.kind == LTokenKind::leftHighlight;
        rights += t.kind == LTokenKind::rightEmphasis || t.kind == LTokenKind::rightHighlight;
    }
    EXPECT_EQ(lefts, 40000u);
    EXPECT_EQ(rights, 40000u);
}

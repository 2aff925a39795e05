// The generated style sheet: its order of concerns, the font-family rule, page geometry and
// running heads, scene-break renderings, escaping of spec texts, and the four themes.
#include "QBCore/publish/QBBindCSSGenerator.hpp"
#include "QBCore/publish/QBBindThemes.hpp"

#include <gmock/gmock.h>

namespace {

using testing::HasSubstr;
using testing::Not;

TEST(BindCSS, FontFamilies) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"-apple-system", "-apple-system, system-ui, sans-serif"},
        {"system-ui", "system-ui, system-ui, sans-serif"},
        {"Times New Roman", "'Times New Roman', Georgia, 'Times New Roman', serif"},
        {"JetBrains Mono", "'JetBrains Mono', Menlo, Consolas, monospace"},
        {"Courier New", "'Courier New', Menlo, Consolas, monospace"},
        {"Menlo", "'Menlo', Menlo, Consolas, monospace"},
        {"Open Sans", "'Open Sans', Helvetica, Arial, sans-serif"},
        {"Inter", "'Inter', Helvetica, Arial, sans-serif"},
        {"Garamond", "'Garamond', Georgia, 'Times New Roman', serif"},
        {"O'Brien Serif", "'O\\'Brien Serif', Georgia, 'Times New Roman', serif"},
        {"x'; } body { display:none; } </style>", "'x\\'; } body { display:none; } \\3C /style>', Georgia, 'Times New Roman', serif"},
    };
    for (const auto& [family, css] : cases) EXPECT_EQ(QBBindCSSGenerator::fontFamily(family), css) << family;
}

TEST(BindCSS, ConcernsComeInOrder) {
    const std::string css = QBBindCSSGenerator::css(QBBindSpec{});
    const std::vector<std::string> markers{"@page {", "body {", "h1.bind-part {", "hr {", "pre, code, kbd, samp {", ".bind-titlepage {",
                                           "table {", "section.footnotes hr::after { content: none; }", "nav.bind-toc",
                                           ".bind-pagebreak {", "figure.bind-mermaid-caption", "/* Theme: manuscript */"};
    std::size_t previous = 0;
    for (const auto& marker : markers) {
        const auto found = css.find(marker, previous);
        ASSERT_NE(found, std::string::npos) << marker << " missing or out of order";
        previous = found;
    }
    // Reflowable books paginate in the reader: no page rules, the rest the same.
    const std::string reflowable = QBBindCSSGenerator::css(QBBindSpec{}, {}, QBBindCSSGenerator::Media::reflowable);
    EXPECT_THAT(reflowable, Not(HasSubstr("@page")));
    EXPECT_THAT(reflowable, Not(HasSubstr("@top-left")));
    EXPECT_EQ(reflowable, css.substr(css.find("\n/* Body */")));
}

TEST(BindCSS, PageGeometryAndRunningHeads) {
    QBBindSpec spec = QBBindSpec::presets()[1];  // Paperback
    spec.page.orientation = QBBindOrientation::landscape;
    spec.page.marginIn = {0.75, 1, 0.5, 0.625};
    spec.headerFooter.headerCenter = "{title} \"{tag_display_name}\"";
    spec.headerFooter.footerCenter = "— {page} —";
    spec.headerFooter.firstPageBlank = true;
    QBBindTokenContext context;
    context.author = "Ludwig van Beethoven";
    context.tagName = "works/symphonies";
    const std::string css = QBBindCSSGenerator::css(spec, context);
    EXPECT_THAT(css, HasSubstr("size: 9in 6in;"));
    EXPECT_THAT(css, HasSubstr("margin: 0.75in 0.625in 1in 0.5in;"));
    EXPECT_THAT(css, HasSubstr("@top-left { content: \"van Beethoven\";"));
    EXPECT_THAT(css, HasSubstr("@top-center { content: string(bind-chapter-title) \" \\\"Symphonies\\\"\";"));
    EXPECT_THAT(css, HasSubstr("@top-right { content: counter(page, decimal);"));
    EXPECT_THAT(css, HasSubstr("@bottom-center { content: \"— \" counter(page, decimal) \" —\";"));
    EXPECT_THAT(css, HasSubstr("@bottom-left { content: none;"));
    EXPECT_THAT(css, HasSubstr("@page :first {\n  @top-left { content: none;"));
    // Front matter pages count in their own style.
    const auto front = css.find("@page bind-front {");
    ASSERT_NE(front, std::string::npos);
    EXPECT_NE(css.find("counter(page, lower-roman)", front), std::string::npos);
    EXPECT_THAT(css, HasSubstr("font-family: 'Garamond', Georgia, 'Times New Roman', serif;"));
    EXPECT_THAT(css, HasSubstr("font-size: 11pt;"));
    EXPECT_THAT(css, HasSubstr("text-align: justify;"));
    EXPECT_THAT(css, HasSubstr("widows: 3;\n  orphans: 3;"));
    EXPECT_THAT(css, HasSubstr("h1.bind-part { white-space: pre-line; }"));

    spec.headerFooter.style = QBBindHeaderFooterStyle::none;
    EXPECT_THAT(QBBindCSSGenerator::css(spec, context), Not(HasSubstr("van Beethoven")));
}

TEST(BindCSS, SceneBreakRenderings) {
    QBBindSpec spec;
    spec.sceneBreak.text = "~ \"*\" ~";
    spec.sceneBreak.spacingBeforePt = 18;
    std::string css = QBBindCSSGenerator::css(spec);
    EXPECT_THAT(css, HasSubstr("hr::after {\n  content: \"~ \\\"*\\\" ~\";"));
    EXPECT_THAT(css, HasSubstr("letter-spacing: 0.4em;\n  font-size: 1.1em;"));
    EXPECT_THAT(css, HasSubstr("margin: 18pt auto 12pt auto;"));
    spec.sceneBreak.rendering = QBBindSceneBreakRendering::horizontalRule;
    css = QBBindCSSGenerator::css(spec);
    EXPECT_THAT(css, HasSubstr("width: 25%;\n  border-top: 1px solid currentColor;"));
    EXPECT_THAT(css, Not(HasSubstr("hr::after {\n  content:")));
    spec.sceneBreak.rendering = QBBindSceneBreakRendering::blankLine;
    css = QBBindCSSGenerator::css(spec);
    EXPECT_THAT(css, HasSubstr("height: 1em;"));
    EXPECT_THAT(css, Not(HasSubstr("border-top: 1px solid currentColor;\n}")));
}

TEST(BindCSS, LineSpacingAndHeadingWeights) {
    QBBindSpec spec = QBBindSpec::presets()[0];
    spec.headings.h1.weight = QBBindFontWeight::regular;
    spec.headings.h1.alignment = QBBindAlignment::right;
    const std::string css = QBBindCSSGenerator::css(spec);
    EXPECT_THAT(css, HasSubstr("line-height: 2.3;"));
    EXPECT_THAT(css, HasSubstr("h1.bind-chapter {\n  font-family: 'Times New Roman', Georgia, 'Times New Roman', serif;\n  font-size: "
                               "12pt;\n  font-weight: normal;\n  text-align: right;"));
}

TEST(BindCSS, FourThemes) {
    const auto& themes = QBBindThemes::all();
    ASSERT_EQ(themes.size(), 4u);
    const std::vector<std::string> ids{"manuscript", "github", "swiss", "academic"};
    for (std::size_t i = 0; i < ids.size(); ++i) {
        EXPECT_EQ(themes[i].id, ids[i]);
        EXPECT_FALSE(themes[i].displayName.empty());
        QBBindSpec spec;
        spec.theme = ids[i];
        const std::string css = QBBindCSSGenerator::css(spec);
        EXPECT_THAT(css, HasSubstr("/* Theme: " + ids[i] + " */"));
        EXPECT_EQ(std::count(css.begin(), css.end(), '{'), std::count(css.begin(), css.end(), '}')) << ids[i];
    }
    QBBindSpec unknown;
    unknown.theme = "neon";
    EXPECT_THAT(QBBindCSSGenerator::css(unknown), HasSubstr("/* Theme: manuscript */"));
    EXPECT_FALSE(QBBindThemes::css("neon"));
}

}  // namespace

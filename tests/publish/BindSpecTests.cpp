// Bind specs: the lenient reader (defaults key by key, unknown keys ignored), the refusals (wrong
// types, unknown raw values, a newer schema), the writer (every field, optionals only when
// present), the presets and the page sizes.
#include "QBCore/publish/QBBindSpec.hpp"

#include <gmock/gmock.h>

using nlohmann::json;
using testing::HasSubstr;

namespace {

QBBindSpec decoded(const json& document) { return QBBindSpec::decode(document.dump()); }

TEST(BindSpecReading, AnEmptyObjectIsTheDefaultSpec) {
    const QBBindSpec spec = decoded(json::object());
    EXPECT_EQ(spec.name, "Untitled Spec");
    EXPECT_EQ(spec.schemaVersion, 1);
    EXPECT_FALSE(spec.specDescription);
    EXPECT_FALSE(spec.createdDate);
    EXPECT_EQ(spec.page.widthIn, 8.5);
    EXPECT_EQ(spec.page.heightIn, 11);
    EXPECT_EQ(spec.headings.part.prefix, "Part {part_n_roman_upper}\n{title}");
    EXPECT_EQ(spec.headings.h1.prefix, "Chapter {n}\n{title}");
    EXPECT_EQ(spec.frontMatter.titlePage.title, "{tag_display_name}");
    EXPECT_EQ(spec.frontMatter.titlePage.author, "{author}");
    EXPECT_EQ(spec.frontMatter.titlePage.verticalPosition, "middle");
    EXPECT_EQ(spec.frontMatter.tableOfContents.title, "Contents");
    EXPECT_EQ(spec.frontMatter.tableOfContents.maxDepth, 2);
    EXPECT_EQ(spec.output.filenamePattern, "{tag_name} - {date_iso}.{ext}");
    EXPECT_EQ(spec, QBBindSpec{});
}

TEST(BindSpecReading, MissingKeysOfANestedObjectKeepTheirDefaultsAndUnknownKeysAreIgnored) {
    const QBBindSpec spec = decoded({{"name", "Mine"},
                                     {"futureKey", {{"anything", 1}}},
                                     {"page", {{"size", "a5"}, {"marginIn", {{"topIn", 0.5}}}, {"bleedIn", 0.125}}},
                                     {"filters", {{"skipNotesTagged", "draft"}}}});
    EXPECT_EQ(spec.name, "Mine");
    EXPECT_EQ(spec.page.size, QBBindPageSize::a5);
    EXPECT_EQ(spec.page.marginIn.topIn, 0.5);
    EXPECT_EQ(spec.page.marginIn.leftIn, 1.0);
    EXPECT_EQ(spec.page.orientation, QBBindOrientation::portrait);
    EXPECT_EQ(spec.filters.skipNotesTagged, "draft");
    EXPECT_EQ(spec.filters.stripTasks, QBBindFilters{}.stripTasks);
    EXPECT_EQ(spec.typography, QBBindTypography{});
}

TEST(BindSpecReading, ANewerSchemaIsRefusedWithItsVersions) {
    try {
        decoded({{"schemaVersion", 2}});
        FAIL() << "a version 2 spec was read";
    } catch (const QBBindSpecError& e) {
        EXPECT_EQ(e.kind, QBBindSpecError::Kind::unsupportedSchemaVersion);
        EXPECT_EQ(e.found, 2);
        EXPECT_EQ(e.supported, 1);
        EXPECT_STREQ(e.what(), "Bind spec uses schema version 2; this app supports up to 1. Upgrade Quillbook to read this spec.");
    }
    // The version check comes first: a newer file is refused for its version, not for a field.
    EXPECT_THROW(decoded({{"schemaVersion", 3}, {"page", {{"size", "tabloid"}}}}), QBBindSpecError);
    EXPECT_EQ(decoded({{"schemaVersion", 0}}).schemaVersion, 0);
}

TEST(BindSpecReading, WrongTypesAndUnknownRawValuesRefuseTheDocumentNamingTheKey) {
    const std::vector<std::pair<json, std::string>> cases{
        {{{"name", 3}}, "name"},
        {{{"page", {{"widthIn", "8"}}}}, "page.widthIn"},
        {{{"page", json::array()}}, "page"},
        {{{"filters", {{"stripTags", "yes"}}}}, "filters.stripTags"},
        {{{"frontMatter", {{"tableOfContents", {{"maxDepth", 1.5}}}}}}, "frontMatter.tableOfContents.maxDepth"},
        {{{"frontMatter", {{"copyrightNote", 7}}}}, "frontMatter.copyrightNote"},
        {{{"createdDate", "yesterday"}}, "createdDate"},
        {{{"typography", {{"lineSpacing", "one_and_a_half"}}}}, "typography.lineSpacing"},
        {{{"headerFooter", {{"style", "agent_submission"}}}}, "headerFooter.style"},
        {{{"filters", {{"footnotePlacement", "per_page"}}}}, "filters.footnotePlacement"},
        {{{"page", {{"size", "Letter"}}}}, "page.size"},
        {{{"sceneBreak", {{"rendering", "centeredText"}}}}, "sceneBreak.rendering"},
    };
    for (const auto& [document, key] : cases) {
        try {
            decoded(document);
            ADD_FAILURE() << document.dump() << " was read";
        } catch (const QBBindSpecDecodeError& e) {
            EXPECT_THAT(e.what(), HasSubstr(key)) << document.dump();
        }
    }
    EXPECT_THROW(QBBindSpec::decode("{\"name\": "), QBBindSpecDecodeError);
    EXPECT_THROW(QBBindSpec::decode("[]"), QBBindSpecDecodeError);
}

TEST(BindSpecReading, CamelCaseAndSnakeCaseRawValuesAreBothPartOfTheFormat) {
    EXPECT_EQ(decoded({{"typography", {{"lineSpacing", "1.5"}}}}).typography.lineSpacing, QBBindLineSpacing::oneAndAHalf);
    EXPECT_EQ(decoded({{"headerFooter", {{"style", "agentSubmission"}}}}).headerFooter.style, QBBindHeaderFooterStyle::agentSubmission);
    EXPECT_EQ(decoded({{"page", {{"size", "mass_market_4_25x7"}}}}).page.size, QBBindPageSize::massMarket425x7);
    EXPECT_EQ(decoded({{"filters", {{"paragraphStyle", "quillbookNative"}}}}).filters.paragraphStyle, QBBindParagraphStyle::quillbookNative);
}

// Every case of every enumeration survives writing and reading under its raw value.
TEST(BindSpecWriting, EveryRawValueRoundTrips) {
    auto roundTrip = [](const QBBindSpec& spec) { return QBBindSpec::decode(QBBindSpec::encode(spec)); };
    const std::vector<std::string> expectedSizes{"letter", "legal", "a4", "a5", "b5", "trade_paperback_6x9", "mass_market_4_25x7", "custom"};
    for (int i = 0; i < 8; ++i) {
        QBBindSpec spec;
        spec.page.size = static_cast<QBBindPageSize>(i);
        EXPECT_EQ(rawValue(spec.page.size), expectedSizes[i]);
        EXPECT_EQ(QBBindSpec::toJSON(spec)["page"]["size"], expectedSizes[i]);
        EXPECT_EQ(roundTrip(spec), spec);
    }
    const std::vector<std::string> formats{"pdf", "docx", "epub", "rtf", "html_bundle", "markdown_bundle", "text_bundle"};
    for (int i = 0; i < 7; ++i) {
        QBBindSpec spec;
        spec.output.defaultFormat = static_cast<QBBindOutputFormat>(i);
        EXPECT_EQ(QBBindSpec::toJSON(spec)["output"]["defaultFormat"], formats[i]);
        EXPECT_EQ(roundTrip(spec), spec);
    }
    for (int i = 0; i < 3; ++i) {
        QBBindSpec spec;
        spec.typography.lineSpacing = static_cast<QBBindLineSpacing>(i);
        spec.sceneBreak.rendering = static_cast<QBBindSceneBreakRendering>(i);
        spec.filters.stripTasks = static_cast<QBBindStripTasks>(i);
        spec.headerFooter.pageNumberStyle = static_cast<QBBindPageNumberStyle>(i);
        spec.headerFooter.frontMatterPageStyle = static_cast<QBBindPageNumberStyle>(2 - i);
        spec.headerFooter.style = static_cast<QBBindHeaderFooterStyle>(i);
        spec.filters.footnotePlacement = static_cast<QBBindFootnotePlacement>(i);
        EXPECT_EQ(roundTrip(spec), spec) << i;
    }
    for (int i = 0; i < 5; ++i) {
        QBBindSpec spec;
        spec.headings.h2.treatment = static_cast<QBBindHeadingTreatment>(i);
        spec.headings.h3.numbering = static_cast<QBBindHeadingNumbering>(i);
        spec.headings.part.alignment = static_cast<QBBindAlignment>(i % 4);
        spec.headings.h1.weight = static_cast<QBBindFontWeight>(i % 2);
        spec.page.orientation = static_cast<QBBindOrientation>(i % 2);
        spec.filters.paragraphStyle = static_cast<QBBindParagraphStyle>(i % 2);
        EXPECT_EQ(roundTrip(spec), spec) << i;
    }
    EXPECT_EQ(QBBindSpec::toJSON(QBBindSpec{})["typography"]["lineSpacing"], "single");
    QBBindSpec oneAndAHalf;
    oneAndAHalf.typography.lineSpacing = QBBindLineSpacing::oneAndAHalf;
    EXPECT_EQ(QBBindSpec::toJSON(oneAndAHalf)["typography"]["lineSpacing"], "1.5");
}

TEST(BindSpecWriting, EveryFieldIsWrittenAndOptionalsOnlyWhenPresent) {
    QBBindSpec spec;
    json out = QBBindSpec::toJSON(spec);
    for (const char* key : {"schemaVersion", "name", "page", "typography", "headings", "sceneBreak", "frontMatter", "backMatter",
                            "headerFooter", "filters", "output", "theme"})
        EXPECT_TRUE(out.contains(key)) << key;
    for (const char* key : {"description", "createdDate", "modifiedDate"}) EXPECT_FALSE(out.contains(key)) << key;
    EXPECT_EQ(out["headings"]["h1"].size(), 11u);
    EXPECT_EQ(out["typography"].size(), 9u);
    EXPECT_EQ(out["headerFooter"].size(), 11u);
    EXPECT_EQ(out["page"]["marginIn"].size(), 4u);
    EXPECT_FALSE(out["frontMatter"].contains("copyrightNote"));
    EXPECT_EQ(out["backMatter"], json::object());
    EXPECT_FALSE(out["filters"].contains("skipNotesTagged"));

    spec.specDescription = "One line";
    spec.createdDate = QBInstant{std::chrono::milliseconds{1714557600000}};
    spec.frontMatter.copyrightNote = "Copyright";
    spec.backMatter.aboutAuthorNote = "About";
    spec.filters.skipNotesTagged = "draft";
    out = QBBindSpec::toJSON(spec);
    EXPECT_EQ(out["description"], "One line");
    EXPECT_EQ(out["createdDate"], "2024-05-01T10:00:00Z");
    EXPECT_EQ(out["frontMatter"]["copyrightNote"], "Copyright");
    EXPECT_EQ(out["backMatter"]["aboutAuthorNote"], "About");
    EXPECT_EQ(QBBindSpec::decode(QBBindSpec::encode(spec)), spec);
    // The stored text has sorted keys and ends with a line feed.
    const std::string text = QBBindSpec::encode(spec);
    EXPECT_LT(text.find("\"backMatter\""), text.find("\"createdDate\""));
    EXPECT_EQ(text.back(), '\n');
}

TEST(BindSpecPresets, ThreePresetsInOrderWithTheirValues) {
    const auto& presets = QBBindSpec::presets();
    ASSERT_EQ(presets.size(), 3u);
    EXPECT_EQ(presets[0].name, "Standard Manuscript");
    EXPECT_EQ(presets[0].specDescription, "Times 12pt, double-spaced. Agent/editor submission format.");
    EXPECT_EQ(presets[1].name, "Paperback");
    EXPECT_EQ(presets[1].specDescription, "6×9 trim, Garamond 11pt single-spaced. Self-publishing default.");
    EXPECT_EQ(presets[2].name, "Plain");
    EXPECT_EQ(presets[2].specDescription, "System font, single-spaced. General-purpose PDF.");

    const auto& standard = presets[0];
    EXPECT_EQ(standard.page.size, QBBindPageSize::letter);
    EXPECT_EQ(standard.typography.bodyFont, "Times New Roman");
    EXPECT_EQ(standard.typography.lineSpacing, QBBindLineSpacing::double_);
    EXPECT_FALSE(standard.typography.justifyBody);
    EXPECT_TRUE(standard.headerFooter.firstPageBlank);
    EXPECT_EQ(standard.headerFooter.frontMatterPageStyle, QBBindPageNumberStyle::romanLower);
    EXPECT_EQ(standard.sceneBreak.text, "* * *");
    EXPECT_EQ(standard.sceneBreak.rendering, QBBindSceneBreakRendering::centeredText);

    const auto& paperback = presets[1];
    EXPECT_EQ(paperback.page.size, QBBindPageSize::tradePaperback6x9);
    EXPECT_EQ(paperback.page.widthIn, 6);
    EXPECT_EQ(paperback.page.heightIn, 9);
    EXPECT_EQ(paperback.typography.bodyFont, "Garamond");
    EXPECT_EQ(paperback.typography.bodySizePt, 11);
    EXPECT_TRUE(paperback.typography.justifyBody);

    EXPECT_EQ(presets[2].typography.bodyFont, "-apple-system");
    for (const auto& preset : presets) {
        EXPECT_EQ(preset.schemaVersion, 1);
        EXPECT_EQ(preset.theme, "manuscript");
        EXPECT_EQ(preset.typography.codeFont, "Menlo");
        EXPECT_EQ(preset.typography.codeSizePt, 10);
        EXPECT_EQ(preset.page.marginIn, QBBindMargins{});
        EXPECT_EQ(preset.headerFooter.headerLeft, "{author_surname}");
        EXPECT_EQ(preset.headerFooter.headerCenter, "{title}");
        EXPECT_EQ(preset.headerFooter.headerRight, "{page}");
        EXPECT_EQ(preset.output.defaultFormat, QBBindOutputFormat::pdf);
        EXPECT_EQ(preset.sceneBreak.spacingBeforePt, 12);
        EXPECT_EQ(preset.sceneBreak.spacingAfterPt, 12);
        EXPECT_EQ(QBBindSpec::decode(QBBindSpec::encode(preset)), preset) << preset.name;
    }
}

TEST(BindSpecPage, SizesOrientationAndCustomDimensions) {
    const std::vector<std::tuple<QBBindPageSize, double, double>> sizes{
        {QBBindPageSize::letter, 8.5, 11}, {QBBindPageSize::legal, 8.5, 14}, {QBBindPageSize::a4, 8.27, 11.69},
        {QBBindPageSize::a5, 5.83, 8.27},  {QBBindPageSize::b5, 6.93, 9.84}, {QBBindPageSize::tradePaperback6x9, 6, 9},
        {QBBindPageSize::massMarket425x7, 4.25, 7}};
    for (const auto& [size, width, height] : sizes) {
        QBBindPage page;
        page.size = size;
        EXPECT_NEAR(page.effectiveDimensions().widthIn, width, 0.01) << rawValue(size);
        EXPECT_NEAR(page.effectiveDimensions().heightIn, height, 0.01) << rawValue(size);
        page.orientation = QBBindOrientation::landscape;
        EXPECT_NEAR(page.effectiveDimensions().widthIn, height, 0.01) << rawValue(size);
    }
    QBBindPage custom;
    custom.size = QBBindPageSize::custom;
    custom.widthIn = 5;
    custom.heightIn = 8;
    EXPECT_FALSE(dimensions(QBBindPageSize::custom));
    EXPECT_EQ(custom.effectiveDimensions().widthIn, 5);
    EXPECT_EQ(custom.effectiveDimensions().heightIn, 8);
}

TEST(BindSpecLabels, TheEditorsLabels) {
    EXPECT_EQ(label(QBBindHeaderFooterStyle::agentSubmission), "Agent submission (Shunn — Author / Title / Page top-right)");
    EXPECT_EQ(label(QBBindFootnotePlacement::perPage), "Footnotes at bottom of page (default)");
    EXPECT_EQ(label(QBBindParagraphStyle::commonmark), "CommonMark (blank line between paragraphs)");
}

}  // namespace

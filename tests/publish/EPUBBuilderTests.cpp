// The EPUB package: container layout and entry order, the stored "mimetype", the package and
// navigation documents, the book identifier, XHTML conversion and its safety rules, images from
// data URLs and attachments (and the ones refused), and the three errors.
#include "QBCore/platform/QBClock.hpp"
#include "QBCore/publish/QBBindEPUBBuilder.hpp"
#include "QBCore/publish/QBBindXHTML.hpp"
#include "support/QBTestSupport.hpp"

#include <gmock/gmock.h>
#include <zip.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using testing::HasSubstr;
using testing::Not;

// A 1×1 PNG.
const std::string kPNGBase64 = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";

std::string png() {
    std::string bytes;
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    unsigned buffer = 0;
    int bits = 0;
    for (char c : kPNGBase64) {
        if (c == '=') break;
        buffer = (buffer << 6) | static_cast<unsigned>(alphabet.find(c));
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    return bytes;
}

struct Entry {
    std::string name;
    std::string data;
    zip_uint16_t method = 0;
    zip_uint64_t size = 0, compressedSize = 0;
};

std::vector<Entry> entries(const std::string& archive) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(archive.data(), archive.size(), 0, &error);
    zip_t* zip = zip_open_from_source(source, ZIP_RDONLY, &error);
    EXPECT_NE(zip, nullptr);
    std::vector<Entry> out;
    if (!zip) return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(zip, i, 0, &st);
        Entry e{st.name, std::string(st.size, '\0'), st.comp_method, st.size, st.comp_size};
        zip_file_t* file = zip_fopen_index(zip, i, 0);
        zip_fread(file, e.data.data(), e.data.size());
        zip_fclose(file);
        out.push_back(std::move(e));
    }
    zip_close(zip);
    return out;
}

std::string entry(const std::vector<Entry>& all, const std::string& name) {
    for (const auto& e : all)
        if (e.name == name) return e.data;
    ADD_FAILURE() << "no entry " << name;
    return {};
}

QBBindEPUBBuilder::Input input(const std::string& body, const std::string& title = "A Book", const fs::path& root = {}) {
    QBBindEPUBBuilder::Input in;
    in.html = "<!DOCTYPE html><html><head><title>x</title></head><body>\n" + body + "\n</body></html>";
    in.title = title;
    in.author = "Ann Lee";
    in.collectionRoot = root;
    return in;
}

TEST(EPUBPackage, EntriesInOrderWithMimetypeFirstStoredAndBare) {
    QBScopedClock clock(sys_days{2026y / March / 4} + hours{5} + minutes{6} + seconds{7} + milliseconds{890}, "Europe/Berlin");
    const auto book = QBBindEPUBBuilder::build(input("<p>Text <img alt=\"dot\" src=\"data:image/png;base64," + kPNGBase64 + "\"></p>"));
    const auto all = entries(book.archive);
    std::vector<std::string> names;
    for (const auto& e : all) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"mimetype", "META-INF/container.xml", "OEBPS/content.opf", "OEBPS/nav.xhtml",
                                                "OEBPS/content.xhtml", "OEBPS/style.css", "OEBPS/images/img1.png"}));
    EXPECT_EQ(all[0].data, "application/epub+zip");
    EXPECT_EQ(all[0].method, ZIP_CM_STORE);
    EXPECT_EQ(all[0].compressedSize, all[0].size);
    // The local header as a reader sniffs it: name at 30, no extra field, the type right after.
    const std::string& a = book.archive;
    ASSERT_GT(a.size(), 60u);
    EXPECT_EQ(a.substr(0, 4), std::string("PK\x03\x04", 4));
    EXPECT_EQ(static_cast<unsigned char>(a[6]) & 0x08, 0) << "no data descriptor";
    EXPECT_EQ(a[8], 0) << "stored";
    EXPECT_EQ(a[28], 0);
    EXPECT_EQ(a[29], 0) << "extra field length";
    EXPECT_EQ(a.substr(30, 8), "mimetype");
    EXPECT_EQ(a.substr(38, 20), "application/epub+zip");

    EXPECT_THAT(entry(all, "META-INF/container.xml"),
                HasSubstr("<rootfile full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/>"));
    const std::string opf = entry(all, "OEBPS/content.opf");
    EXPECT_THAT(opf, HasSubstr("<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\" unique-identifier=\"bookid\" xml:lang=\"en\">"));
    EXPECT_THAT(opf, HasSubstr("<meta property=\"dcterms:modified\">2026-03-04T05:06:07Z</meta>"));
    EXPECT_THAT(opf, HasSubstr("<dc:creator>Ann Lee</dc:creator>"));
    EXPECT_THAT(opf, HasSubstr("<dc:identifier id=\"bookid\">urn:uuid:" + book.identifier + "</dc:identifier>"));
    EXPECT_THAT(opf, HasSubstr("<item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" properties=\"nav\"/>"));
    EXPECT_THAT(opf, HasSubstr("<item id=\"img1\" href=\"images/img1.png\" media-type=\"image/png\"/>"));
    EXPECT_THAT(opf, HasSubstr("<itemref idref=\"content\"/>"));
    EXPECT_EQ(entry(all, "OEBPS/images/img1.png"), png());
    const std::string content = entry(all, "OEBPS/content.xhtml");
    EXPECT_THAT(content, testing::StartsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\" "
                                             "xmlns:epub=\"http://www.idpf.org/2007/ops\""));
    EXPECT_THAT(content, HasSubstr("<link rel=\"stylesheet\" type=\"text/css\" href=\"style.css\"/>"));
    EXPECT_THAT(content, HasSubstr("<img alt=\"dot\" src=\"images/img1.png\"/>"));
}

TEST(EPUBPackage, TitlesAndAuthorsAreEscapedAndTheIdentifierIsStable) {
    auto in = input("<p>x</p>", "Salt & \"Pepper\" <2>");
    in.author = "";
    const auto book = QBBindEPUBBuilder::build(in);
    const auto all = entries(book.archive);
    EXPECT_THAT(entry(all, "OEBPS/content.opf"), HasSubstr("<dc:title>Salt &amp; &quot;Pepper&quot; &lt;2&gt;</dc:title>"));
    EXPECT_THAT(entry(all, "OEBPS/content.opf"), HasSubstr("<dc:creator>Unknown</dc:creator>"));
    EXPECT_THAT(entry(all, "OEBPS/content.xhtml"), HasSubstr("<title>Salt &amp; &quot;Pepper&quot; &lt;2&gt;</title>"));

    EXPECT_EQ(QBBindEPUBBuilder::build(in).identifier, book.identifier);
    EXPECT_NE(QBBindEPUBBuilder::build(input("<p>x</p>", "Salt")).identifier, book.identifier);
    // Known FNV-1a 64 values: the empty seed gives the two offset bases, "a" its published hash.
    EXPECT_EQ(QBBindEPUBBuilder::bookIdentifier(""), "cbf29ce4-8422-2325-1465-0fb0739d0383");
    EXPECT_THAT(QBBindEPUBBuilder::bookIdentifier("a"), testing::StartsWith("af63dc4c-8601-ec8c-"));
    EXPECT_EQ(QBBindEPUBBuilder::identifierSeed("T"), "quillbook-bind:T");
}

TEST(EPUBPackage, NavigationFromStructuralHeadings) {
    auto book = QBBindEPUBBuilder::build(input("<p>No headings.</p>", "Loose Leaves"));
    std::string nav = entry(entries(book.archive), "OEBPS/nav.xhtml");
    EXPECT_THAT(nav, HasSubstr("<nav epub:type=\"toc\" id=\"toc\" hidden=\"hidden\">"));
    EXPECT_THAT(nav, HasSubstr("<li><a href=\"content.xhtml\">Loose Leaves</a></li>"));
    EXPECT_THAT(nav, HasSubstr("<title>Table of Contents</title>"));

    book = QBBindEPUBBuilder::build(input(
        "<h1 class=\"bind-chapter\" id=\"bind-toc-chapter-1\">Chapter 1<br>Prologue</h1><p>a</p>"
        "<h1 class=\"bind-part\">Part I<br>Rise &amp; Fall</h1><p>b</p>"
        "<h1 class=\"bind-chapter\">Chapter 2<br/>Storm</h1><p>c</p><h1>Just a heading</h1>"));
    nav = entry(entries(book.archive), "OEBPS/nav.xhtml");
    EXPECT_THAT(nav, Not(HasSubstr("hidden")));
    EXPECT_THAT(nav, HasSubstr("<ol>\n<li><a href=\"content.xhtml#bind-toc-chapter-1\">Chapter 1 Prologue</a></li>\n"
                               "<li><a href=\"content.xhtml#bind-epub-heading-2\">Part I Rise &amp; Fall</a>\n<ol>\n"
                               "<li><a href=\"content.xhtml#bind-epub-heading-3\">Chapter 2 Storm</a></li>\n</ol>\n</li>\n</ol>"));
    ASSERT_EQ(book.toc.size(), 3u);
    EXPECT_EQ(book.toc[1].kind, QBBindEPUBBuilder::StructuralH1Kind::part);
    const std::string content = entry(entries(book.archive), "OEBPS/content.xhtml");
    EXPECT_THAT(content, HasSubstr("<section class=\"bind-chapter-section\">\n<h1 class=\"bind-chapter\" id=\"bind-toc-chapter-1\">Chapter 1<br/>Prologue</h1><p>a</p></section>\n"
                                   "<section class=\"bind-part-section\">\n<h1 class=\"bind-part\" id=\"bind-epub-heading-2\">"));
    EXPECT_THAT(content, HasSubstr("<h1>Just a heading</h1>\n</section>"));
}

TEST(EPUBPackage, StructuralOpeningsAsTheEngineWritesThem) {
    const auto openings = QBBindEPUBBuilder::structuralOpenings(
        "<h1 class=\"bind-part\" data-title=\"x\">P</h1><h1 class=\"bind-chapter\" id=\"c1\">C</h1><h1 class=\"other\">O</h1>");
    ASSERT_EQ(openings.size(), 2u);
    EXPECT_EQ(openings[0].kind, QBBindEPUBBuilder::StructuralH1Kind::part);
    EXPECT_EQ(openings[0].range, (std::pair<std::size_t, std::size_t>{0, 37}));
    EXPECT_FALSE(openings[0].existingID);
    EXPECT_EQ(openings[1].existingID, "c1");
}

TEST(EPUBErrors, TheThreeErrorsAndTheirMessages) {
    auto in = input("");
    in.html = "<html><head></head><p>no body</p></html>";
    try {
        QBBindEPUBBuilder::build(in);
        FAIL();
    } catch (const QBBindEPUBError& e) {
        EXPECT_EQ(e.kind, QBBindEPUBError::Kind::missingHTMLBody);
        EXPECT_STREQ(e.what(), "Bind EPUB: the engine HTML had no <body> section to extract.");
    }
    in.html = "<body class=\"x\"><p>fine</p></body>";
    EXPECT_NO_THROW(QBBindEPUBBuilder::build(in));
    // Bytes that are not UTF-8 pass the lenient HTML parser but not the XML check: the
    // conversion says so instead of writing a book no reader opens.
    try {
        QBBindEPUBBuilder::build(input("<p>broken \xff byte</p>"));
        FAIL();
    } catch (const QBBindEPUBError& e) {
        EXPECT_EQ(e.kind, QBBindEPUBError::Kind::xhtmlConversionFailed);
        EXPECT_THAT(e.what(), testing::StartsWith("Bind EPUB: content failed XHTML conversion — "));
    }
    EXPECT_STREQ(QBBindEPUBError::zipCreationFailed("Archive create failed: disk full").what(),
                 "Bind EPUB: could not build the EPUB archive — Archive create failed: disk full");
}

TEST(BindXHTML, ReallyXMLAndSafe) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"<p>a<br>b</p>", "<p>a<br/>b</p>"},
        {"<img src=x.png alt=Dot>", "<img src=\"x.png\" alt=\"Dot\"/>"},
        {"<p>&nbsp;&copy;&amp;&lt;</p>", "<p>\u00a0\u00a9&amp;&lt;</p>"},
        {"<p title='say \"hi\"'>x</p>", "<p title=\"say &quot;hi&quot;\">x</p>"},
        {"<p onclick=\"steal()\" onMouseOver=x>x</p>", "<p>x</p>"},
        {"<a href=\"javascript:alert(1)\">x</a>", "<a>x</a>"},
        {"<a href=\" JaVa\tScRiPt:alert(1)\">x</a>", "<a>x</a>"},
        {"<a href=\"vbscript:x\">x</a>", "<a>x</a>"},
        {"<a href=\"data:text/html;base64,PHNjcmlwdD4=\">x</a>", "<a>x</a>"},
        {"<img src=\"data:image/png;base64,AAAA\">", "<img src=\"data:image/png;base64,AAAA\"/>"},
        {"<p>x<script>alert(1)</script>y</p>", "<p>xy</p>"},
        {"<p>x<!-- a -- b -->y</p>", "<p>xy</p>"},
        {"<P CLASS=A>x</P>", "<p class=\"A\">x</p>"},
        {"<p>unclosed <em>em", "<p>unclosed <em>em</em></p>"},
        {"<table><tr><td align=\"center\">1</td></tr></table>", "<table><tr><td style=\"text-align: center;\">1</td></tr></table>"},
        {"<p id=\"a\">1</p><p id=\"a\">2</p>", "<p id=\"a\">1</p><p>2</p>"},
        {"<a href=\"#nowhere\">x</a><a href=\"#a\">y</a><p id=\"a\"></p>", "<a>x</a><a href=\"#a\">y</a><p id=\"a\"></p>"},
        {"<input type=\"checkbox\" disabled=\"\" checked>", "<input type=\"checkbox\" disabled=\"\" checked=\"checked\"/>"},
    };
    for (const auto& [html, xhtml] : cases) {
        const auto result = QBBindXHTML::convert(html);
        EXPECT_EQ(result.xhtml, xhtml) << html;
        EXPECT_NO_THROW(QBBindXHTML::requireWellFormed("<div>" + result.xhtml + "</div>")) << html;
    }
    EXPECT_THROW(QBBindXHTML::requireWellFormed("<p>open"), QBBindXHTMLError);
}

class EPUBImages : public testing::Test {
protected:
    QBTempDir collection;
    QBTempDir outside;

    void SetUp() override {
        collection.write(".attachments/pic.png", png());
        collection.write(".attachments/my pic.png", png());
        collection.write(".attachments/photo.tiff", "II*\0");
        collection.write(".attachments/sub/deep.png", png());
        outside.write("secret.png", png());
        fs::create_symlink(outside / "secret.png", collection / ".attachments/link.png");
        collection.write("notes.png", png());
    }

    QBBindEPUBBuilder::Book bind(const std::string& body) { return QBBindEPUBBuilder::build(input(body, "Pictures", collection.path())); }
};

TEST_F(EPUBImages, PackagedFromTheAttachmentsOnlyAndOnce) {
    const std::vector<std::pair<std::string, std::string>> packaged{
        {".attachments/pic.png", "images/img1.png"},
        {"attachments/pic.png", "images/img1.png"},
        {"./attachments/pic.png", "images/img1.png"},
        {"./.attachments/pic.png", "images/img1.png"},
        {".attachments/my%20pic.png?v=2#x", "images/img1.png"},
        {"quillbook-asset:///pic.png", "images/img1.png"},
        {".attachments/sub/deep.png", "images/img1.png"},
    };
    for (const auto& [src, archivePath] : packaged) {
        const auto book = bind("<p><img alt=\"A\" src=\"" + src + "\"></p>");
        ASSERT_EQ(book.images.size(), 1u) << src;
        EXPECT_EQ(book.images[0].archivePath, archivePath) << src;
        EXPECT_EQ(book.images[0].manifestID, "img1");
        EXPECT_EQ(book.images[0].mediaType, "image/png");
        EXPECT_EQ(book.images[0].data, png());
    }
    const auto twice = bind("<img alt=\"1\" src=\".attachments/pic.png\"><img alt=\"2\" src=\"attachments/pic.png\">"
                            "<img alt=\"3\" src=\"data:image/png;base64," + kPNGBase64 + "\">");
    ASSERT_EQ(twice.images.size(), 2u);
    EXPECT_EQ(twice.images[1].archivePath, "images/img2.png");
    EXPECT_THAT(entry(entries(twice.archive), "OEBPS/content.xhtml"),
                HasSubstr("<img alt=\"1\" src=\"images/img1.png\"/><img alt=\"2\" src=\"images/img1.png\"/><img alt=\"3\" src=\"images/img2.png\"/>"));
}

TEST_F(EPUBImages, RefusedImagesLeaveTheirAltTextAndRemoteOnesBecomeLinks) {
    const std::vector<std::string> refused{
        ".attachments/../notes.png", "../notes.png", "/etc/hostname", "notes.png", ".attachments/link.png",
        ".attachments/missing.png", ".attachments/photo.tiff", "data:image/tiff;base64,SUkqAA==",
        "data:text/html;base64,PHA+", "data:image/png,notbase64", "file:///etc/passwd", ".attachments/%2e%2e/notes.png",
    };
    for (const auto& src : refused) {
        const auto book = bind("<p>[<img alt=\"Alt &amp; text\" src=\"" + src + "\">]</p>");
        EXPECT_TRUE(book.images.empty()) << src;
        EXPECT_THAT(entry(entries(book.archive), "OEBPS/content.xhtml"), HasSubstr("<p>[Alt &amp; text]</p>")) << src;
    }
    const auto remote = bind("<p><img alt=\"Map\" src=\"https://example.com/map.png\"> <img src=\"http://example.com/b.png\"></p>");
    EXPECT_TRUE(remote.images.empty());
    const auto all = entries(remote.archive);
    EXPECT_THAT(entry(all, "OEBPS/content.xhtml"),
                HasSubstr("<p><a href=\"https://example.com/map.png\">Map</a> <a href=\"http://example.com/b.png\">http://example.com/b.png</a></p>"));
    EXPECT_THAT(entry(all, "OEBPS/content.opf"), Not(HasSubstr("example.com")));
}

}  // namespace

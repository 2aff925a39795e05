// Every book we bind must pass epubcheck without an error or a warning. A fixture manuscript
// with everything a book holds (parts, chapters, scenes, a title page and contents, footnotes, a
// table, code, images from the attachments and a data URL, a web image, an "&" in its title,
// raw HTML a note may carry) is bound from note files and checked by Debian's epubcheck, run
// from its jar (its wrapper needs a jar launcher some machines lack).
#include "QBCore/publish/QBBindEngine.hpp"
#include "QBCore/platform/QBUUID.hpp"
#include "support/QBTestSupport.hpp"

#include <gmock/gmock.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

const char* kJar = "/usr/share/java/epubcheck.jar";

const std::string kPNG = [] {
    const std::string b64 = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    unsigned buffer = 0;
    int bits = 0;
    for (char c : b64) {
        if (c == '=') break;
        buffer = (buffer << 6) | static_cast<unsigned>(alphabet.find(c));
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    return bytes;
}();

std::string roleNote(const std::string& role, const std::string& body) {
    return "---\nid: " + QBUUID::random().string() + "\ncreated: 2024-05-01T10:00:00Z\nmanuscript-role: " + role + "\n---\n" + body;
}

struct Manuscript {
    QBTempDir dir;
    std::vector<fs::path> notes;

    void add(const std::string& title, const std::string& role, const std::string& body) {
        dir.write(title + ".md", roleNote(role, body));
        notes.push_back(dir / (title + ".md"));
    }

    Manuscript() {
        dir.write(".attachments/map.png", kPNG);
        add("Dedication", "plain", "For everyone who *waited*.\n");
        add("Foreword", "front-matter", "A few words before.\n");
        add("The Coast", "part", "Where the land ends.\n");
        add("Arrival", "chapter",
            "# Arrival\nThe boat came in at dawn.[^tide] #draft\n\n[^tide]: The tide was high.\n\n"
            "| Ship | Crew |\n|:-----|-----:|\n| Anna | 12 |\n\n"
            "```cpp\nint main() { return 0; }\n```\n\n"
            "![The harbour map](.attachments/map.png)\n\n"
            "A dot: <img alt=\"dot\" src=\"data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==\">\n\n"
            "![Remote](https://example.com/remote.png) and a [link](https://example.com) and [[Another Note]].\n\n"
            "- [ ] a task due:2024-05-01\n- [x] done\n\n> A quote&nbsp;with &copy; entities.\n");
        add("Arrival 2", "scene", "Later, the market.[^1]\n\n[^1]: Same label as the next note's.\n");
        add("Storm", "chapter", "Rain.[^1]\n\n[^1]: Another note's footnote.\n\n---\n\nAfter the break.\n\n"
                                "<div onclick=\"x()\"><p>Raw <b>HTML</b><br>with a <a href=\"javascript:alert(1)\">bad link</a></p></div>\n\n"
                                "```mermaid\ngraph TD\nA-->B\n```\n");
        add("The Return", "part", "");
        add("Home", "chapter", "Home at last.\n<!-- never closed\n");
        add("Later", "chapter", "Nothing was swallowed.\n");
        add("Thanks", "end-matter", "Thanks to all.\n");
    }
};

bool haveEPUBCheck() { return fs::exists(kJar) && QBRunShell("command -v java >/dev/null 2>&1").status == 0; }

TEST(EPUBCheck, TheFixtureManuscriptPassesWithoutErrorsOrWarnings) {
    if (!haveEPUBCheck()) GTEST_SKIP() << "epubcheck is not installed (" << kJar << " and java are needed; scripts/install-deps installs them)";
    QBScopedClock clock(sys_days{2026y / March / 4} + hours{5}, "UTC");
    Manuscript m;
    QBBindEngine::Request request;
    request.collectionRoot = m.dir.path();
    request.notes = m.notes;
    request.spec = QBBindSpec::presets()[1];
    request.spec.frontMatter.titlePage.subtitle = "Stories & Storms";
    request.spec.frontMatter.dedicationNote = "Dedication";
    request.spec.filters.renderMermaid = true;
    request.tagName = "salt-&-sea";
    request.author = "Ann O'Neil";
    const auto result = QBBindEngine::bind(request);
    EXPECT_EQ(result.assembly.title, "Salt & Sea");
    EXPECT_EQ(result.fileName, "salt-&-sea - 2026-03-04.epub");
    ASSERT_TRUE(result.epub);
    EXPECT_EQ(result.epub->images.size(), 2u);
    EXPECT_EQ(result.epub->toc.size(), 6u);

    const fs::path book = m.dir / "book.epub";
    std::ofstream(book, std::ios::binary) << result.bytes;
    const auto run = QBRunShell("java -jar " + std::string(kJar) + " '" + book.string() + "' 2>&1");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_THAT(run.out, testing::Not(testing::HasSubstr("WARNING"))) << run.out;
    EXPECT_THAT(run.out, testing::Not(testing::HasSubstr("ERROR"))) << run.out;
    EXPECT_THAT(run.out, testing::HasSubstr("No errors or warnings detected")) << run.out;

    // The comment left open in "Home" ends with that note.
    EXPECT_THAT(result.assembly.body, testing::HasSubstr("Nothing was swallowed."));
}

}  // namespace

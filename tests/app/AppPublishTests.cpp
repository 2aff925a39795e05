// The app's templates, daily notes and publishing through its API, and PDF printing as the
// command does it: required parameters refused before anything is written, one daily note per
// day however often it is opened, books bound off the main queue and downloaded whole, and the
// refusals that name what was wrong.
#include "AppTestSupport.hpp"

#include "Quillbook/QBPDFPrinter.hpp"

#include <gmock/gmock.h>

#include <chrono>

namespace fs = std::filesystem;
using nlohmann::json;
using testing::HasSubstr;

namespace {

constexpr const char* kMeetingID = "44444444-4444-4444-8444-444444444444";

// A template with a required parameter and the cursor inside the body.
std::string meetingTemplate() {
    return json{{"id", kMeetingID},
                {"name", "Meeting"},
                {"createdDate", "2024-05-01T09:30:00Z"},
                {"modifiedDate", "2024-05-01T09:30:00Z"},
                {"titleTemplate", "Meeting {{topic}}"},
                {"bodyTemplate", "# {{title}}\nWith: {{who}}\n\nNotes: {{cursor}}\n"},
                {"parameters",
                 json::array({{{"id", "55555555-5555-4555-8555-555555555555"}, {"name", "topic"}, {"label", "Topic"}, {"type", "text"}, {"required", true}},
                              {{"id", "66666666-6666-4666-8666-666666666666"},
                               {"name", "who"},
                               {"label", "Who"},
                               {"type", "singleSelect"},
                               {"options", {"Ann", "Bob"}},
                               {"defaultValue", "Ann"}}})}}
        .dump();
}

class AppPublishTest : public AppServerTest {
protected:
    void SetUp() override {
        dir.write(".templates/" + std::string(kMeetingID) + ".json", meetingTemplate());
        AppServerTest::SetUp();
    }

    std::vector<fs::path> filesIn(const fs::path& folder) {
        std::vector<fs::path> out;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(folder, ec)) out.push_back(e.path());
        return out;
    }

    json waitForJob(const std::string& id) {
        json job;
        for (int i = 0; i < 600; ++i) {
            job = getJSON("/api/bind/jobs/" + id)["job"];
            if (job["state"] == "done" || job["state"] == "failed") return job;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return job;
    }
};

TEST_F(AppPublishTest, ANoteFromATemplateNeedsItsRequiredParameterAndStartsWithTheCursorWhereTheTemplateSays) {
    const auto before = filesIn(dir.path()).size();
    const std::string path = std::string("/api/templates/") + kMeetingID + "/notes";
    // Left out, or given empty as a form sends an untouched field: refused, nothing written.
    for (const json& params : {json::object(), json{{"topic", ""}}}) {
        const json refused = postJSON(path, {{"params", params}}, 400);
        EXPECT_THAT(refused["error"].get<std::string>(), HasSubstr("opic")) << params;
        EXPECT_EQ(filesIn(dir.path()).size(), before) << params;
    }

    const json made = postJSON(path, {{"params", {{"topic", "Budget"}}}}, 201);
    EXPECT_EQ(made["note"]["title"], "Meeting Budget");
    const std::string text = dir.read("Meeting Budget.md");
    const std::string body = bodyOf(text);
    EXPECT_THAT(body, HasSubstr("With: Ann\n"));  // the default of the parameter left out
    // The offset counts UTF-16 units of the body, where the placeholder stood.
    ASSERT_TRUE(made.contains("cursorOffset")) << made;
    EXPECT_EQ(made["cursorOffset"].get<std::size_t>(), body.find("Notes: ") + 7);
    // The new note is in the index at once: the notes list finds it.
    EXPECT_EQ(getJSON("/api/notes/" + made["note"]["id"].get<std::string>())["note"]["title"], "Meeting Budget");
}

TEST_F(AppPublishTest, TemplateRequestsNamingNothingOrBadInputAreRefused) {
    struct Case {
        std::string method, path;
        json body;
        int status;
    };
    const std::vector<Case> cases{
        {"POST", "/api/templates/not-a-uuid/notes", json::object(), 404},
        {"POST", "/api/templates/77777777-7777-4777-8777-777777777777/notes", json::object(), 404},
        {"POST", std::string("/api/templates/") + kMeetingID + "/notes", {{"params", "topic=x"}}, 400},
        {"POST", std::string("/api/templates/") + kMeetingID + "/notes", {{"params", {{"topic", 3}}}}, 400},
        {"POST", "/api/templates", {{"name", ""}}, 400},
        {"DELETE", "/api/templates/77777777-7777-4777-8777-777777777777", nullptr, 404},
    };
    for (const auto& c : cases) {
        auto res = c.method == "DELETE" ? client->Delete(c.path.c_str(), withCookie())
                                        : client->Post(c.path.c_str(), withCookie(), c.body.dump(), "application/json");
        ASSERT_TRUE(res) << c.path;
        EXPECT_EQ(res->status, c.status) << c.method << " " << c.path << " " << c.body << ": " << res->body;
    }
    // The stored template is still there after the refusals.
    EXPECT_EQ(getJSON("/api/templates")["templates"].size(), 1u);
}

TEST_F(AppPublishTest, TheDailyNoteIsMadeOnceAndTheCalendarMarksItsDay) {
    const json first = postJSON("/api/daily", {{"date", "2026-03-14"}, {"seed", "overdue"}}, 201);
    EXPECT_TRUE(first["created"].get<bool>());
    const json again = postJSON("/api/daily", {{"date", "2026-03-14"}}, 200);
    EXPECT_FALSE(again["created"].get<bool>());
    EXPECT_EQ(again["note"]["id"], first["note"]["id"]);
    EXPECT_EQ(filesIn(dir / ".daily"), std::vector<fs::path>{dir / ".daily/20260314.md"});
    // A new note got the seed asked for: the task block.
    EXPECT_THAT(dir.read(".daily/20260314.md"), HasSubstr("## Overdue"));

    const json march = getJSON("/api/daily?month=2026-03");
    EXPECT_EQ(march["days"], json::array({"2026-03-14"}));
    EXPECT_EQ(getJSON("/api/daily?month=2026-04")["days"], json::array());

    for (const json& bad : {json{{"date", "14.03.2026x"}}, json{{"date", 20260314}}, json{{"seed", "everything"}}})
        EXPECT_THAT(postJSON("/api/daily", bad, 400)["error"].get<std::string>(), testing::Not(testing::IsEmpty())) << bad;
    getJSON("/api/daily?month=2026-13", 400);
}

TEST_F(AppPublishTest, ThePreviewIsTheNoteAsHTMLWithoutActiveContent) {
    dir.write("Hostile.md", noteFile("88888888-8888-4888-8888-888888888888",
                                     "# Hostile\n<script>alert(1)</script>\n<img src=x onerror=alert(2)>\n**bold**\n"));
    json preview;
    for (int i = 0; i < 100 && !preview.is_object(); ++i) {
        auto res = client->Get("/api/notes/88888888-8888-4888-8888-888888888888/html", withCookie());
        if (res && res->status == 200) preview = json::parse(res->body);
        else std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(preview.is_object()) << "the new note never reached the index";
    const std::string html = preview["html"];
    EXPECT_THAT(html, HasSubstr("<strong>bold</strong>"));
    EXPECT_THAT(html, testing::Not(HasSubstr("<script")));
    EXPECT_THAT(html, testing::Not(HasSubstr("onerror")));
    getJSON("/api/notes/99999999-9999-4999-8999-999999999999/html", 404);
}

TEST_F(AppPublishTest, ABookIsBoundOffTheMainQueueAndDownloadedWhole) {
    const json started = postJSON("/api/bind", {{"notes", {kPlanID, kOutlineID}}, {"spec", "Plain"}, {"format", "epub"}}, 202);
    const std::string id = started["job"]["id"];
    // The server answers other requests while it binds.
    getJSON("/api/overview");
    const json job = waitForJob(id);
    ASSERT_EQ(job["state"], "done") << job;
    EXPECT_EQ(job["done"], job["total"]);
    EXPECT_THAT(job["fileName"].get<std::string>(), testing::EndsWith(".epub"));

    auto res = client->Get(("/api/bind/jobs/" + id + "/download").c_str(), withCookie());
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << res->body;
    EXPECT_EQ(res->get_header_value("Content-Type"), "application/epub+zip");
    EXPECT_EQ(res->body.size(), job["size"].get<std::size_t>());
    EXPECT_EQ(res->body.substr(30, 28), "mimetypeapplication/epub+zip");
    EXPECT_THAT(res->get_header_value("Content-Disposition"), HasSubstr("attachment; filename=\""));
}

TEST_F(AppPublishTest, BindRequestsThatCannotStartAreRefusedWithTheReason) {
    struct Case {
        json body;
        int status;
        std::string says;
    };
    const std::vector<Case> cases{
        {{{"tag", "work"}, {"format", "docx"}}, 400, "format"},
        {{{"format", "epub"}}, 400, "Choose the notes"},
        {{{"tag", "work"}, {"notes", {kPlanID}}}, 400, "Choose the notes"},
        {{{"tag", "nosuchtag"}}, 400, "#nosuchtag"},
        {{{"notes", {"../../etc/passwd"}}}, 404, "../../etc/passwd"},
        {{{"tag", "work"}, {"spec", "No Such Spec"}}, 400, "No Such Spec"},
        {{{"tag", "work"}, {"spec", {{"theme", "neon"}}}}, 400, "neon"},
        {{{"tag", "work"}, {"spec", {{"page", {{"size", "napkin"}}}}}}, 400, "page"},
    };
    for (const auto& c : cases) {
        const json refused = postJSON("/api/bind", c.body, c.status);
        EXPECT_THAT(refused["error"].get<std::string>(), HasSubstr(c.says)) << c.body;
    }
    getJSON("/api/bind/jobs/nosuchjob", 404);
    auto res = client->Get("/api/bind/jobs/nosuchjob/download", withCookie());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404);
    // A preset's name belongs to the preset.
    postJSON("/api/bind/spec", {{"name", "Plain"}, {"spec", json::object()}}, 400);
}

TEST(PDFPrinter, AMissingChromiumIsAClearErrorNamingIt) {
    QBPDFPrinter printer;
    printer.chromium = "/nonexistent/chromium";
    try {
        printer.print("<html><body>x</body></html>");
        FAIL() << "printed without a browser";
    } catch (const QBPDFError& e) {
        EXPECT_THAT(e.what(), HasSubstr("/nonexistent/chromium"));
        EXPECT_THAT(e.what(), HasSubstr("chromium"));
    }
}

// `quillbook bind --format pdf`: the bound HTML printed by Debian's Chromium; the chapter titles
// are in the PDF's text when poppler's pdftotext can read it.
TEST(BindPDFCommand, BindsATaggedManuscriptIntoAPDFWithItsChapterTitles) {
    if (!fs::exists(QBPDFPrinter::kDefaultChromium)) GTEST_SKIP() << "chromium is not installed (scripts/install-deps)";
    QBTempHome home;
    QBTempDir notes;
    QBTempDir out;
    notes.write("01 Arrival.md", "---\nid: " + QBUUID::random().string() + "\nmanuscript-role: chapter\n---\nShe came by boat. #novel\n");
    notes.write("02 Storm.md", "---\nid: " + QBUUID::random().string() + "\nmanuscript-role: chapter\n---\nRain and wind. #novel\n");
    ASSERT_EQ(QBRunQuillbook("collections add '" + notes.path().string() + "' --mode compatible").status, 0);
    const auto run = QBRunQuillbook("bind --tag novel --format pdf --json -o '" + out.path().string() + "/' --path '" + notes.path().string() + "'");
    ASSERT_EQ(run.status, 0) << run.out;
    const auto report = json::parse(run.out.substr(run.out.find('{')));
    const fs::path pdf = report["file"].get<std::string>();
    EXPECT_EQ(pdf.extension(), ".pdf");
    const std::string bytes = out.read(pdf.filename().string());
    EXPECT_TRUE(bytes.starts_with("%PDF-")) << bytes.substr(0, 16);
    if (!fs::exists("/usr/bin/pdftotext")) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed: the text is not checked";
    const auto text = QBRunShell("/usr/bin/pdftotext '" + pdf.string() + "' -").out;
    EXPECT_THAT(text, HasSubstr("Arrival"));
    EXPECT_THAT(text, HasSubstr("Storm"));
}

TEST(BindPDFCommand, AnUnknownFormatNamesTheOnesThereAre) {
    QBTempHome home;
    QBTempDir notes;
    notes.write("a.md", "x #novel\n");
    ASSERT_EQ(QBRunQuillbook("collections add '" + notes.path().string() + "' --mode compatible").status, 0);
    const auto run = QBRunQuillbook("bind --tag novel --format docx --path '" + notes.path().string() + "'");
    EXPECT_NE(run.status, 0);
    EXPECT_THAT(run.out, HasSubstr("use epub, html or pdf"));
}

}  // namespace

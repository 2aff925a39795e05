// The local server as an attack surface: the launch token and its cookie, Host and Origin checks,
// the headers every answer carries, and bad requests refused with a clear error.
#include "AppTestSupport.hpp"

#include "Quillbook/QBAppAssets.hpp"

#include <future>

namespace {

using nlohmann::json;

struct Refusal {
    std::string name;
    std::string method;
    std::string path;
    httplib::Headers headers;  // the cookie is added unless `noCookie`
    bool noCookie = false;
    std::string body;
    int status = 0;
    std::string error;  // a part of the message
};

TEST_F(AppServerTest, RefusesWhatTheRulesRefuse) {
    const std::string port = std::to_string(server->port());
    const std::string self = "127.0.0.1:" + port;
    const std::vector<Refusal> cases{
        {"NoCookie", "GET", "/api/notes", {}, true, "", 401, "Open the link quillbook serve printed"},
        {"WrongCookie", "GET", "/api/notes", {{"Cookie", "qb_session=" + std::string(64, '0')}}, true, "", 401, "Open the link"},
        {"CookieOfAnotherName", "GET", "/api/notes", {{"Cookie", std::string("other=") + kToken}}, true, "", 401, "Open the link"},
        {"ForeignHost", "GET", "/api/notes", {{"Host", "evil.example:" + port}}, false, "", 403, "answers only"},
        {"LoopbackOnAnotherPort", "GET", "/api/notes", {{"Host", "127.0.0.1:1"}}, false, "", 403, "answers only"},
        {"ForeignHostForAssets", "GET", "/", {{"Host", "evil.example"}}, true, "", 403, "answers only"},
        {"ForeignOrigin", "POST", "/api/notes", {{"Origin", "http://evil.example"}}, false, R"({"title":"X"})", 403, "other sites"},
        {"OriginOnAnotherPort", "DELETE", std::string("/api/notes/") + kPlanID, {{"Origin", "http://127.0.0.1:1"}}, false, "", 403,
         "other sites"},
        {"MalformedJSON", "POST", "/api/notes", {{"Origin", "http://" + self}}, false, R"({"title": )", 400, "parse error"},
        {"NotAnObject", "POST", "/api/notes", {}, false, "[1]", 400, "JSON object"},
        {"PathEscape", "GET", "/api/notes/..%2F..%2FPlan.md", {}, false, "", 404, ""},
        {"PathEscapeInASession", "POST", "/api/notes/..%2FPlan.md/session", {}, false, "{}", 404, ""},
        {"UnknownNote", "GET", "/api/notes/44444444-4444-4444-8444-444444444444", {}, false, "", 404, "No note"},
        {"UnknownSession", "POST", "/api/sessions/nope/edit", {}, false, R"({"version":0,"changes":[]})", 404, "No editing session"},
        {"UnknownEndpoint", "GET", "/api/secrets", {}, false, "", 404, "No such endpoint"},
        {"BadSort", "GET", "/api/notes?sort=size", {}, false, "", 400, "“sort”"},
        {"BadLimit", "GET", "/api/notes?limit=-1", {}, false, "", 400, "“limit”"},
        {"WrongLaunchToken", "GET", "/?token=abc", {}, true, "", 401, "earlier launch"},
    };
    for (const auto& c : cases) {
        httplib::Headers headers = c.noCookie ? c.headers : withCookie(c.headers);
        httplib::Result res = c.method == "GET"    ? client->Get(c.path.c_str(), headers)
                              : c.method == "POST" ? client->Post(c.path.c_str(), headers, c.body, "application/json")
                                                   : client->Delete(c.path.c_str(), headers);
        ASSERT_TRUE(res) << c.name;
        EXPECT_EQ(res->status, c.status) << c.name << ": " << res->body;
        const auto body = json::parse(res->body, nullptr, false);
        ASSERT_TRUE(body.is_object() && body.contains("error")) << c.name << ": " << res->body;
        EXPECT_NE(body["error"].get<std::string>().find(c.error), std::string::npos) << c.name << ": " << body["error"];
    }
    // Nothing above changed a file.
    EXPECT_EQ(dir.read("Plan.md"), noteFile(kPlanID, "# Plan\nthe project plan #work/projects\n- [ ] call Bob\n"));
    EXPECT_FALSE(std::filesystem::exists(dir / "X.md"));
}

TEST_F(AppServerTest, AcceptsTheAppsOwnNamesAndOrigin) {
    const std::string port = std::to_string(server->port());
    for (const std::string& host : {"127.0.0.1:" + port, "localhost:" + port, "[::1]:" + port}) {
        auto res = client->Get("/api/tags", withCookie({{"Host", host}}));
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200) << host;
    }
    // A read carries no Origin check: a page can only read what CORS would let it, and we send none.
    auto read = client->Get("/api/tags", withCookie({{"Origin", "http://evil.example"}}));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->status, 200);
    auto create = client->Post("/api/notes", withCookie({{"Origin", "http://127.0.0.1:" + port}}), R"({"title":"Fresh"})",
                               "application/json");
    ASSERT_TRUE(create);
    EXPECT_EQ(create->status, 201) << create->body;
}

TEST_F(AppServerTest, LaunchTokenBecomesAStrictHttpOnlyCookie) {
    auto res = client->Get((std::string("/?token=") + kToken).c_str());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 302);
    EXPECT_EQ(res->get_header_value("Location"), "/");
    EXPECT_EQ(res->get_header_value("Set-Cookie"), std::string("qb_session=") + kToken + "; HttpOnly; SameSite=Strict; Path=/");
    EXPECT_EQ(server->url(), "http://127.0.0.1:" + std::to_string(server->port()) + "/?token=" + kToken);

    // The page itself holds no data and needs no cookie.
    auto page = client->Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
}

// A browser accepts compressed answers; the app's files still go out whole and unencoded, since
// compressing them per request cost seconds and saves nothing over loopback.
TEST_F(AppServerTest, AssetsAreServedWholeWithoutCompression) {
    for (const std::string path : {"/", "/app.js", "/app.css", "/favicon.svg"}) {
        auto res = client->Get(path.c_str(), {{"Accept-Encoding", "gzip, deflate, br"}});
        ASSERT_TRUE(res) << path;
        EXPECT_EQ(res->status, 200) << path;
        EXPECT_FALSE(res->has_header("Content-Encoding")) << path << ": " << res->get_header_value("Content-Encoding");
        const auto asset = QBAppAssets::find(path == "/" ? "/index.html" : path);
        ASSERT_TRUE(asset) << path;
        EXPECT_EQ(res->body, asset->bytes) << path;
        EXPECT_EQ(res->get_header_value("Content-Type"), asset->contentType) << path;
    }
}

TEST_F(AppServerTest, EveryAnswerCarriesThePolicyHeadersAndNoCORS) {
    struct Case {
        std::string path;
        bool cookie;
        bool api;
    };
    for (const auto& c : std::vector<Case>{{"/", false, false}, {"/api/overview", true, true}, {"/api/notes", false, true},
                                           {"/nothing.js", false, false}}) {
        auto res = client->Get(c.path.c_str(), c.cookie ? withCookie() : httplib::Headers{{"Origin", "http://evil.example"}});
        ASSERT_TRUE(res) << c.path;
        EXPECT_EQ(res->get_header_value("Content-Security-Policy"), "default-src 'self'; img-src 'self' data:; style-src 'self'")
            << c.path;
        EXPECT_EQ(res->get_header_value("X-Content-Type-Options"), "nosniff") << c.path;
        EXPECT_EQ(res->get_header_value("Referrer-Policy"), "no-referrer") << c.path;
        if (c.api) {
            EXPECT_EQ(res->get_header_value("Cache-Control"), "no-store") << c.path;
        }
        EXPECT_FALSE(res->has_header("Access-Control-Allow-Origin")) << c.path;
    }
}

TEST_F(AppServerTest, BodiesOver32MBAreRefused) {
    const std::string big(32u * 1024 * 1024 + 1, 'a');
    auto res = client->Post("/api/notes", withCookie(), big, "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 413);
    EXPECT_NE(res->body.find("larger than 32 MB"), std::string::npos) << res->body;
}

}  // namespace

// A server stopped the moment it started must still end: a listener whose thread had not begun
// when it was told to stop used to start afterwards and keep the server from ever returning.
TEST(AppServerLifecycle, StopsEvenWhenStoppedAsSoonAsItRuns) {
    QBTempHome home;
    QBTempDir dir;
    dir.write("Note.md", noteFile(kPlanID, "# Note\n"));
    QBRegisterTestCollection(dir.path(), "Lifecycle");
    for (int round = 0; round < 20; ++round) {
        QBAppServer server(QBAppOptions{.path = dir.path(), .port = 0, .token = kToken});
        auto ran = std::async(std::launch::async, [&] { server.run(); });
        server.stop();
        ASSERT_EQ(ran.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "round " << round << " never returned";
    }
}
